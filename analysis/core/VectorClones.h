#pragma once
// LYR_VECTOR_CLONES: compile a hot loop twice on x86-64 Linux, once for AVX2 and once for the
// baseline, and let the loader pick the AVX2 build where the processor has it. The baseline
// x86-64 vectors hold 4 floats; AVX2 ones hold 8, which roughly halves loops the compiler
// vectorises. Nothing else changes between the two builds: AVX2 brings no fused multiply-add, and
// the loops marked so are written with a fixed order of operations (element-wise work, or sums
// over a fixed number of lanes), so both builds compute the same values.
//
// Elsewhere (arm64, where NEON is the baseline, macOS, which has no loader-picked functions, other
// compilers) the macro is empty and the one baseline build runs. So it is under ThreadSanitizer,
// which instruments the loader's picking function before its own run-time is ready.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LYR_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LYR_THREAD_SANITIZER 1
#endif

#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(LYR_THREAD_SANITIZER)
#define LYR_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define LYR_VECTOR_CLONES
#endif

// LYR_INDEPENDENT_ITERATIONS: before a loop whose iterations touch memory no other iteration
// does, so that the compiler vectorises it without first testing the pointers for overlap.
#if defined(__clang__)
#define LYR_INDEPENDENT_ITERATIONS _Pragma ("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define LYR_INDEPENDENT_ITERATIONS _Pragma ("GCC ivdep")
#else
#define LYR_INDEPENDENT_ITERATIONS
#endif
