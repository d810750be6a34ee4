// Bounds on the search correlation of four candidates per vector from the
// running sums of their samples, their squares and their products with the
// reference. The lanes are GCC vectors inside this file only; no function
// with such an argument or result crosses a build boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "search_bound.hpp"

#include <immintrin.h>

#include <cmath>

// Why the bounds hold
// -------------------
// Notation: u = 2^-53, gamma_k = k u / (1 - k u), G = gamma_(n+4); |x| is the
// Euclidean norm. For one candidate, d is the vector of its n samples and a
// the point's normalised reference samples (ref_norm, the very doubles the
// exact passes read); m = sum(d) / n, delta = d - m, sigma = |delta| and
// Z = |d|^2 / sigma^2 >= 1. The exact passes compute mean~, norm~,
// S~ = sum_j t_j^2 with t_j = a_j - (d_j - mean~) / norm~, and the
// correlation c~ = g(S~), where g(S) = 1 - 0.5 sqrt(S); every operation
// rounded on its own.
//
// (1) In real arithmetic R^2 := |a - delta / sigma|^2 = A2 + 1 - 2 Y / sigma,
//     A2 = |a|^2, Y = <a, delta> = X - m A1, X = <a, d>, A1 = sum(a), as
//     |delta / sigma| = 1. So R <= 1 + |a|, and by Cauchy-Schwarz
//     |Y| <= |a| sigma, |X| <= |a| |d|, |A1| <= sqrt(n) |a|, |m| <= |d| / sqrt(n).
// (2) The exact passes against R. A sum of n terms, each formed with at most
//     one rounding, in any order and with or without fused multiply-adds,
//     lies within gamma_n of the sum of the terms' absolute values (Higham,
//     Accuracy and Stability of Numerical Algorithms, 3.1 and 4.2). So
//     |mean~ - m| <= G |d| / sqrt(n) =: lambda / sqrt(n), with lambda <= G sqrt(Z) sigma;
//     |d - mean~| lies in [sigma, sigma + lambda]; norm~ / sigma lies within
//     3.1 G sqrt(Z) of 1; the unrounded residuals a - (d - mean~) / norm~ lie
//     within |1 - sigma / norm~| + lambda / norm~ <= 4.2 G sqrt(Z) of
//     a - delta / sigma; the roundings of the third pass move them by at most
//     u |t| + 2.03 u and the sum of squares by a factor within 1 +- G.
//     Hence |sqrt(S~) - R| <= G (1.01 R + 4.8 sqrt(Z)) <= 5.81 G (1 + |a|) sqrt(Z)
//     and |S~ - R^2| <= 12 G (1 + |a|)^2 Z.
// (3) The estimate. D1^, D2^, X^, A1^, A2^ are such sums of d, d^2, a d, a,
//     a^2 (over a rectangular subset, D1^ and D2^ are sums of column sums:
//     each term still passes through fewer than n additions). With m^ = D1^ fl(1/n), v^ = D2^ - D1^ m^, Y^ = X^ - m^ A1^,
//     q^ = Y^ / sqrt(v^) and S^ = (A2^ + 1) - 2 q^, one rounding each:
//     |m^ - m| <= G |d| / sqrt(n), |v^ - sigma^2| <= 3.5 G |d|^2,
//     |Y^ - Y| <= 3.5 G |a| |d|, |q^ - Y / sigma| <= 6 G |a| Z and, with
//     |a| <= (1 + |a|)^2 / 4, |S^ - R^2| <= 5 G (1 + |a|)^2 Z.
// (4) Trust. A candidate is bounded only when v^ >= 1024 G D2^ (then
//     sigma^2 >= v^ - 3.5 G |d|^2 gives Z <= 1.004 Z^ with Z^ = D2^ / v^,
//     and G Z <= 1/1000, which the steps above use), D2^ <= 2^960,
//     v^ >= 2^-900 and A2^ <= 2^100: no intermediate of either computation
//     overflows, and underflows, at most 2^-1074 per operation, change S~
//     and S^ by less than 2^-500, far below the slack below. A NaN fails
//     every test. Other candidates are scored exactly.
// So |S~ - S^| <= 17 G (1 + |a|)^2 Z <= 35 (n + 4) u (1 + A2^) Z^ =: N,
// since (1 + |a|)^2 <= 2 (1 + A2). The code takes E = 128 (n + 4) u
// (1 + A2^) Z^ >= 3.6 N, which also covers the roundings of E and of
// S^ +- E: hi = S^ + E >= S~ and lo = max(S^ - E, 0) <= S~.
// (5) g, evaluated as the exact passes do, is monotone non-increasing
//     (sqrt, the halving and 1 - x each round monotonically), so
//     g(hi) <= c~ <= g(lo): c_lo = g(hi) and c_hi = g(lo).
// The search then drops every candidate whose c_hi is below the greatest
// c_lo of any candidate k: its correlation is strictly below c~_k, so it can
// neither be the first with the greatest correlation nor tie with it.

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace {

// Four lanes per vector, two vectors per group of eight: 512-bit vectors
// lower the clock of AVX-512 processors for everything that runs beside.
using V4 = double __attribute__((vector_size(32)));

VANTREL_INLINE V4 splat(double v) { return V4{v, v, v, v}; }

VANTREL_INLINE V4 load4(const double *p) {
    V4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// a b + c, fused where the build has it (the bound holds either way).
VANTREL_INLINE V4 mul_add(V4 a, V4 b, V4 c) {
#if defined(__FMA__)
    return _mm256_fmadd_pd(a, b, c);
#else
    return a * b + c;
#endif
}

// Correctly rounded square roots, lane by lane.
VANTREL_INLINE V4 square_root(V4 v) {
#if defined(__AVX__)
    return _mm256_sqrt_pd(v);
#else
    const __m128d lo = _mm_sqrt_pd(__builtin_shufflevector(v, v, 0, 1));
    const __m128d hi = _mm_sqrt_pd(__builtin_shufflevector(v, v, 2, 3));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
#endif
}

// Groups estimated in one pass over the subset: as many as the build's
// registers hold with their three sums.
#if defined(__AVX512F__)
constexpr int kBatch = 4;
#elif defined(__AVX__)
constexpr int kBatch = 2;
#else
constexpr int kBatch = 1;
#endif

// What the bound of every candidate of a point shares (see (3) and (4)).
struct PointTerms {
    double inv_n, a1, a2_plus_1;
    double k_trust; // 1100 (n + 4) u >= 1024 G, covering the rounding of its product
    double k_err;   // 128 (n + 4) u (1 + A2^)
};

// The bounds of four lanes from their sums of d, d^2 and a d.
VANTREL_INLINE void bound_lanes4(V4 x, V4 s1, V4 s2, const PointTerms &pt, double *c_lo, double *c_hi) {
    const V4 m = s1 * pt.inv_n;
    const V4 v = s2 - s1 * m;
    const V4 y = x - m * pt.a1;
    const auto trusted = (v >= 0x1p-900) & (s2 <= 0x1p960) & (v >= pt.k_trust * s2);
    const V4 s = pt.a2_plus_1 - 2.0 * (y / square_root(v));
    const V4 e = pt.k_err * (s2 / v);
    const V4 hi = s + e;
    V4 lo = s - e;
    lo = lo > 0.0 ? lo : splat(0.0);
    const V4 lower = 1.0 - 0.5 * square_root(hi), upper = 1.0 - 0.5 * square_root(lo);
    const V4 out_lo = trusted ? lower : splat(-INFINITY), out_hi = trusted ? upper : splat(INFINITY);
    __builtin_memcpy(c_lo, &out_lo, sizeof out_lo);
    __builtin_memcpy(c_hi, &out_hi, sizeof out_hi);
}

// Column sums of a rectangular subset, for every window index i below
// box_span: of the samples, sums[i] = sum over r < box_rows of
// window[i + r window_cols], and of their squares at sums[box_span + i].
void column_sums(const CandidateSamples &cs) {
    double *sums = cs.box_sums, *squares = cs.box_sums + cs.box_span;
    constexpr int kBlocks = 4; // independent chains of additions, side by side
    int64_t i = 0;
    for (; i + 4 * kBlocks <= cs.box_span; i += 4 * kBlocks) {
        V4 s[kBlocks], q[kBlocks];
        for (int b = 0; b < kBlocks; ++b) s[b] = q[b] = splat(0.0);
        for (int32_t r = 0; r < cs.box_rows; ++r)
            for (int b = 0; b < kBlocks; ++b) {
                const V4 d = load4(cs.window + i + 4 * b + r * cs.window_cols);
                s[b] = s[b] + d;
                q[b] = mul_add(d, d, q[b]);
            }
        __builtin_memcpy(sums + i, s, sizeof s);
        __builtin_memcpy(squares + i, q, sizeof q);
    }
    for (; i < cs.box_span; ++i) {
        double s = 0.0, q = 0.0;
        for (int32_t r = 0; r < cs.box_rows; ++r) {
            const double d = cs.window[i + r * cs.window_cols];
            s = s + d;
            q = q + d * d;
        }
        sums[i] = s;
        squares[i] = q;
    }
}

// The sums of B groups (2 B vectors of four lanes), then their bounds: in
// one pass over the subset all three, or with column sums only the products
// with the reference.
template <int B>
VANTREL_INLINE void bound_batch(const CandidateSamples &cs, const double *a, const int64_t *group_index,
                                const PointTerms &pt, double *c_lo, double *c_hi) {
    constexpr int H = 2 * B;
    V4 x[H], s1[H], s2[H];
    const double *base[H];
    for (int h = 0; h < H; ++h) {
        x[h] = s1[h] = s2[h] = splat(0.0);
        base[h] = cs.window + group_index[h / 2] + 4 * (h % 2);
    }
    if (cs.box_rows > 0) {
        for (int32_t j = 0; j < cs.n; ++j) {
            const V4 aj = splat(a[j]);
            const int64_t p = cs.subset_index[j];
            for (int h = 0; h < H; ++h) x[h] = mul_add(aj, load4(base[h] + p), x[h]);
        }
        const double *sums[H];
        for (int h = 0; h < H; ++h) sums[h] = cs.box_sums + (base[h] - cs.window);
        for (int32_t c = 0; c < cs.box_cols; ++c)
            for (int h = 0; h < H; ++h) {
                s1[h] = s1[h] + load4(sums[h] + c);
                s2[h] = s2[h] + load4(sums[h] + cs.box_span + c);
            }
    } else {
        for (int32_t j = 0; j < cs.n; ++j) {
            const V4 aj = splat(a[j]);
            const int64_t p = cs.subset_index[j];
            for (int h = 0; h < H; ++h) {
                const V4 d = load4(base[h] + p);
                x[h] = mul_add(aj, d, x[h]);
                s1[h] = s1[h] + d;
                s2[h] = mul_add(d, d, s2[h]);
            }
        }
    }
    for (int h = 0; h < H; ++h) bound_lanes4(x[h], s1[h], s2[h], pt, c_lo + 4 * h, c_hi + 4 * h);
}

// The last groups, fewer than a batch.
template <int B>
VANTREL_INLINE void bound_rest(int32_t rest, const CandidateSamples &cs, const double *a, const int64_t *group_index,
                               const PointTerms &pt, double *c_lo, double *c_hi) {
    if constexpr (B > 0) {
        if (rest == B) return bound_batch<B>(cs, a, group_index, pt, c_lo, c_hi);
        bound_rest<B - 1>(rest, cs, a, group_index, pt, c_lo, c_hi);
    }
}

// A1^ and A2^ in four independent sums (any order serves the bound).
void reference_sums(const double *a, int32_t n, double &a1, double &a2) {
    V4 s = splat(0.0), q = splat(0.0);
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const V4 v = load4(a + j);
        s = s + v;
        q = q + v * v;
    }
    a1 = 0.0;
    a2 = 0.0;
    for (int l = 0; l < 4; ++l) {
        a1 = a1 + s[l];
        a2 = a2 + q[l];
    }
    for (; j < n; ++j) {
        a1 = a1 + a[j];
        a2 = a2 + a[j] * a[j];
    }
}

} // namespace

bool bound_lanes(const CandidateSamples &samples, const double *ref_norm, const int64_t *group_index,
                 int32_t groups, double *c_lo, double *c_hi) {
    const int32_t n = samples.n;
    if (n < 1) return false;
    PointTerms pt{};
    double a1 = 0.0, a2 = 0.0;
    reference_sums(ref_norm, n, a1, a2);
    if (!(a2 <= 0x1p100)) return false; // not finite, or too large
    const double units = static_cast<double>(n + int64_t(4)) * 0x1p-53;
    pt.inv_n = 1.0 / static_cast<double>(n);
    pt.a1 = a1;
    pt.a2_plus_1 = a2 + 1.0;
    pt.k_trust = 1100.0 * units;
    pt.k_err = 128.0 * units * (1.0 + a2);
    if (samples.box_rows > 0) column_sums(samples);
    int32_t g = 0;
    for (; g + kBatch <= groups; g += kBatch)
        bound_batch<kBatch>(samples, ref_norm, group_index + g, pt, c_lo + 8 * g, c_hi + 8 * g);
    bound_rest<kBatch - 1>(groups - g, samples, ref_norm, group_index + g, pt, c_lo + 8 * g, c_hi + 8 * g);
    return true;
}

} // namespace VANTREL_ISA
} // namespace dic::engine
