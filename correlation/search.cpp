// Integer-pixel search: the point's reference and deformed samples, the
// candidates a proven bound keeps (search_bound), their exact scores
// (search_exact) and the first candidate with the greatest score.
#include "search.hpp"
#include "diagnostics.hpp"
#include "search_bound.hpp"
#include "search_exact.hpp"

#include <cmath>
#include <cstdio>

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace {

// The candidates whose correlation may reach the greatest: every one whose
// upper bound is not below the greatest lower bound (a NaN bound keeps its
// candidate). Their list positions go to `list` and their index offsets to
// `index` (padded like candidate_index); returns how many.
int32_t keep_candidates(const SearchLayout &layout, int32_t count, const double *c_lo, const double *c_hi,
                        int32_t *list, int64_t *index) {
    double floor = -INFINITY;
    for (int32_t k = 0; k < count; ++k) {
        const double lo = c_lo[layout.candidate_lane[k]];
        if (lo > floor) floor = lo;
    }
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (c_hi[layout.candidate_lane[k]] < floor) continue;
        list[kept] = k;
        index[kept] = layout.candidate_index[k];
        ++kept;
    }
    for (int32_t k = kept; k < kept + Scratch::kPad; ++k) index[k] = index[kept - 1];
    return kept;
}

} // namespace

void search_integer_offsets(const Call &call, const PointContext &pc, const Scratch &scratch,
                            int32_t gu, int32_t gv, double norm_r, double mean_r) {
    const int32_t n = call.n, count = call.num_search_offsets;
    const pixel_offset *sub = call.subset_offsets;
    const SearchLayout &layout = call.layout;
    const int64_t bx = static_cast<int64_t>(pc.xp) + gu;
    const int64_t by = static_cast<int64_t>(pc.yp) + gv;

    // The reference side, once per point (the refinement reuses it).
    double *ref_norm = scratch.ref_norm(pc.t);
    for (int32_t j = 0; j < n; ++j) {
        const double r = call.reference_image[(static_cast<int64_t>(pc.xp) + sub[j].dx) * call.cols + pc.yp + sub[j].dy];
        ref_norm[j] = (r - mean_r) / norm_r;
    }

    double best_c = -1.0;
    int32_t best = -1; // list position of the best candidate
    if (count > 0) {
        // The deformed samples: gathered once into the window, or read from
        // the image through per-point indices.
        const double *src = call.deformed_image;
        const int64_t *pixel_index = layout.subset_index;
        if (layout.windowed) {
            double *window = scratch.window(pc.t);
            for (int64_t x = 0; x < layout.window_rows; ++x) {
                const int64_t row = (bx + layout.x_lo + x) * call.cols + by + layout.y_lo;
                for (int64_t y = 0; y < layout.window_cols; ++y)
                    window[x * layout.window_cols + y] = call.deformed_image[(row + y) * call.coef_stride];
            }
            src = window;
        } else {
            int64_t *index = scratch.pixel_index(pc.t);
            for (int32_t j = 0; j < n; ++j) index[j] = deformed_index(call, bx + sub[j].dx, by + sub[j].dy);
            pixel_index = index;
        }

        // Every candidate, or those the bound keeps, scored exactly in list order.
        const int32_t *list = nullptr;
        const int64_t *index = layout.candidate_index;
        int32_t scored = count;
        double *c_lo = scratch.lane_bounds(pc.t);
        double *c_hi = c_lo + kGroupLanes * static_cast<int64_t>(layout.groups);
        const CandidateSamples samples{src,          layout.window_cols, pixel_index,
                                       n,            layout.box_rows,    layout.box_cols,
                                       layout.box_span, c_hi + kGroupLanes * int64_t(layout.groups)};
        if (layout.groups > 0 && bound_lanes(samples, ref_norm, layout.group_index, layout.groups, c_lo, c_hi)) {
            list = scratch.exact_list(pc.t);
            index = scratch.exact_index(pc.t);
            scored = keep_candidates(layout, count, c_lo, c_hi, scratch.exact_list(pc.t), scratch.exact_index(pc.t));
            // A lone survivor above -1 wins whatever its exact score, which
            // only the trace line shows.
            if (scored == 1 && !pc.trace && c_lo[layout.candidate_lane[list[0]]] > -1.0) {
                best = list[0];
                scored = 0;
            }
        }
        double *c = scratch.candidate_c(pc.t);
        score_exactly(src, pixel_index, ref_norm, n, index, scored, c);
        for (int32_t s = 0; s < scored; ++s) {
            // Strict: ties keep the earlier candidate, a NaN is never taken.
            if (c[s] > best_c) {
                best_c = c[s];
                best = list ? list[s] : s;
            }
        }
    }

    int32_t best_u = 0, best_v = 0;
    if (best >= 0) {
        best_u = gu + call.search_offsets[best].dx;
        best_v = gv + call.search_offsets[best].dy;
    }
    double *params = scratch.params(pc.t);
    params[0] = best_u;
    params[1] = best_v;
    if (pc.trace) std::printf(lines::kSearch, best_u, best_v, best_c);
}

} // namespace VANTREL_ISA
} // namespace dic::engine
