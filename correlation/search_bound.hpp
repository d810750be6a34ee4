// Proven bounds on the exact search correlation of many candidates at once,
// from three running sums per candidate: which candidates cannot win.
#pragma once

#include "../interpolation/isa.hpp"

#include <cstdint>

namespace dic::engine {
inline namespace VANTREL_ISA {

// For every lane l of every group g (eight lanes per group), the candidate
// whose sample j is window[subset_index[j] + group_index[g] + l]:
// c_lo[8 g + l] <= c <= c_hi[8 g + l], where c is the correlation that the
// exact passes give that candidate (score_exactly); -inf and +inf where the
// bound cannot be trusted. False, with nothing written, when the point's
// normalised reference samples ref_norm[0 .. n) rule the bound out: then
// every candidate must be scored exactly. Lanes read up to seven elements
// past a group's last candidate.
bool bound_lanes(const double *window, const int64_t *subset_index, const double *ref_norm, int32_t n,
                 const int64_t *group_index, int32_t groups, double *c_lo, double *c_hi);

} // namespace VANTREL_ISA
} // namespace dic::engine
