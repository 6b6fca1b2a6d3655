# AddressSanitizer + UBSan for the library and its tests (the plug-in is never built this way).
function(quendrix_sanitize target)
    if(QUENDRIX_SANITIZE)
        target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()
