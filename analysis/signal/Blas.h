#pragma once
// The library's one matrix multiply. Callers never include CBLAS themselves, so the choice of BLAS
// and what it needs to be used safely stay in Blas.cpp.

namespace lyr::blas
{
/** C = alpha·A·B + beta·C, row-major, no transposes: A is m × k (row stride lda), B is k × n (ldb),
    C is m × n (ldc). Safe to call from several threads at once; never from the audio thread (it
    may wait for another thread's product). */
void sgemm (int m, int n, int k, float alpha, const float* a, int lda, const float* b, int ldb, float beta, float* c,
            int ldc) noexcept;
} // namespace lyr::blas
