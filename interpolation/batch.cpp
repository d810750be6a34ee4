// Interpolation at many points: build the coefficient table, then evaluate
// the value sum of each point's cell.
#include "bicubic.hpp"
#include "vantrel.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace {

// Value at (x, y) from the table. A position whose cell lies outside the
// table (negative, x >= rows, y >= cols, or not a number) reads nothing and
// gets 0, like a cell of the border band.
double table_value(const double *table, int32_t rows, int32_t cols, double x, double y) {
    using namespace dic::interp;
    if (!(x >= 0.0 && x < rows && y >= 0.0 && y < cols)) return 0.0;
    const auto cx = static_cast<int32_t>(std::floor(x));
    const auto cy = static_cast<int32_t>(std::floor(y));
    const double *a = table + 16 * (static_cast<int64_t>(cx) * cols + cy);
    double ps[4], pt[4];
    fraction_powers(x - cx, ps);
    fraction_powers(y - cy, pt);
    return value_sum(0.0, a, ps, pt);
}

} // namespace

extern "C" void interpolate2d(const double *point_coords, double *values,
                              double *coefficient_table, const double *image,
                              const int32_t *batch_dims, const int32_t *batch_settings) {
    const int32_t rows = batch_dims[0];
    const int32_t cols = batch_dims[1];
    const int32_t num_points = batch_dims[2];
    // The table is built with the thread count in effect on entry.
    interpolate_frame_cubic(coefficient_table, image, rows, cols);
    omp_set_num_threads(std::max(1, batch_settings[0]));
    // Read by the schedule clause, which the static analysers do not see.
    // cppcheck-suppress unreadVariable
    const int chunk = std::max(1, batch_settings[1]); // NOLINT(clang-analyzer-deadcode.DeadStores)
#pragma omp parallel for schedule(dynamic, chunk)
    for (int32_t n = 0; n < num_points; ++n)
        values[n] = table_value(coefficient_table, rows, cols, point_coords[2 * n],
                                point_coords[2 * n + 1]);
}
