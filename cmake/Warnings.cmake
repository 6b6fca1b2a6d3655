# Our own targets compile warning-free with these; JUCE's sources get their own flags.
function(quendrix_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra)
    endif()
endfunction()
