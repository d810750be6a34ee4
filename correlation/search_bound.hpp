// Proven bounds on the exact search correlation of many candidates at once,
// from three running sums per candidate: which candidates cannot win.
#pragma once

#include "../interpolation/isa.hpp"

#include <cstdint>

namespace dic::engine {
inline namespace VANTREL_ISA {

// The samples of a point's candidates: sample j of the candidate at window
// index q is window[subset_index[j] + q].
struct CandidateSamples {
    const double *window;
    int64_t window_cols;
    const int64_t *subset_index;
    int32_t n;
    // When the subset is a full box_rows x box_cols rectangle at window
    // index 0 (in any order), its sums of samples and of squares come from
    // column sums, formed for the window indices below box_span into
    // box_sums (room for 2 box_span doubles); box_rows is 0 otherwise.
    int32_t box_rows, box_cols;
    int64_t box_span;
    double *box_sums;
};

// For every lane l of every group g (eight lanes per group), the candidate
// at window index group_index[g] + l: c_lo[8 g + l] <= c <= c_hi[8 g + l],
// where c is the correlation that the exact passes give that candidate
// (score_exactly); -inf and +inf where the bound cannot be trusted. False,
// with nothing written, when the point's normalised reference samples
// ref_norm[0 .. n) rule the bound out: then every candidate must be scored
// exactly. Lanes read up to seven elements past a group's last candidate.
bool bound_lanes(const CandidateSamples &samples, const double *ref_norm, const int64_t *group_index,
                 int32_t groups, double *c_lo, double *c_hi);

} // namespace VANTREL_ISA
} // namespace dic::engine
