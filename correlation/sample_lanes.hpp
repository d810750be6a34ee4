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

// Positions of subset pixels j .. j + 3 under the shape parameters; false
// when one of them is outside the margin.
struct Warp {
    V P0, P1, P2, P3, P4, P5, rows, cols;
};

VANTREL_INLINE bool positions(const pixel_offset *sub, const PointContext &pc, const Warp &w, int32_t j,
                              V &x, V &y) {
    const V ddx = _mm256_set_pd(sub[j + 3].dx, sub[j + 2].dx, sub[j + 1].dx, sub[j].dx);
    const V ddy = _mm256_set_pd(sub[j + 3].dy, sub[j + 2].dy, sub[j + 1].dy, sub[j].dy);
    const V bx = _mm256_set_pd(double(int64_t(pc.xp) + sub[j + 3].dx), double(int64_t(pc.xp) + sub[j + 2].dx),
                               double(int64_t(pc.xp) + sub[j + 1].dx), double(int64_t(pc.xp) + sub[j].dx));
    const V by = _mm256_set_pd(double(int64_t(pc.yp) + sub[j + 3].dy), double(int64_t(pc.yp) + sub[j + 2].dy),
                               double(int64_t(pc.yp) + sub[j + 1].dy), double(int64_t(pc.yp) + sub[j].dy));
    x = ((bx + w.P0) + w.P2 * ddx) + w.P4 * ddy;
    y = ((by + w.P1) + w.P3 * ddx) + w.P5 * ddy;
    const V two = splat(2.0);
    const V inside = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(x - two, _mm256_setzero_pd(), _CMP_GE_OQ),
                      _mm256_cmp_pd(x + two, w.rows, _CMP_LE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(y - two, _mm256_setzero_pd(), _CMP_GE_OQ),
                      _mm256_cmp_pd(y + two, w.cols, _CMP_LE_OQ)));
    return _mm256_movemask_pd(inside) == 15;
}

// The powers of the fractions and the cells' coefficients, lane k holding
// pixel k of the group (a[r]: coefficient r of every lane's cell).
struct Cells {
    V ps[4], pt[4], a[16];
};

VANTREL_INLINE void cells_at(const Call &call, V x, V y, Cells &c) {
    const V fxl = _mm256_floor_pd(x), fyl = _mm256_floor_pd(y);
    alignas(16) int32_t cx[4], cy[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(cx), _mm256_cvttpd_epi32(fxl));
    _mm_store_si128(reinterpret_cast<__m128i *>(cy), _mm256_cvttpd_epi32(fyl));
    const V fx = x - fxl, fy = y - fyl;
    c.ps[0] = c.pt[0] = splat(1.0);
    c.ps[1] = fx;
    c.pt[1] = fy;
    squares_and_cubes(fx, c.ps[2], c.ps[3]);
    squares_and_cubes(fy, c.pt[2], c.pt[3]);
    const int64_t stride = call.coef_stride, row_len = call.cols;
    const double *p[4];
    for (int k = 0; k < 4; ++k) p[k] = call.deformed_image + (int64_t(cx[k]) * row_len + cy[k]) * stride;
    for (int b = 0; b < 4; ++b)
        transpose(_mm256_loadu_pd(p[0] + 4 * b), _mm256_loadu_pd(p[1] + 4 * b), _mm256_loadu_pd(p[2] + 4 * b),
                  _mm256_loadu_pd(p[3] + 4 * b), c.a + 4 * b);
}

// The three power sums of G groups, written so that the groups' chains of
// additions stand side by side (the processor overlaps them).
template <int G> VANTREL_INLINE void power_sums(const Cells *c, V *value, V *gx, V *gy) {
    for (int g = 0; g < G; ++g) value[g] = gx[g] = gy[g] = _mm256_setzero_pd();
    for (int i = 0; i < 4; ++i)
        for (int jj = 0; jj < 4; ++jj)
            for (int g = 0; g < G; ++g) value[g] = value[g] + c[g].pt[jj] * (c[g].ps[i] * c[g].a[i + 4 * jj]);
    for (int i = 1; i < 4; ++i)
        for (int jj = 0; jj < 4; ++jj)
            for (int g = 0; g < G; ++g)
                gx[g] = gx[g] + c[g].pt[jj] * ((splat(i) * c[g].a[i + 4 * jj]) * c[g].ps[i - 1]);
    for (int i = 0; i < 4; ++i)
        for (int jj = 1; jj < 4; ++jj)
            for (int g = 0; g < G; ++g)
                gy[g] = gy[g] + c[g].pt[jj - 1] * ((splat(jj) * c[g].a[i + 4 * jj]) * c[g].ps[i]);
}

template <int G>
VANTREL_INLINE void store_groups(int32_t j, const V *value, const V *gx, const V *gy, double *values, double *gxs,
                                 double *gys, double &sum) {
    for (int g = 0; g < G; ++g) {
        _mm256_storeu_pd(values + j + 4 * g, value[g]);
        _mm256_storeu_pd(gxs + j + 4 * g, gx[g]);
        _mm256_storeu_pd(gys + j + 4 * g, gy[g]);
    }
    for (int k = 0; k < 4 * G; ++k) sum = sum + values[j + k];
}

// Samples the subset four pixels per register, two registers at a time,
// while every pixel lies inside the margin, and returns the index of the
// first pixel not done (a group with a pixel outside the margin is left to
// the scalar pass, which prints and stops exactly there). `sum` is carried
// on in subset order.
VANTREL_INLINE int32_t bicubic_table_groups(const Call &call, const PointContext &pc, const double *P,
                                            double *values, double *gxs, double *gys, double &sum) {
    const pixel_offset *sub = call.subset_offsets;
    const Warp w{splat(P[0]), splat(P[1]), splat(P[2]), splat(P[3]), splat(P[4]), splat(P[5]),
                 splat(call.rows), splat(call.cols)};
    int32_t j = 0;
    Cells c[2];
    V value[2], gx[2], gy[2];
    for (; j + 8 <= call.n; j += 8) {
        V xa, ya, xb, yb;
        if (!positions(sub, pc, w, j, xa, ya) || !positions(sub, pc, w, j + 4, xb, yb)) break;
        cells_at(call, xa, ya, c[0]);
        cells_at(call, xb, yb, c[1]);
        power_sums<2>(c, value, gx, gy);
        store_groups<2>(j, value, gx, gy, values, gxs, gys, sum);
    }
    for (; j + 4 <= call.n; j += 4) {
        V x, y;
        if (!positions(sub, pc, w, j, x, y)) break;
        cells_at(call, x, y, c[0]);
        power_sums<1>(c, value, gx, gy);
        store_groups<1>(j, value, gx, gy, values, gxs, gys, sum);
    }
    return j;
}

} // namespace lanes
} // namespace VANTREL_ISA
} // namespace dic::engine

#endif
