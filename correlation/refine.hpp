// Gauss-Newton refinement of the six shape parameters of one point.
#pragma once

#include "call.hpp"
#include "scratch.hpp"

#include "../interpolation/isa.hpp"

namespace dic::engine {
inline namespace VANTREL_ISA {

// Starts from the thread's parameter slot (best integer displacement, zero
// gradients), iterates until the update is below the tolerance, the
// iteration cap is reached, a sample leaves the margin or the deformed subset
// is flat. Leaves the final parameters in the slot and returns the
// correlation of the last iteration (-1e12 for a flat subset).
double refine_subpixel(const Call &call, const PointContext &pc, const Scratch &scratch);

} // namespace VANTREL_ISA
} // namespace dic::engine
