#pragma once
// The one place the library includes CBLAS. Only cblas_sgemm is used (row-major, no transposes).
// Include this from .cpp files only, so that users of the library need no BLAS include path.
#if defined(LYR_USE_ACCELERATE)
#include <Accelerate/Accelerate.h>
#else
#include <cblas.h>
#endif
