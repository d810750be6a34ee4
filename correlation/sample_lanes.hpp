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

#include <climits>
#include <cmath>
#include <cstdint>

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace lanes {

using V = __m256d;

VANTREL_INLINE V splat(double v) { return _mm256_set1_pd(v); }
VANTREL_INLINE V absolute(V v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

// kNearest times the spacing of the doubles just below |v| in each lane
// (normal values): the ulp of v, or half of it where v is a power of two,
// whose spacing below is half the spacing above (there the test is
// stricter than it need be on the upper side). v (1 - 2^-53) rounds into
// v's binade unless |v| is a power of two, where it is the double below;
// its exponent bits make the spacing, and kNearest, of ten significant
// bits, scales it exactly.
VANTREL_INLINE V near_spacing(V v) {
    const V below = v * splat(1.0 - 0x1p-53);
    const V binade = _mm256_and_pd(below, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff0000000000000ll)));
    return binade * splat(interp::kNearest * 0x1p-52);
}

// Squares and cubes of four fractions by the error-free sums of
// interp::square_and_cube. Lanes whose exact power lies too near a rounding
// midpoint are flagged in sq_pow and cu_pow (bit k for lane k); their value
// must come from pow (see deferred_pows).
VANTREL_INLINE void squares_and_cubes(V f, V &square, V &cube, int &sq_pow, int &cu_pow) {
    const V h = f * f;
    const V l = _mm256_fmsub_pd(f, f, h); // exact error of f * f (see exact_powers.hpp)
    const V p = h * f;
    const V e1 = _mm256_fmsub_pd(h, f, p);
    const V q = l * f;
    const V t = e1 + q;
    const V s = p + t;
    const V rest = t - (s - p); // exact error of s (see square_and_cube)

    const V af = absolute(f);
    const V in_range = _mm256_and_pd(_mm256_cmp_pd(af, splat(interp::kFastMin), _CMP_GE_OQ),
                                     _mm256_cmp_pd(af, splat(interp::kFastMax), _CMP_LE_OQ));
    const V zero = _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const V sq_ok = _mm256_and_pd(in_range, _mm256_cmp_pd(absolute(l), near_spacing(h), _CMP_LE_OQ));
    const V cu_ok = _mm256_and_pd(in_range, _mm256_cmp_pd(absolute(rest), near_spacing(s), _CMP_LE_OQ));
    // Zero: pow(+-0, 2) = +0, pow(+-0, 3) = +-0.
    square = _mm256_blendv_pd(h, _mm256_setzero_pd(), zero);
    cube = _mm256_blendv_pd(s, f, zero);
    sq_pow = ~_mm256_movemask_pd(_mm256_or_pd(sq_ok, zero)) & 15;
    cu_pow = ~_mm256_movemask_pd(_mm256_or_pd(cu_ok, zero)) & 15;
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
    // The four (dx, dy) pairs in one load, split into dx and dy lanes.
    const __m256i pairs = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sub + j)),
                                                      _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const V ddx = _mm256_cvtepi32_pd(_mm256_castsi256_si128(pairs));
    const V ddy = _mm256_cvtepi32_pd(_mm256_extracti128_si256(pairs, 1));
    // xp + dx as a double: both are integers below 2^32 in magnitude, so the
    // sum of their doubles is exact and equals the converted integer sum.
    const V bx = splat(static_cast<double>(pc.xp)) + ddx;
    const V by = splat(static_cast<double>(pc.yp)) + ddy;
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

// Per-thread arrays of one pass: the fractions, their squares and cubes,
// each pixel's cell and the list of powers that must come from pow.
struct PassWork {
    double *fx, *fy, *sx, *cx, *sy, *cy; // fractions, squares, cubes
    int64_t *cell;                       // element index of the pixel's cell entry
    int32_t *pending;                    // 4 j + e: power e (x^2, x^3, y^2, y^3) of pixel j
};

// For each power e and 4-bit lane mask: 4 k + e for each set lane k in
// increasing order (unused entries 0), and the number of set lanes.
struct FlagTable {
    alignas(16) int32_t offsets[4][16][4];
    int32_t count[16];
};
constexpr FlagTable make_flag_table() {
    FlagTable t{};
    for (int mask = 0; mask < 16; ++mask) {
        int c = 0;
        for (int k = 0; k < 4; ++k)
            if ((mask >> k) & 1) {
                for (int e = 0; e < 4; ++e) t.offsets[e][mask][c] = 4 * k + e;
                ++c;
            }
        t.count[mask] = c;
    }
    return t;
}
inline constexpr FlagTable kFlagTable = make_flag_table();

// Appends the flagged lanes of the group whose first entry is base (4 j in
// every lane) for power e, without branches: four entries are written, and
// the count moves past the flagged ones (the pending list has room for the
// three extra entries).
VANTREL_INLINE void flag(int32_t *pending, int32_t &count, __m128i base, int e, int lanes) {
    const __m128i offsets = _mm_load_si128(reinterpret_cast<const __m128i *>(kFlagTable.offsets[e][lanes]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pending + count), _mm_add_epi32(offsets, base));
    count += kFlagTable.count[lanes];
}

// First step, groups of four: positions, margin, cells, fractions and the
// fast powers. Stops before the first group with a pixel outside the margin
// and returns the number of pixels done.
VANTREL_INLINE int32_t fractions_and_powers(const Call &call, const PointContext &pc, const Warp &w,
                                            const PassWork &pw, int32_t &pending) {
    const pixel_offset *sub = call.subset_offsets;
    const int64_t stride = call.coef_stride, row_len = call.cols;
    // Cells as cx (row_len stride) + cy stride in vector lanes, whose
    // multiplies take 32-bit factors: when both factors fit, every lane
    // holds the exact 64-bit index (cx, cy >= 0 past the margin test).
    const bool narrow_factors = stride >= 0 && row_len >= 0 && row_len * stride <= INT32_MAX;
    const __m256i row_step = _mm256_set1_epi64x(row_len * stride), col_step = _mm256_set1_epi64x(stride);
    int32_t j = 0;
    for (; j + 4 <= call.n; j += 4) {
        V x, y;
        if (!positions(sub, pc, w, j, x, y)) break;
        const V fxl = _mm256_floor_pd(x), fyl = _mm256_floor_pd(y);
        const __m128i cx = _mm256_cvttpd_epi32(fxl), cy = _mm256_cvttpd_epi32(fyl);
        if (narrow_factors) {
            const __m256i cells = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(cx), row_step),
                                                   _mm256_mul_epi32(_mm256_cvtepi32_epi64(cy), col_step));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(pw.cell + j), cells);
        } else {
            alignas(16) int32_t cxs[4], cys[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(cxs), cx);
            _mm_store_si128(reinterpret_cast<__m128i *>(cys), cy);
            for (int k = 0; k < 4; ++k) pw.cell[j + k] = (int64_t(cxs[k]) * row_len + cys[k]) * stride;
        }
        const V fx = x - fxl, fy = y - fyl;
        V sx, cxv, sy, cyv;
        int sx_pow, cx_pow, sy_pow, cy_pow;
        squares_and_cubes(fx, sx, cxv, sx_pow, cx_pow);
        squares_and_cubes(fy, sy, cyv, sy_pow, cy_pow);
        _mm256_storeu_pd(pw.fx + j, fx);
        _mm256_storeu_pd(pw.fy + j, fy);
        _mm256_storeu_pd(pw.sx + j, sx);
        _mm256_storeu_pd(pw.cx + j, cxv);
        _mm256_storeu_pd(pw.sy + j, sy);
        _mm256_storeu_pd(pw.cy + j, cyv);
        const __m128i base = _mm_set1_epi32(4 * j);
        flag(pw.pending, pending, base, 0, sx_pow);
        flag(pw.pending, pending, base, 1, cx_pow);
        flag(pw.pending, pending, base, 2, sy_pow);
        flag(pw.pending, pending, base, 3, cy_pow);
    }
    return j;
}

// Second step: the flagged powers from pow, all together (a call in the
// middle of the vector loop would cost far more than the call itself).
VANTREL_INLINE void deferred_pows(const PassWork &pw, int32_t pending) {
    for (int32_t k = 0; k < pending; ++k) {
        const int32_t j = pw.pending[k] >> 2, e = pw.pending[k] & 3;
        const double f = e < 2 ? pw.fx[j] : pw.fy[j];
        double *out = e == 0 ? pw.sx : e == 1 ? pw.cx : e == 2 ? pw.sy : pw.cy;
        out[j] = std::pow(f, e % 2 == 0 ? 2.0 : 3.0);
    }
}

// The powers and the cells' coefficients of group j, lane k holding pixel
// j + k (a[r]: coefficient r of every lane's cell).
struct Cells {
    V ps[4], pt[4], a[16];
};

// Coefficient r of the cells at p[0..3] into lane k of a[r].
VANTREL_INLINE void coefficients_at(const double *const p[4], V a[16]) {
    for (int b = 0; b < 4; ++b)
        transpose(_mm256_loadu_pd(p[0] + 4 * b), _mm256_loadu_pd(p[1] + 4 * b), _mm256_loadu_pd(p[2] + 4 * b),
                  _mm256_loadu_pd(p[3] + 4 * b), a + 4 * b);
}

VANTREL_INLINE void cells_at(const Call &call, const PassWork &pw, int32_t j, Cells &c) {
    c.ps[0] = c.pt[0] = splat(1.0);
    c.ps[1] = _mm256_loadu_pd(pw.fx + j);
    c.ps[2] = _mm256_loadu_pd(pw.sx + j);
    c.ps[3] = _mm256_loadu_pd(pw.cx + j);
    c.pt[1] = _mm256_loadu_pd(pw.fy + j);
    c.pt[2] = _mm256_loadu_pd(pw.sy + j);
    c.pt[3] = _mm256_loadu_pd(pw.cy + j);
    const double *p[4];
    for (int k = 0; k < 4; ++k) p[k] = call.deformed_image + pw.cell[j + k];
    coefficients_at(p, c.a);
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

// Samples the subset in groups of four pixels while every pixel lies inside
// the margin, and returns the index of the first pixel not done (a group
// with a pixel outside the margin is left to the scalar pass, which prints
// and stops exactly there). `sum` is carried on in subset order.
VANTREL_INLINE int32_t bicubic_table_groups(const Call &call, const PointContext &pc, const double *P,
                                            const PassWork &pw, double *values, double *gxs, double *gys,
                                            double &sum) {
    const Warp w{splat(P[0]), splat(P[1]), splat(P[2]), splat(P[3]), splat(P[4]), splat(P[5]),
                 splat(call.rows), splat(call.cols)};
    int32_t pending = 0;
    const int32_t done = fractions_and_powers(call, pc, w, pw, pending);
    deferred_pows(pw, pending);
    Cells c[2];
    V value[2], gx[2], gy[2];
    int32_t j = 0;
    for (; j + 8 <= done; j += 8) {
        cells_at(call, pw, j, c[0]);
        cells_at(call, pw, j + 4, c[1]);
        power_sums<2>(c, value, gx, gy);
        store_groups<2>(j, value, gx, gy, values, gxs, gys, sum);
    }
    for (; j < done; j += 4) {
        cells_at(call, pw, j, c[0]);
        power_sums<1>(c, value, gx, gy);
        store_groups<1>(j, value, gx, gy, values, gxs, gys, sum);
    }
    return done;
}

// The pass at whole-pixel positions, P = (integer ux, integer uy, 0, 0, 0,
// 0), as in every first iteration: each position is an integer, so both
// fractions are +0 and their powers (1, +0, +0, +0). In each power sum, the
// one term whose powers are all zeroth is the first: value 0 + c[0],
// derivatives 0 + c[1] and 0 + c[4]; every other term is a zero of either
// sign, which leaves the sum as it is, unless a factor of a term is
// infinite or not a number (zero times it is a NaN): a coefficient c, or
// 2 c or 3 c in the derivatives. So groups where 3 c is finite for all 64
// coefficients take those three sums; the others the full power sums.
// Returns the index of the first pixel not done, as bicubic_table_groups
// does.
VANTREL_INLINE int32_t whole_pixel_groups(const Call &call, const PointContext &pc, const double *P, double *values,
                                          double *gxs, double *gys, double &sum) {
    const Warp w{splat(P[0]), splat(P[1]), splat(P[2]), splat(P[3]), splat(P[4]), splat(P[5]),
                 splat(call.rows), splat(call.cols)};
    const int64_t stride = call.coef_stride, row_len = call.cols;
    Cells c;
    c.ps[0] = c.pt[0] = splat(1.0);
    c.ps[1] = c.ps[2] = c.ps[3] = c.pt[1] = c.pt[2] = c.pt[3] = _mm256_setzero_pd();
    int32_t j = 0;
    for (; j + 4 <= call.n; j += 4) {
        V x, y;
        if (!positions(call.subset_offsets, pc, w, j, x, y)) break;
        alignas(16) int32_t cxs[4], cys[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(cxs), _mm256_cvttpd_epi32(x));
        _mm_store_si128(reinterpret_cast<__m128i *>(cys), _mm256_cvttpd_epi32(y));
        const double *p[4];
        for (int k = 0; k < 4; ++k) p[k] = call.deformed_image + (int64_t(cxs[k]) * row_len + cys[k]) * stride;
        coefficients_at(p, c.a);
        // A NaN lane where 3 c is not finite for a coefficient of the cell.
        V finite = _mm256_setzero_pd();
        for (int r = 0; r < 16; ++r) {
            const V triple = splat(3.0) * c.a[r];
            finite = finite + (triple - triple);
        }
        V value, gx, gy;
        if (_mm256_movemask_pd(_mm256_cmp_pd(finite, finite, _CMP_UNORD_Q)) == 0) {
            value = _mm256_setzero_pd() + c.a[0];
            gx = _mm256_setzero_pd() + c.a[1];
            gy = _mm256_setzero_pd() + c.a[4];
        } else {
            power_sums<1>(&c, &value, &gx, &gy);
        }
        store_groups<1>(j, &value, &gx, &gy, values, gxs, gys, sum);
    }
    return j;
}

// Whole-pixel shape parameters: integer displacements, zero gradients.
inline bool whole_pixel(const double *P) {
    return P[2] == 0.0 && P[3] == 0.0 && P[4] == 0.0 && P[5] == 0.0 && P[0] == std::floor(P[0]) &&
           P[1] == std::floor(P[1]);
}

} // namespace lanes
} // namespace VANTREL_ISA
} // namespace dic::engine

#endif
