// Warped subset sampling: one pass of the refinement over the subset.
#pragma once

#include "call.hpp"
#include "scratch.hpp"

#include "../interpolation/isa.hpp"

namespace dic::engine {
inline namespace VANTREL_ISA {

// Maps every subset pixel through the current shape parameters (the thread's
// parameter slot), and stores the deformed value and its two derivatives
// there in the thread's sample slots, in subset order. At the first position
// outside the two-pixel margin it prints the out-of-margin line, clears the
// thread's active flag and stops, keeping the entries before it.
struct SampledSubset {
    double sum;     // of the stored values, in subset order
    int32_t stored; // entries written: n, or the index of the first outside pixel
};
SampledSubset sample_warped_subset(const Call &call, const PointContext &pc, const Scratch &scratch);

} // namespace VANTREL_ISA
} // namespace dic::engine
