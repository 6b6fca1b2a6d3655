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
