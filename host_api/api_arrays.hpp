// The caller's plain arrays as the host layer's types.
#pragma once
#include "images/image.hpp"
#include "tracking/grid.hpp"

#include <cstdint>
#include <vector>

namespace vantrel_host_api {

inline vantrel_host::Image image_from(const double* pixels, int32_t rows, int32_t cols) {
    vantrel_host::Image image;
    image.rows = rows;
    image.cols = cols;
    image.pixels.assign(pixels, pixels + static_cast<int64_t>(rows) * cols);
    return image;
}

// n points given as 2*n int32 (x, y).
inline std::vector<vantrel_host::GridPoint> points_from(const int32_t* xy, int64_t n) {
    std::vector<vantrel_host::GridPoint> points(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) points[i] = {xy[2 * i], xy[2 * i + 1]};
    return points;
}

} // namespace vantrel_host_api
