#include "refine.hpp"
#include "diagnostics.hpp"
#include "refine_lanes.hpp"
#include "sample.hpp"
#include "../solvers/solvers.hpp"

#include <cmath>
#include <cstdio>

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace {

constexpr double kFlatSubset = 1e-5;
constexpr double kGaveUp = -1e12;

// The gradient and the 21 lower entries of H as independent accumulators,
// held in registers over the whole subset: each entry still receives its
// terms in subset order, exactly as written.
struct Sums {
    double g[6] = {};
    double h[21] = {}; // (k, m), m <= k, row by row
    double T = 0.0;
};

// Adds one subset pixel: g[k] - (q1 r) a[k], then (q2 a[k]) a[m] + H[k][m].
// (The AVX2 build keeps these sums in vector lanes instead.)
[[maybe_unused]] inline void accumulate(Sums &s, const double a[6], double q1r, double q2) {
    double q2a[6];
    for (int k = 0; k < 6; ++k) q2a[k] = q2 * a[k];
    for (int k = 0; k < 6; ++k) s.g[k] = s.g[k] - q1r * a[k];
    int e = 0;
    for (int k = 0; k < 6; ++k)
        for (int m = 0; m <= k; ++m, ++e) s.h[e] = q2a[k] * a[m] + s.h[e];
}

// The sums of one iteration over the whole subset: the residual
// r_j = (R_j - mean_r)/norm_r - (S_j - mean_d)/norm_d, the gradient, the
// lower triangle of H and T = sum of r_j^2, all in subset order. Leaves the
// last pixel's steepest-descent row in sd. The AVX2 build reads the rows of
// each group of four pixels from `rows` (formed beside the sum of squares).
void accumulate_subset(const Call &call, const double *ref_norm, const double *S, const double *GX,
                       const double *GY, [[maybe_unused]] const double *rows, double mean_d, double norm_d,
                       Sums &sums, double sd[6]) {
    const int32_t n = call.n;
    const pixel_offset *sub = call.subset_offsets;
    const double q1 = 2.0 / norm_d;
    const double q2 = 2.0 / (norm_d * norm_d);
#if defined(__AVX2__) && defined(__FMA__)
    lanes::HessianAccumulator acc;
    double T = 0.0;
    int32_t j = 0;
    alignas(32) double r4[4];
    for (; j + 4 <= n; j += 4) {
        const double *rows03 = rows + 24 * (j / 4), *rows45 = rows03 + 16;
        // Four residuals at once, each formed as written.
        const __m256d r = _mm256_loadu_pd(ref_norm + j) -
                          (_mm256_loadu_pd(S + j) - _mm256_set1_pd(mean_d)) / _mm256_set1_pd(norm_d);
        _mm256_store_pd(r4, r);
        // One pixel at a time: unrolled, the compiler would spill the
        // accumulators and the broadcasts of all four pixels.
#pragma GCC unroll 1
        for (int l = 0; l < 4; ++l) {
            acc.add(rows03 + 4 * l, rows45 + 2 * l, q1 * r4[l], q2);
            T = T + r4[l] * r4[l];
        }
    }
    for (; j < n; ++j) {
        const double r = ref_norm[j] - (S[j] - mean_d) / norm_d;
        const double gx = GX[j], gy = GY[j], dx = sub[j].dx, dy = sub[j].dy;
        const double a03[4] = {gx, gy, dx * gx, dx * gy}, a45[2] = {dy * gx, dy * gy};
        acc.add(a03, a45, q1 * r, q2);
        T = T + r * r;
    }
    acc.store(sums.g, sums.h);
    sums.T = T;
    if (n > 0) {
        const double dx = sub[n - 1].dx, dy = sub[n - 1].dy;
        sd[0] = GX[n - 1];
        sd[1] = GY[n - 1];
        sd[2] = dx * GX[n - 1];
        sd[3] = dx * GY[n - 1];
        sd[4] = dy * GX[n - 1];
        sd[5] = dy * GY[n - 1];
    }
#else
    for (int32_t j = 0; j < n; ++j) {
        const double dx = sub[j].dx, dy = sub[j].dy;
        sd[0] = GX[j];
        sd[1] = GY[j];
        sd[2] = dx * GX[j];
        sd[3] = dx * GY[j];
        sd[4] = dy * GX[j];
        sd[5] = dy * GY[j];
        // (R_j - mean_r) / norm_r, formed by the search for this point.
        const double r = ref_norm[j] - (S[j] - mean_d) / norm_d;
        accumulate(sums, sd, q1 * r, q2);
        sums.T = sums.T + r * r;
    }
#endif
}

} // namespace

double refine_subpixel(const Call &call, const PointContext &pc, const Scratch &scratch) {
    const int t = pc.t;
    double *P = scratch.params(t);
    double *g = scratch.gradient(t);
    double *H = scratch.hessian(t);
    double *u = scratch.update(t);
    double *a = scratch.sd_row(t);
    double *S = scratch.samples(t);
    double *GX = scratch.grad_x(t);
    double *GY = scratch.grad_y(t);
    int32_t &active = scratch.active(t);
    int32_t &iter = scratch.iterations(t);

    const int32_t n = call.n;
    const double *ref_norm = scratch.ref_norm(t);

    iter = 1;
    active = 1;
    for (;;) {
        for (int k = 0; k < 6; ++k) g[k] = 0.0;
        for (int k = 0; k < 36; ++k) H[k] = 0.0;

        const SampledSubset sampled = sample_warped_subset(call, pc, scratch);
        if (iter == 1 && sampled.stored < n) {
            // A first pass that stopped early leaves entries this point never
            // wrote: give them zeros rather than another point's values, so
            // the result does not depend on which thread ran what before.
            // (In later iterations they keep the previous iteration's values.)
            for (int32_t j = sampled.stored; j < n; ++j) S[j] = GX[j] = GY[j] = 0.0;
        }
        const double sum = sampled.sum;

        const double mean_d = sum / static_cast<double>(n);
        double dev = 0.0;
        int32_t j = 0;
        // The AVX2 build forms the steepest-descent rows of the sums here,
        // beside the chain of additions of the sum of squares, which leaves
        // the processor time to spare (24 doubles per group of four pixels,
        // in the pass's work area).
        double *rows = scratch.pass_values(t);
#if defined(__AVX2__) && defined(__FMA__)
        for (; j + 4 <= n; j += 4) {
            double *group = rows + 24 * (j / 4);
            lanes::steepest_descent_rows(call.subset_offsets + j, GX + j, GY + j, group, group + 16);
            // (keeps the compiler from splitting this loop in two)
            __asm__ volatile("");
            for (int l = 0; l < 4; ++l) {
                const double d = S[j + l] - mean_d;
                dev = dev + d * d;
            }
        }
#endif
        for (; j < n; ++j) {
            const double d = S[j] - mean_d;
            dev = dev + d * d;
        }
        const double norm_d = std::sqrt(dev);
        if (std::fabs(norm_d) < kFlatSubset) {
            active = 0;
            return kGaveUp;
        }

        Sums sums;
        double sd[6] = {};
        accumulate_subset(call, ref_norm, S, GX, GY, rows, mean_d, norm_d, sums, sd);
        // The last steepest-descent row stays in its slot, the sums go to g
        // and H, and the lower triangle is mirrored onto the upper one.
        for (int k = 0; k < 6; ++k) a[k] = sd[k];
        for (int k = 0; k < 6; ++k) g[k] = sums.g[k];
        for (int k = 0, e = 0; k < 6; ++k)
            for (int m = 0; m <= k; ++m, ++e) H[6 * k + m] = sums.h[e];
        for (int k = 0; k < 6; ++k)
            for (int m = 0; m < k; ++m) H[6 * m + k] = H[6 * k + m];
        const double T = sums.T;

        const double c = 1.0 - 0.5 * std::sqrt(T);
        if (pc.trace) std::printf(lines::kIteration, P[0], P[1], c, iter);

        solvers::solve_six(g, H, u);
        double step = 0.0;
        for (int k = 0; k < 6; ++k) P[k] = P[k] - u[k];
        for (int k = 0; k < 6; ++k) step = step + u[k] * u[k];
        const double norm_u = std::sqrt(step);

        // Converged, or the iteration cap reached.
        if (norm_u < call.tolerance || iter >= call.max_iterations) active = 0;
        iter = iter + 1;
        if (active != 1) return c;
    }
}

} // namespace VANTREL_ISA
} // namespace dic::engine
