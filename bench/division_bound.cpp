/*
 * Estimates the time of one double division by running kChains independent chains of vector
 * divisions at the widest width this CPU reports. ns_per_division picks the AVX-512, AVX2 or SSE2
 * kernel at run time, times one call and divides by the number of lane divisions done. Each kernel
 * returns the sum of all its lanes, and DoNotOptimize holds that sum, so every division feeds the
 * result.
 */
#include "division_bound.hpp"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <chrono>

namespace bench {
namespace {

// Eight independent chains cover the division's latency, so the loop runs at
// the divider's throughput.
constexpr int kChains = 8;

// Chain k starts at 1+k and is divided by the same constant each round; rounds only repeats the
// inner sweep, so the chains never wait on one another.
__attribute__((target("avx512f"))) double divide_avx512(std::size_t rounds) {
    __m512d a[kChains];
    for (int k = 0; k < kChains; ++k) a[k] = _mm512_set1_pd(1.0 + k);
    // Just above 1, so values shrink slowly: after 1e6 rounds a chain is only divided by about
    // e^0.1 ≈ 1.105.
    const __m512d d = _mm512_set1_pd(1.0000001);
    for (std::size_t r = 0; r < rounds; ++r)
        for (int k = 0; k < kChains; ++k) a[k] = _mm512_div_pd(a[k], d);
    double s = 0;
    for (int k = 0; k < kChains; ++k) s += _mm512_reduce_add_pd(a[k]);
    return s;
}

__attribute__((target("avx2"))) double divide_avx2(std::size_t rounds) {
    __m256d a[kChains];
    for (int k = 0; k < kChains; ++k) a[k] = _mm256_set1_pd(1.0 + k);
    const __m256d d = _mm256_set1_pd(1.0000001);
    for (std::size_t r = 0; r < rounds; ++r)
        for (int k = 0; k < kChains; ++k) a[k] = _mm256_div_pd(a[k], d);
    // _mm256_store_pd needs a 32-byte aligned target.
    alignas(32) double out[4];
    double s = 0;
    for (int k = 0; k < kChains; ++k) {
        _mm256_store_pd(out, a[k]);
        s += out[0] + out[1] + out[2] + out[3];
    }
    return s;
}

// No target attribute, since SSE2 is part of the x86-64 baseline.
double divide_sse2(std::size_t rounds) {
    __m128d a[kChains];
    for (int k = 0; k < kChains; ++k) a[k] = _mm_set1_pd(1.0 + k);
    const __m128d d = _mm_set1_pd(1.0000001);
    for (std::size_t r = 0; r < rounds; ++r)
        for (int k = 0; k < kChains; ++k) a[k] = _mm_div_pd(a[k], d);
    alignas(16) double out[2];
    double s = 0;
    for (int k = 0; k < kChains; ++k) {
        _mm_store_pd(out, a[k]);
        s += out[0] + out[1];
    }
    return s;
}

} // namespace

double ns_per_division(std::size_t rounds) {
    int width = 2;
    double (*divide)(std::size_t) = divide_sse2;
    if (__builtin_cpu_supports("avx512f")) {
        width = 8;
        divide = divide_avx512;
    } else if (__builtin_cpu_supports("avx2")) {
        width = 4;
        divide = divide_avx2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(divide(rounds));
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    // Divisions counted per lane: for example, 1e6 rounds with AVX2 is 1e6 × 8 × 4 = 3.2e7
    // divisions.
    return ns / (static_cast<double>(rounds) * kChains * width);
}

} // namespace bench
