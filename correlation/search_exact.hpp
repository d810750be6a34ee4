// Exact scores of search candidates: the correlation of each listed
// candidate, computed as the plain three passes do.
#pragma once

#include "../interpolation/isa.hpp"

#include <cstdint>

namespace dic::engine {
inline namespace VANTREL_ISA {

// c[k] = 1 - 0.5 sqrt(sum_j (ref_norm[j] - (d_kj - mean_k) / norm_k)^2) for
// k < count, where d_kj = src[pixel_index[j] + candidate_index[k]], each
// sum from 0 in subset order, exactly as three plain passes per candidate.
// candidate_index holds at least 8 entries past count (copies of the last),
// and c room for count rounded up to a multiple of 8.
void score_exactly(const double *src, const int64_t *pixel_index, const double *ref_norm, int32_t n,
                   const int64_t *candidate_index, int32_t count, double *c);

} // namespace VANTREL_ISA
} // namespace dic::engine
