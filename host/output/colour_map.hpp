// A rainbow-like colour scale (dark blue - cyan - green - yellow - red)
// for maps: t in [0, 1] to a colour, clamped at both ends.
#pragma once
#include "output/canvas.hpp"

namespace vantrel_host {

Rgb colour_scale(double t);

} // namespace vantrel_host
