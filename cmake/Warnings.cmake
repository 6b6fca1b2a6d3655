# Our own code compiles warning-free with -Wall -Wextra, and the build keeps it so: warnings are
# errors in our targets and in our sources inside the JUCE programs, never in JUCE's or the
# system's code. QUENDRIX_WERROR=OFF reports them without stopping (a newer compiler may warn more).
option(QUENDRIX_WERROR "Treat warnings in our own code as errors" ON)

if(MSVC)
    set(QUENDRIX_WARNING_FLAGS /W4)
    if(QUENDRIX_WERROR)
        list(APPEND QUENDRIX_WARNING_FLAGS /WX)
    endif()
else()
    set(QUENDRIX_WARNING_FLAGS -Wall -Wextra)
    if(QUENDRIX_WERROR)
        list(APPEND QUENDRIX_WARNING_FLAGS -Werror)
    endif()
endif()

function(quendrix_warnings target)
    target_compile_options(${target} PRIVATE ${QUENDRIX_WARNING_FLAGS})
endfunction()

# A JUCE program compiles JUCE's modules next to our sources, so the flags go on our files only:
# the program's own sources and those it takes from our interface libraries. Call once every
# target named exists.
function(quendrix_juce_warnings target)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(listed ${target} SOURCES)
    set(ours)
    foreach(file IN LISTS listed)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${dir})
        list(APPEND ours ${file})
    endforeach()
    foreach(library quendrix_plugin_sources quendrix_ui_sources)
        get_target_property(sources ${library} INTERFACE_SOURCES)
        list(APPEND ours ${sources})
    endforeach()
    list(FILTER ours INCLUDE REGEX "^${PROJECT_SOURCE_DIR}/.*\\.cpp$")
    set_source_files_properties(${ours} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${QUENDRIX_WARNING_FLAGS}")
endfunction()
