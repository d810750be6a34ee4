// The Gauss-Newton sums of the refinement with the 21 entries of H and the 6
// of g spread over AVX2 registers (AVX2 build only). Each entry is its own
// lane and receives its terms in subset order with the very operations of
// the scalar loop: (q2 a[k]) a[m] + H[k][m] and g[k] - (q1 r) a[k].
#pragma once

#if defined(__AVX2__) && defined(__FMA__)

#include "call.hpp"
#include "../interpolation/isa.hpp"

#include <immintrin.h>

#include <cstdint>

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace lanes {

// Lane order of the accumulators; h index e(k, m) = k(k+1)/2 + m.
//   h5 = (5,0) (5,1) (5,2) (5,3)      h4 = (4,0) (4,1) (4,2) (4,3)
//   h3 = (3,0) (3,1) (3,2) (3,3)      h2 = (2,0) (2,1) (2,2) (1,0)
//   hx = (5,4) (5,5) (4,4) (1,1)      h00 = (0,0)
//   g03 = g0..g3                      g45 = g4, g5
struct HessianLanes {
    __m256d h5 = _mm256_setzero_pd(), h4 = _mm256_setzero_pd(), h3 = _mm256_setzero_pd();
    __m256d h2 = _mm256_setzero_pd(), hx = _mm256_setzero_pd(), g03 = _mm256_setzero_pd();
    __m128d g45 = _mm_setzero_pd();
    double h00 = 0.0;

    // One subset pixel with steepest-descent row a = (gx, gy, dx gx, dx gy,
    // dy gx, dy gy), given as a03 = a0..a3 and a45 = (a4, a5) (see
    // steepest_descent_rows).
    VANTREL_INLINE void add(__m256d a03, __m128d a45, double gx, double q1r, double q2) {
        const __m256d q03 = _mm256_set1_pd(q2) * a03;
        const __m128d q45 = _mm_set1_pd(q2) * a45;
        g03 = g03 - _mm256_set1_pd(q1r) * a03;
        g45 = g45 - _mm_set1_pd(q1r) * a45;
        const __m256d q45w = _mm256_castpd128_pd256(q45);
        const __m256d a45w = _mm256_castpd128_pd256(a45);
        h5 = _mm256_permute4x64_pd(q45w, 0x55) * a03 + h5;
        h4 = _mm256_permute4x64_pd(q45w, 0x00) * a03 + h4;
        h3 = _mm256_permute4x64_pd(q03, 0xff) * a03 + h3;
        // (q2,q2,q2,q1) * (a0,a1,a2,a0)
        h2 = _mm256_permute4x64_pd(q03, 0x6a) * _mm256_permute4x64_pd(a03, 0x24) + h2;
        // (q5,q5,q4,q1) * (a4,a5,a4,a1)
        const __m256d qx = _mm256_blend_pd(_mm256_permute4x64_pd(q45w, 0x05), _mm256_permute4x64_pd(q03, 0x40), 8);
        const __m256d ax = _mm256_blend_pd(_mm256_permute4x64_pd(a45w, 0x04), _mm256_permute4x64_pd(a03, 0x40), 8);
        hx = qx * ax + hx;
        h00 = (q2 * gx) * gx + h00;
    }

    // The same with the row in memory (a0..a3 at a03, a4, a5 at a45).
    VANTREL_INLINE void add(const double *a03, const double *a45, double q1r, double q2) {
        add(_mm256_loadu_pd(a03), _mm_loadu_pd(a45), a03[0], q1r, q2);
    }

    VANTREL_INLINE void store(double g[6], double h[21]) const {
        alignas(32) double v[4];
        _mm256_store_pd(v, g03);
        g[0] = v[0], g[1] = v[1], g[2] = v[2], g[3] = v[3];
        _mm_storeu_pd(g + 4, g45);
        _mm256_storeu_pd(h + 15, h5);
        _mm256_storeu_pd(h + 10, h4);
        _mm256_storeu_pd(h + 6, h3);
        _mm256_store_pd(v, h2);
        h[3] = v[0], h[4] = v[1], h[5] = v[2], h[1] = v[3];
        _mm256_store_pd(v, hx);
        h[19] = v[0], h[20] = v[1], h[14] = v[2], h[2] = v[3];
        h[0] = h00;
    }
};

#if defined(__AVX512F__)
// The same sums by rows of H (AVX-512 build): row k holds (k, m) in lane m,
// from q2 a[k] broadcast from memory times the row a, so no lane is moved;
// rows 0-3 take a0..a3, rows 4 and 5 and g all of a (lanes past the entries
// of a row are never read). Four-lane vectors: the same with eight lanes
// measured slower, and slowed the search beside it too.
struct HessianRows {
    __m256d r0 = _mm256_setzero_pd(), r1 = _mm256_setzero_pd(), r2 = _mm256_setzero_pd(),
            r3 = _mm256_setzero_pd(), r4 = _mm256_setzero_pd(), r5 = _mm256_setzero_pd(),
            g03 = _mm256_setzero_pd();
    __m128d r4x = _mm_setzero_pd(), r5x = _mm_setzero_pd(), g45 = _mm_setzero_pd();

    VANTREL_INLINE void add(const double *a03, const double *a45, double q1r, double q2) {
        const __m256d a = _mm256_loadu_pd(a03);
        const __m128d ax = _mm_loadu_pd(a45);
        const __m256d q = _mm256_set1_pd(q2), qr = _mm256_set1_pd(q1r);
        g03 = g03 - qr * a;
        g45 = g45 - _mm256_castpd256_pd128(qr) * ax;
        const __m256d q5 = q * _mm256_broadcast_sd(a45 + 1), q4 = q * _mm256_broadcast_sd(a45);
        r5 = q5 * a + r5;
        r5x = _mm256_castpd256_pd128(q5) * ax + r5x;
        r4 = q4 * a + r4;
        r4x = _mm256_castpd256_pd128(q4) * ax + r4x;
        r3 = (q * _mm256_broadcast_sd(a03 + 3)) * a + r3;
        r2 = (q * _mm256_broadcast_sd(a03 + 2)) * a + r2;
        r1 = (q * _mm256_broadcast_sd(a03 + 1)) * a + r1;
        r0 = (q * _mm256_broadcast_sd(a03)) * a + r0;
    }

    VANTREL_INLINE void store(double gs[6], double h[21]) const {
        alignas(32) double v[6][8];
        _mm256_store_pd(v[0], r0);
        _mm256_store_pd(v[1], r1);
        _mm256_store_pd(v[2], r2);
        _mm256_store_pd(v[3], r3);
        _mm256_store_pd(v[4], r4);
        _mm_store_pd(v[4] + 4, r4x);
        _mm256_store_pd(v[5], r5);
        _mm_store_pd(v[5] + 4, r5x);
        for (int k = 0, e = 0; k < 6; ++k)
            for (int m = 0; m <= k; ++m, ++e) h[e] = v[k][m];
        _mm256_storeu_pd(gs, g03);
        _mm_storeu_pd(gs + 4, g45);
    }
};
using HessianAccumulator = HessianRows;
#else
using HessianAccumulator = HessianLanes;
#endif

// The steepest-descent rows of four subset pixels (offsets sub[0..3],
// gradients GX[0..3], GY[0..3]), pixel l's a0..a3 at rows03 + 4 l and
// (a4, a5) at rows45 + 2 l: a0 = gx, a1 = gy and the products dx gx, dx gy,
// dy gx, dy gy, formed four pixels at a time.
VANTREL_INLINE void steepest_descent_rows(const pixel_offset *sub, const double *GX, const double *GY,
                                          double *rows03, double *rows45) {
    const __m256i pairs = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(sub)),
                                                      _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m256d dx = _mm256_cvtepi32_pd(_mm256_castsi256_si128(pairs));
    const __m256d dy = _mm256_cvtepi32_pd(_mm256_extracti128_si256(pairs, 1));
    const __m256d gx = _mm256_loadu_pd(GX), gy = _mm256_loadu_pd(GY);
    const __m256d a2 = dx * gx, a3 = dx * gy, a4 = dy * gx, a5 = dy * gy;
    // Pixel by pixel: (gx, gy, a2, a3) is a 4 x 4 transpose, (a4, a5) an interleave.
    const __m256d t0 = _mm256_unpacklo_pd(gx, gy), t1 = _mm256_unpackhi_pd(gx, gy);
    const __m256d t2 = _mm256_unpacklo_pd(a2, a3), t3 = _mm256_unpackhi_pd(a2, a3);
    double *out = rows03;
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(t1, t3, 0x31));
    double *out45 = rows45;
    _mm256_storeu_pd(out45, _mm256_permute2f128_pd(_mm256_unpacklo_pd(a4, a5), _mm256_unpackhi_pd(a4, a5), 0x20));
    _mm256_storeu_pd(out45 + 4, _mm256_permute2f128_pd(_mm256_unpacklo_pd(a4, a5), _mm256_unpackhi_pd(a4, a5), 0x31));
}

} // namespace lanes
} // namespace VANTREL_ISA
} // namespace dic::engine

#endif
