# AddressSanitizer + UBSan (QUENDRIX_SANITIZE) or ThreadSanitizer (QUENDRIX_TSAN) for the library
# and its tests (the plug-in is never built this way). The two cannot be combined.
if(QUENDRIX_SANITIZE AND QUENDRIX_TSAN)
    message(FATAL_ERROR "QUENDRIX_SANITIZE and QUENDRIX_TSAN cannot be combined")
endif()

function(quendrix_sanitize target)
    if(QUENDRIX_SANITIZE)
        target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    elseif(QUENDRIX_TSAN)
        target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=thread)
    endif()
endfunction()
