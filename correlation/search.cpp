#include "search.hpp"
#include "diagnostics.hpp"

#include <cmath>
#include <cstdio>

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace {

// Correlation of one candidate whose subset origin is (cx, cy): three passes
// over the subset (sum, deviation norm, criterion), each summed from 0 in
// subset order.
double candidate_correlation(const Call &call, const PointContext &pc, int64_t cx, int64_t cy,
                             double norm_r, double mean_r) {
    const pixel_offset *sub = call.subset_offsets;
    const double *def = call.deformed_image;
    const double *ref = call.reference_image;
    const int32_t n = call.n;

    double sum = 0.0;
    for (int32_t j = 0; j < n; ++j) sum = sum + def[deformed_index(call, cx + sub[j].dx, cy + sub[j].dy)];
    const double mean_d = sum / static_cast<double>(n);

    double dev = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        const double d = def[deformed_index(call, cx + sub[j].dx, cy + sub[j].dy)] - mean_d;
        dev = dev + d * d;
    }
    const double norm_d = std::sqrt(dev);

    double crit = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        const double r = ref[(static_cast<int64_t>(pc.xp) + sub[j].dx) * call.cols + pc.yp + sub[j].dy];
        const double d = def[deformed_index(call, cx + sub[j].dx, cy + sub[j].dy)];
        const double diff = (r - mean_r) / norm_r - (d - mean_d) / norm_d;
        crit = crit + diff * diff;
    }
    return 1.0 - 0.5 * std::sqrt(crit);
}

} // namespace

void search_integer_offsets(const Call &call, const PointContext &pc, const Scratch &scratch,
                            int32_t gu, int32_t gv, double norm_r, double mean_r) {
    double best_c = -1.0;
    int32_t best_u = 0, best_v = 0;
    const int64_t bx = static_cast<int64_t>(pc.xp) + gu;
    const int64_t by = static_cast<int64_t>(pc.yp) + gv;
    for (int32_t k = 0; k < call.num_search_offsets; ++k) {
        const pixel_offset o = call.search_offsets[k];
        const double c = candidate_correlation(call, pc, bx + o.dx, by + o.dy, norm_r, mean_r);
        // Strict: ties keep the earlier candidate, a NaN is never taken.
        if (c > best_c) {
            best_c = c;
            best_u = gu + o.dx;
            best_v = gv + o.dy;
        }
    }
    double *params = scratch.params(pc.t);
    params[0] = best_u;
    params[1] = best_v;
    if (pc.trace) std::printf(lines::kSearch, best_u, best_v, best_c);
}

} // namespace VANTREL_ISA
} // namespace dic::engine
