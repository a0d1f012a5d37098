#pragma once
// What the picture kernels share about the processor: whether vector kernels are built at all
// (x86-64 with GCC or Clang, each compiled for its instruction set with a function attribute so
// the program still runs everywhere), and which of them this processor can run.

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define EFIR_VECTOR_KERNEL 1
#define EFIR_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// AVX-512 with word and byte arithmetic but no byte permutes, which the scaler does without.
#define EFIR_TARGET_AVX512BW __attribute__((target("avx512f,avx512bw")))
#define EFIR_TARGET_AVX2 __attribute__((target("avx2")))
// For the small pieces of a kernel: a call would pass its vectors through memory.
#define EFIR_INLINE_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define EFIR_INLINE_AVX512BW __attribute__((target("avx512f,avx512bw"), always_inline)) inline
#endif

namespace efir {

// Asked once; right even when the first kernel is chosen before main.
inline bool processorHasAvx2() {
#ifdef EFIR_VECTOR_KERNEL
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// AVX-512 with word and byte arithmetic (BW).
inline bool processorHasAvx512Bw() {
#ifdef EFIR_VECTOR_KERNEL
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }();
    return has;
#else
    return false;
#endif
}

// AVX-512 with byte permutes (VBMI).
inline bool processorHasAvx512Vbmi() {
#ifdef EFIR_VECTOR_KERNEL
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace efir
