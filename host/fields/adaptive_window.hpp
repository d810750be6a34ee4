// The adaptive strain window: each point takes the largest of six square windows (1 to 6 grid spacings from it) whose plane still agrees with the smaller ones.
#pragma once
#include "fields/strain_measures.hpp"
#include "tracking/grid.hpp"

#include <cstdint>
#include <vector>

namespace vantrel_host {

// A fixed window trades noise for resolution once for the whole image: a
// large one smooths away a strain that changes within it, a small one lets
// the noise through where the field is smooth. Here each point chooses: the
// slopes of planes fitted over windows of 1, 2, ... 6 grid spacings from the
// point are compared by the intersection of their confidence intervals
// (+-2.5 standard deviations, from the displacement noise the smallest
// windows' residuals show); the window grows until its slopes leave the
// common interval of the smaller ones, that is until the field's curvature
// outweighs the noise it would remove. Each point then takes the median of
// its own and its grid neighbours' choices, so that a chance break in a
// smooth area does not leave a noisy point.
//
// records, valid: as for windowed_gradients. Returns one gradient per point
// in image axes (X columns, Y rows); NaN for lost points and points no
// window can serve (fewer than six valid points, or points on a line).
std::vector<DisplacementGradient> adaptive_gradients(const std::vector<GridPoint>& points,
                                                     const std::vector<double>& records,
                                                     const std::vector<uint8_t>& valid);

} // namespace vantrel_host
