// The hot loops of the interpolation exports, one table per build
// (baseline x86-64, AVX2 with FMA, AVX-512); all give the same bits.
#pragma once

#include "isa.hpp"

#include <cstdint>

namespace dic::interp {

struct InterpKernels {
    // The fast squares and cubes agree with pow on the fixed sample.
    bool (*powers_agree)();
    // Entries of table rows [x_begin, x_end): the border band zero, every
    // other pixel the coefficients of its cell; `stream`: write past the
    // caches.
    void (*table_rows)(double *table, const double *image, int32_t rows, int32_t cols,
                       int32_t x_begin, int32_t x_end, bool stream);
    // values[k] for points k in [begin, end): the value sum of the point's
    // table entry, 0 outside the table.
    void (*table_values)(const double *coords, double *values, const double *table,
                         int32_t rows, int32_t cols, int32_t begin, int32_t end, bool fast);
    // square_and_cube of this build (for the tests).
    void (*square_and_cube)(double x, double &square, double &cube);
};

extern const InterpKernels interp_kernels_baseline;
extern const InterpKernels interp_kernels_avx2;
extern const InterpKernels interp_kernels_avx512;

inline const InterpKernels &interp_kernels(Isa isa) {
    return isa == Isa::Avx512 ? interp_kernels_avx512 : isa == Isa::Avx2 ? interp_kernels_avx2 : interp_kernels_baseline;
}

// The exports with the build chosen by the caller (the exports pass
// host_isa()); `fast_powers` false forces pow.
void frame_cubic_with(double *table, const double *image, int32_t rows, int32_t cols, Isa isa);
void interpolate2d_with(const double *point_coords, double *values, double *table,
                        const double *image, const int32_t *batch_dims,
                        const int32_t *batch_settings, Isa isa, bool fast_powers);

} // namespace dic::interp
