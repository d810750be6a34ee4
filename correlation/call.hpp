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

// Where the integer search finds its samples. Sample j of candidate k is
// element pixel_index[j] + candidate_index[k] of the point's window (the
// bounding box of every pixel the search reads, gathered once per point,
// one double per pixel), or of deformed_image itself when that box would be
// too large (then pixel_index[j] is the image index of the subset pixel at
// the search base, formed per point).
//
// The bounded search (windowed only) estimates every candidate in groups of
// kGroupLanes consecutive window indices: lane l of group g reads the
// samples at pixel_index[j] + group_index[g] + l, and candidate k is lane
// candidate_lane[k] (8 g + l) of that layout.
constexpr int32_t kGroupLanes = 8;
struct SearchLayout {
    bool windowed;
    int64_t window_rows, window_cols; // extent of the window
    int32_t x_lo, y_lo;               // window origin, relative to the search base
    const int64_t *subset_index;      // windowed: per subset pixel, its window index at offset (0, 0)
    const int64_t *candidate_index;   // per candidate (padded with the last): index offset
    int32_t groups;                   // lane groups of the bounded search (0: score every candidate)
    const int64_t *group_index;       // per group: window index offset of lane 0
    const int32_t *candidate_lane;    // per candidate: its lane, 8 g + l
    int32_t box_rows, box_cols;       // the subset is a full box_rows x box_cols rectangle (0: it is not)
    int64_t box_span;                 // window indices whose column sums the bounded search forms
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
    bool bounded_search; // skip the candidates that a proven bound rules out

    OffsetExtents search, subset;
    SearchLayout layout;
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
