// The strain window: each point's displacement gradient from a local
// least-squares fit of the displacement field over the valid points within
// a square window of N x N pixels centred on it (a virtual strain gauge),
// instead of the raw gradient of its own subset, whose noise is larger than
// the strain of many tests. The fit is evaluated at the point itself, so a
// window cut by the image edge or by lost points is not biased for a linear
// field; a point with fewer than `min_points` valid points in its window,
// or with points that do not span both axes, gets no gradient (NaN).
#pragma once
#include "fields/strain_measures.hpp"
#include "tracking/grid.hpp"

#include <cstdint>
#include <vector>

namespace vantrel_host {

enum class WindowFit { plane, quadratic };

struct StrainWindow {
    static constexpr int adaptive = -1;  // a size that asks for adaptive_gradients (fields/adaptive_window.hpp)
    int size = 0;                      // pixels across; 0 or 1: the subsets' own gradients; or adaptive
    WindowFit fit = WindowFit::plane;
    int min_points = 6;
};

// records: seven doubles per point as the engine writes them (x the row:
// ux, uy, dux_dx, duy_dx, dux_dy, duy_dy, c), valid: one flag per point.
// Returns one gradient per point in image axes (X columns, Y rows); NaN for
// lost points and points the window cannot serve.
std::vector<DisplacementGradient> windowed_gradients(const std::vector<GridPoint>& points,
                                                     const std::vector<double>& records,
                                                     const std::vector<uint8_t>& valid, const StrainWindow& window);

// A record's own gradient in image axes.
DisplacementGradient record_gradient(const double* record);

} // namespace vantrel_host
