// The cell coefficient step and the point routine.
#include "bicubic.hpp"
#include "bicubic_matrix.hpp"
#include "vantrel.h"

namespace dic::interp {
namespace {

// The matrix by columns, so the product runs over the 16 coefficients as
// independent accumulators (each still summed in the order m = 0..15).
struct Transposed {
    double t[16][16];
};

constexpr Transposed transpose_matrix() {
    Transposed out{};
    for (int r = 0; r < 16; ++r)
        for (int m = 0; m < 16; ++m) out.t[m][r] = bicubic_matrix[r][m];
    return out;
}

constexpr Transposed kByColumn = transpose_matrix();

} // namespace

void cell_coefficients(const double *image, int64_t origin, int64_t cols, double a[16]) {
    // f(p, q) is the pixel at offset (p, q) from the cell origin.
    auto f = [&](int p, int q) { return image[origin + p * cols + q]; };

    // Corner vector; corners in the order (0,0), (1,0), (0,1), (1,1).
    double v[16];
    static constexpr int kCornerX[4] = {0, 1, 0, 1};
    static constexpr int kCornerY[4] = {0, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        const int p = kCornerX[c], q = kCornerY[c];
        v[c] = f(p, q);
        v[4 + c] = (f(p + 1, q) - f(p - 1, q)) * 0.5;
        v[8 + c] = (f(p, q + 1) - f(p, q - 1)) * 0.5;
        v[12 + c] = (((f(p + 1, q + 1) - f(p + 1, q - 1)) - f(p - 1, q + 1)) + f(p - 1, q - 1)) * 0.25;
    }
    // The cross derivative at corner (1, 0) groups its terms differently.
    v[13] = (((f(2, 1) - f(0, 1)) - f(2, -1)) + f(0, -1)) * 0.25;

    double acc[16] = {};
    for (int m = 0; m < 16; ++m)
        for (int r = 0; r < 16; ++r) acc[r] = acc[r] + kByColumn.t[m][r] * v[m];
    for (int r = 0; r < 16; ++r) a[r] = acc[r];
}

} // namespace dic::interp

extern "C" void interpolate_point_cubic(int32_t cell_x, int32_t cell_y, double frac_x,
                                        double frac_y, const double *image, double *value,
                                        double *grad_x, double *grad_y, int32_t cols) {
    using namespace dic::interp;
    double a[16];
    const int64_t origin = static_cast<int64_t>(cell_x) * cols + cell_y;
    cell_coefficients(image, origin, cols, a);
    power_sums(a, frac_x, frac_y, value, grad_x, grad_y);
}
