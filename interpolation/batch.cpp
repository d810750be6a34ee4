// Interpolation at many points: build the coefficient table, then evaluate
// the value sum of each point's cell.
#include "kernels.hpp"
#include "vantrel.h"

#include <omp.h>

#include <algorithm>

namespace dic::interp {

void interpolate2d_with(const double *point_coords, double *values, double *table,
                        const double *image, const int32_t *batch_dims,
                        const int32_t *batch_settings, Isa isa, bool fast_powers) {
    const int32_t rows = batch_dims[0];
    const int32_t cols = batch_dims[1];
    const int32_t num_points = batch_dims[2];
    // The table is built with the thread count in effect on entry.
    frame_cubic_with(table, image, rows, cols, isa);
    omp_set_num_threads(std::max(1, batch_settings[0]));
    const int32_t chunk = std::max(1, batch_settings[1]);
    const InterpKernels &k = interp_kernels(isa);
    // The fast powers serve this call only if they agree with pow here.
    const bool fast = fast_powers && k.powers_agree();
    if (num_points <= 0) return;
    // Chunks of `chunk` consecutive points, handed out dynamically; each is
    // done in ascending order.
    const int32_t chunks = (num_points - 1) / chunk + 1;
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t c = 0; c < chunks; ++c) {
        const int32_t begin = c * chunk;
        const int32_t end = num_points - begin > chunk ? begin + chunk : num_points;
        k.table_values(point_coords, values, table, rows, cols, begin, end, fast);
    }
}

} // namespace dic::interp

extern "C" void interpolate2d(const double *point_coords, double *values,
                              double *coefficient_table, const double *image,
                              const int32_t *batch_dims, const int32_t *batch_settings) {
    dic::interp::interpolate2d_with(point_coords, values, coefficient_table, image, batch_dims,
                                    batch_settings, dic::host_isa(), true);
}
