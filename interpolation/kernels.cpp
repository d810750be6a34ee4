// The interpolation kernels of one build (see isa.hpp); compiled once per
// instruction set.
#include "kernels.hpp"
#include "bicubic.hpp"
#include "exact_powers.hpp"

#include <cmath>

namespace dic::interp {
namespace {

void table_rows(double *table, const double *image, int32_t rows, int32_t cols, int32_t x_begin,
                int32_t x_end) {
    for (int32_t x = x_begin; x < x_end; ++x) {
        for (int32_t y = 0; y < cols; ++y) {
            const int64_t pixel = static_cast<int64_t>(x) * cols + y;
            double *entry = table + 16 * pixel;
            if (in_border_band(x, y, rows, cols)) {
                for (int r = 0; r < 16; ++r) entry[r] = 0.0;
            } else {
                cell_coefficients(image, pixel, cols, entry);
            }
        }
    }
}

// Value at (x, y) from the table. A position whose cell lies outside the
// table (negative, x >= rows, y >= cols, or not a number) reads nothing and
// gets 0, like a cell of the border band.
inline double table_value(const double *table, int32_t rows, int32_t cols, double x, double y,
                          bool fast) {
    if (!(x >= 0.0 && x < rows && y >= 0.0 && y < cols)) return 0.0;
    const auto cx = static_cast<int32_t>(std::floor(x));
    const auto cy = static_cast<int32_t>(std::floor(y));
    const double *a = table + 16 * (static_cast<int64_t>(cx) * cols + cy);
    double ps[4], pt[4];
    fraction_powers(x - cx, ps, fast);
    fraction_powers(y - cy, pt, fast);
    return value_sum(0.0, a, ps, pt);
}

void table_values(const double *coords, double *values, const double *table, int32_t rows,
                  int32_t cols, int32_t begin, int32_t end, bool fast) {
    for (int32_t k = begin; k < end; ++k)
        values[k] = table_value(table, rows, cols, coords[2 * static_cast<int64_t>(k)],
                                coords[2 * static_cast<int64_t>(k) + 1], fast);
}

void square_and_cube_of_build(double x, double &square, double &cube) { square_and_cube(x, square, cube); }

} // namespace

#define VANTREL_JOIN2(a, b) a##b
#define VANTREL_JOIN(a, b) VANTREL_JOIN2(a, b)
extern const InterpKernels VANTREL_JOIN(interp_kernels_, VANTREL_ISA) = {
    powers_agree_with_pow, table_rows, table_values, square_and_cube_of_build};

} // namespace dic::interp
