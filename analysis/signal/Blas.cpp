#include "analysis/signal/Blas.h"

#if defined(LYR_USE_ACCELERATE)
#include <Accelerate/Accelerate.h>
#else
#include <cblas.h>
#include <mutex>
#endif

namespace lyr::blas
{
void sgemm (int m, int n, int k, float alpha, const float* a, int lda, const float* b, int ldb, float beta, float* c,
            int ldc) noexcept
{
#if !defined(LYR_USE_ACCELERATE)
    // The serial OpenBLAS keeps its packing buffers in one pool that it hands out without a lock:
    // two threads multiplying at once (two instances, or a file analysis beside the live one)
    // overwrite each other's products. Accelerate needs no such guard.
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> lock (oneAtATime);
#endif
    cblas_sgemm (CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
} // namespace lyr::blas
