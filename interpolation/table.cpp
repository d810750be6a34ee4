// Coefficient table of a whole image: one cell coefficient step per pixel
// outside the two-pixel border band, zeros inside it.
#include "bicubic.hpp"
#include "vantrel.h"

#include <omp.h>

extern "C" void interpolate_frame_cubic(double *coefficient_table, const double *image,
                                        int32_t rows, int32_t cols) {
    using namespace dic::interp;
    if (rows <= 0 || cols <= 0) return;
    // The count in effect: whatever the last omp_set_num_threads on this
    // thread left (vantrel and interpolate2d leave theirs), else the default.
    omp_set_num_threads(omp_get_max_threads());
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t x = 0; x < rows; ++x) {
        for (int32_t y = 0; y < cols; ++y) {
            const int64_t pixel = static_cast<int64_t>(x) * cols + y;
            double *entry = coefficient_table + 16 * pixel;
            if (in_border_band(x, y, rows, cols)) {
                for (int r = 0; r < 16; ++r) entry[r] = 0.0;
            } else {
                cell_coefficients(image, pixel, cols, entry);
            }
        }
    }
}
