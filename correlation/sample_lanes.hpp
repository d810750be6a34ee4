// The bicubic table pass with four subset pixels in the four lanes of an
// AVX2 register (AVX2 build only). Each lane does exactly the scalar pass's
// operations for its own pixel, in the same order; only the running sum of
// the values crosses lanes, and it is added lane by lane in subset order.
#pragma once

#if defined(__AVX2__) && defined(__FMA__)

#include "call.hpp"
#include "scratch.hpp"
#include "../interpolation/exact_powers.hpp"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace lanes {

using V = __m256d;

VANTREL_INLINE V splat(double v) { return _mm256_set1_pd(v); }
VANTREL_INLINE V absolute(V v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

// ulp of each lane (normal values), 0 where the significand is a power of two.
VANTREL_INLINE V ulp_of(V v) {
    const __m256i bits = _mm256_castpd_si256(v);
    const __m256i mant = _mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffffll));
    const __m256i expo = _mm256_and_si256(bits, _mm256_set1_epi64x(0x7ff0000000000000ll));
    const __m256i ulp = _mm256_sub_epi64(expo, _mm256_set1_epi64x(52ll << 52));
    const __m256i pow2 = _mm256_cmpeq_epi64(mant, _mm256_setzero_si256());
    return _mm256_castsi256_pd(_mm256_andnot_si256(pow2, ulp));
}

// Squares and cubes of four fractions, lane for lane what
// interp::square_and_cube gives (the same error-free sums, and pow for the
// lanes that need it).
VANTREL_INLINE void squares_and_cubes(V f, V &square, V &cube) {
    const V h = f * f;
    const V l = _mm256_fmsub_pd(f, f, h); // exact error of f * f (see exact_powers.hpp)
    const V p = h * f;
    const V e1 = _mm256_fmsub_pd(h, f, p);
    const V q = l * f;
    const V e2 = _mm256_fmsub_pd(l, f, q);
    const V t = e1 + q;
    V bb = t - e1;
    const V d1 = (e1 - (t - bb)) + (q - bb);
    const V s = p + t;
    bb = s - p;
    const V r = (p - (s - bb)) + (t - bb);
    const V rest = r + (d1 + e2);

    const V af = absolute(f);
    const V in_range = _mm256_and_pd(_mm256_cmp_pd(af, splat(0x1p-250), _CMP_GE_OQ),
                                     _mm256_cmp_pd(af, splat(0x1p250), _CMP_LE_OQ));
    const V zero = _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const V near = splat(interp::kNearest);
    const V sq_ok = _mm256_and_pd(in_range, _mm256_cmp_pd(absolute(l), near * ulp_of(h), _CMP_LE_OQ));
    const V cu_ok = _mm256_and_pd(in_range, _mm256_cmp_pd(absolute(rest), near * ulp_of(s), _CMP_LE_OQ));
    // Zero: pow(+-0, 2) = +0, pow(+-0, 3) = +-0.
    square = _mm256_blendv_pd(h, _mm256_setzero_pd(), zero);
    cube = _mm256_blendv_pd(s, f, zero);
    const int sq_pow = ~_mm256_movemask_pd(_mm256_or_pd(sq_ok, zero)) & 15;
    const int cu_pow = ~_mm256_movemask_pd(_mm256_or_pd(cu_ok, zero)) & 15;
    if ((sq_pow | cu_pow) == 0) return;
    alignas(32) double fv[4], sv[4], cv[4];
    _mm256_store_pd(fv, f);
    _mm256_store_pd(sv, square);
    _mm256_store_pd(cv, cube);
    for (int k = 0; k < 4; ++k) {
        if (sq_pow & (1 << k)) sv[k] = std::pow(fv[k], 2.0);
        if (cu_pow & (1 << k)) cv[k] = std::pow(fv[k], 3.0);
    }
    square = _mm256_load_pd(sv);
    cube = _mm256_load_pd(cv);
}

// Lane k of out[i] = row k [i], for four rows of four.
VANTREL_INLINE void transpose(V r0, V r1, V r2, V r3, V out[4]) {
    const V t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const V t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    out[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    out[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    out[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    out[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Samples pixels j, j+4, ... in groups of four while all four lanes lie
// inside the margin, and returns the index of the first pixel it did not do
// (a group with a pixel outside the margin is left to the scalar pass, which
// prints and stops exactly there). `sum` is carried on in subset order.
VANTREL_INLINE int32_t bicubic_table_groups(const Call &call, const PointContext &pc, const double *P,
                                            double *values, double *gxs, double *gys, double &sum) {
    const pixel_offset *sub = call.subset_offsets;
    const V rows = splat(call.rows), cols = splat(call.cols), two = splat(2.0);
    const V P0 = splat(P[0]), P1 = splat(P[1]), P2 = splat(P[2]), P3 = splat(P[3]), P4 = splat(P[4]),
            P5 = splat(P[5]);
    const int64_t stride = call.coef_stride, row_len = call.cols;
    const double *image = call.deformed_image;
    int32_t j = 0;
    for (; j + 4 <= call.n; j += 4) {
        const V ddx = _mm256_set_pd(sub[j + 3].dx, sub[j + 2].dx, sub[j + 1].dx, sub[j].dx);
        const V ddy = _mm256_set_pd(sub[j + 3].dy, sub[j + 2].dy, sub[j + 1].dy, sub[j].dy);
        const V bx = _mm256_set_pd(double(int64_t(pc.xp) + sub[j + 3].dx), double(int64_t(pc.xp) + sub[j + 2].dx),
                                   double(int64_t(pc.xp) + sub[j + 1].dx), double(int64_t(pc.xp) + sub[j].dx));
        const V by = _mm256_set_pd(double(int64_t(pc.yp) + sub[j + 3].dy), double(int64_t(pc.yp) + sub[j + 2].dy),
                                   double(int64_t(pc.yp) + sub[j + 1].dy), double(int64_t(pc.yp) + sub[j].dy));
        const V x = ((bx + P0) + P2 * ddx) + P4 * ddy;
        const V y = ((by + P1) + P3 * ddx) + P5 * ddy;
        const V inside = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(x - two, _mm256_setzero_pd(), _CMP_GE_OQ),
                          _mm256_cmp_pd(x + two, rows, _CMP_LE_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(y - two, _mm256_setzero_pd(), _CMP_GE_OQ),
                          _mm256_cmp_pd(y + two, cols, _CMP_LE_OQ)));
        if (_mm256_movemask_pd(inside) != 15) break;

        const V fxl = _mm256_floor_pd(x), fyl = _mm256_floor_pd(y);
        alignas(16) int32_t cx[4], cy[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(cx), _mm256_cvttpd_epi32(fxl));
        _mm_store_si128(reinterpret_cast<__m128i *>(cy), _mm256_cvttpd_epi32(fyl));
        const V fx = x - fxl, fy = y - fyl;

        V ps[4], pt[4];
        ps[0] = pt[0] = splat(1.0);
        ps[1] = fx;
        pt[1] = fy;
        squares_and_cubes(fx, ps[2], ps[3]);
        squares_and_cubes(fy, pt[2], pt[3]);

        const double *c[4];
        for (int k = 0; k < 4; ++k) c[k] = image + (int64_t(cx[k]) * row_len + cy[k]) * stride;
        V a[16];
        for (int b = 0; b < 4; ++b)
            transpose(_mm256_loadu_pd(c[0] + 4 * b), _mm256_loadu_pd(c[1] + 4 * b),
                      _mm256_loadu_pd(c[2] + 4 * b), _mm256_loadu_pd(c[3] + 4 * b), a + 4 * b);

        V value = _mm256_setzero_pd();
        for (int i = 0; i < 4; ++i)
            for (int jj = 0; jj < 4; ++jj) value = value + pt[jj] * (ps[i] * a[i + 4 * jj]);
        V gx = _mm256_setzero_pd();
        for (int i = 1; i < 4; ++i)
            for (int jj = 0; jj < 4; ++jj) gx = gx + pt[jj] * ((splat(i) * a[i + 4 * jj]) * ps[i - 1]);
        V gy = _mm256_setzero_pd();
        for (int i = 0; i < 4; ++i)
            for (int jj = 1; jj < 4; ++jj) gy = gy + pt[jj - 1] * ((splat(jj) * a[i + 4 * jj]) * ps[i]);

        _mm256_storeu_pd(values + j, value);
        _mm256_storeu_pd(gxs + j, gx);
        _mm256_storeu_pd(gys + j, gy);
        sum = sum + values[j];
        sum = sum + values[j + 1];
        sum = sum + values[j + 2];
        sum = sum + values[j + 3];
    }
    return j;
}

} // namespace lanes
} // namespace VANTREL_ISA
} // namespace dic::engine

#endif
