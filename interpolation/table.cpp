// Coefficient table of a whole image: one cell coefficient step per pixel
// outside the two-pixel border band, zeros inside it.
#include "kernels.hpp"
#include "vantrel.h"

#include <omp.h>

namespace dic::interp {

constexpr double kStreamBytes = 64.0 * 1024 * 1024;

void frame_cubic_with(double *table, const double *image, int32_t rows, int32_t cols, Isa isa) {
    if (rows <= 0 || cols <= 0) return;
    const InterpKernels &k = interp_kernels(isa);
    // A table larger than the caches is written past them.
    const bool stream = 128.0 * rows * cols > kStreamBytes;
    // The count in effect: whatever the last omp_set_num_threads on this
    // thread left (vantrel and interpolate2d leave theirs), else the default.
    omp_set_num_threads(omp_get_max_threads());
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t x = 0; x < rows; ++x) k.table_rows(table, image, rows, cols, x, x + 1, stream);
}

} // namespace dic::interp

extern "C" void interpolate_frame_cubic(double *coefficient_table, const double *image,
                                        int32_t rows, int32_t cols) {
    dic::interp::frame_cubic_with(coefficient_table, image, rows, cols, dic::host_isa());
}
