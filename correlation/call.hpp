// What every step of one vantrel call shares: the caller's arguments, the
// settings in force and the extents of the two offset lists.
#pragma once

#include "vantrel.h"

#include <cstdint>

namespace dic::engine {

// Minimum and maximum of dx and of dy over an offset list.
struct OffsetExtents {
    int32_t min_dx, max_dx, min_dy, max_dy;
};

struct Call {
    const double *reference_image;
    const double *deformed_image;
    const double *point_coords;
    const pixel_offset *search_offsets;
    const pixel_offset *subset_offsets;
    const double *reference_stats;
    double *point_result;

    int32_t rows, cols, num_points, num_search_offsets, n; // n: subset pixels
    int32_t max_iterations, verbose, coef_stride, interp_kind, image_form;
    double tolerance, min_correlation;
    bool fast_powers; // squares and cubes without pow (checked for this call)

    OffsetExtents search, subset;
};

// The point being processed and the thread processing it.
struct PointContext {
    int32_t i;      // point index
    int32_t t;      // OpenMP thread number, selects the scratch slots
    int32_t xp, yp; // the point's pixel
    bool trace;     // verbose, thread 0 and point 0
};

// Stride-aware pixel index of the deformed image (element 0 of the pixel).
inline int64_t deformed_index(const Call &call, int64_t x, int64_t y) {
    return (x * call.cols + y) * call.coef_stride;
}

} // namespace dic::engine
