// The reference statistics the engine takes from its caller: nine doubles
// per point, element 7 the deviation norm sqrt(sum (r - mean)^2) and element
// 8 the mean (sum r) / n of the point's reference subset, both summed in
// subset order. Elements 0 to 6 are zero.
#pragma once
#include "images/image.hpp"
#include "tracking/grid.hpp"

#include <vantrel.h>

#include <vector>

namespace vantrel_host {

// Every point's subset must lie inside the image.
std::vector<double> compute_reference_stats(const ImageView& reference, const std::vector<GridPoint>& points,
                                            const std::vector<pixel_offset>& subset);

} // namespace vantrel_host
