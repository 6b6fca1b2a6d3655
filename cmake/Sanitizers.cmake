# AddressSanitizer + UBSan (QUENDRIX_SANITIZE) or ThreadSanitizer (QUENDRIX_TSAN) for the library
# and its tests (the plug-in is never built this way). The two cannot be combined. QUENDRIX_FUZZ
# builds the same libraries with libFuzzer's coverage on top of AddressSanitizer + UBSan.
if(QUENDRIX_SANITIZE AND QUENDRIX_TSAN)
    message(FATAL_ERROR "QUENDRIX_SANITIZE and QUENDRIX_TSAN cannot be combined")
endif()
if(QUENDRIX_FUZZ AND (QUENDRIX_SANITIZE OR QUENDRIX_TSAN))
    message(FATAL_ERROR "QUENDRIX_FUZZ brings its own sanitizers; build it apart (scripts/fuzz.sh)")
endif()
if(QUENDRIX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "QUENDRIX_FUZZ needs clang (CXX=clang++); no fuzz targets built")
    set(QUENDRIX_FUZZ OFF)
endif()

# Clang reports a loop marked for vectorising that the instrumentation kept from vectorising; that
# costs speed only, so it is no warning here.
set(QUENDRIX_INSTRUMENTED_LOOPS $<$<CXX_COMPILER_ID:Clang>:-Wno-pass-failed>)

function(quendrix_sanitize target)
    if(QUENDRIX_SANITIZE OR QUENDRIX_TSAN OR QUENDRIX_FUZZ)
        target_compile_options(${target} PRIVATE ${QUENDRIX_INSTRUMENTED_LOOPS})
    endif()
    if(QUENDRIX_SANITIZE)
        target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    elseif(QUENDRIX_TSAN)
        target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=thread)
    elseif(QUENDRIX_FUZZ)
        # The fuzz programs add libFuzzer itself (-fsanitize=fuzzer) when they link.
        target_compile_options(${target} PUBLIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()
