// Integer-pixel search over the caller's candidate offsets.
#pragma once

#include "call.hpp"
#include "scratch.hpp"

#include "../interpolation/isa.hpp"

namespace dic::engine {
inline namespace VANTREL_ISA {

// Scores every search offset on top of the integer start (gu, gv) by the
// zero-normalised sum of squared differences and leaves the best integer
// displacement, measured from (xp, yp), in elements 0 and 1 of the thread's
// parameter slot (which holds six zeros on entry). Prints the "cp" line under
// the trace condition.
void search_integer_offsets(const Call &call, const PointContext &pc, const Scratch &scratch,
                            int32_t gu, int32_t gv, double norm_r, double mean_r);

} // namespace VANTREL_ISA
} // namespace dic::engine
