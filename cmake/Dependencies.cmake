# Third-party libraries, each found in one place. All come from the system's packages.

# BLAS (single-precision matrix multiply). Apple: Accelerate. Elsewhere: the serial OpenBLAS,
# chosen by path because the default alternative is the threaded build, which starts a thread
# pool inside the host as soon as it is loaded.
add_library(quendrix_blas INTERFACE)
if(APPLE)
    target_link_libraries(quendrix_blas INTERFACE "-framework Accelerate")
    target_compile_definitions(quendrix_blas INTERFACE LYR_USE_ACCELERATE=1)
else()
    find_path(OPENBLAS_SERIAL_INCLUDE cblas.h
        PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial NO_DEFAULT_PATH)
    find_file(OPENBLAS_SERIAL_STATIC libopenblas.a
        PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial NO_DEFAULT_PATH)
    if(NOT OPENBLAS_SERIAL_INCLUDE OR NOT OPENBLAS_SERIAL_STATIC)
        message(FATAL_ERROR "Serial OpenBLAS not found: run scripts/install-deps.sh")
    endif()
    target_include_directories(quendrix_blas SYSTEM INTERFACE ${OPENBLAS_SERIAL_INCLUDE})
    # Static and hidden, so a host's own BLAS never meets ours.
    target_link_libraries(quendrix_blas INTERFACE ${OPENBLAS_SERIAL_STATIC} "-Wl,--exclude-libs,libopenblas.a" m)
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)

find_package(Threads REQUIRED)

# JUCE, for the plug-in and its host test. The definitions every JUCE program of ours needs:
# no VST2 headers (class ids end in the manufacturer and plug-in codes), no web browser (gtk), no
# curl, no splash screen or usage reporting.
if(QUENDRIX_BUILD_PLUGIN)
    find_package(JUCE CONFIG REQUIRED)
    add_library(quendrix_juce_config INTERFACE)
    target_compile_definitions(quendrix_juce_config INTERFACE
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)
endif()
