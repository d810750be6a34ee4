// Evaluation of the interpolating cubic B-spline at arbitrary positions.
#include "filters/bspline_sampling.hpp"

#include <cmath>
#include <cstddef>

namespace vantrel_host {
namespace {

// Whole-sample mirroring of an index into 0 .. n-1.
int32_t mirror(int64_t k, int32_t n) {
    // With n = 1 the period would be zero and the modulo would divide by it.
    if (n == 1) return 0;
    // A period of 2n - 2 reflects about samples 0 and n - 1 without repeating them. For n = 4, k =
    // -1 maps to 1, k = 4 maps to 2, and k = 6 maps to 0.
    const int64_t period = 2 * static_cast<int64_t>(n) - 2;
    k %= period;
    if (k < 0) k += period;
    return static_cast<int32_t>(k < n ? k : period - k);
}

// Cubic B-spline weights of the four samples around a fraction f in [0, 1).
void weights(double f, double w[4]) {
    // The four weights sum to one. At f = 0 they are 1/6, 4/6, 1/6 and 0, so the spline's value
    // there combines three coefficients.
    const double g = 1.0 - f;
    w[0] = g * g * g / 6.0;
    w[1] = (4.0 - 6.0 * f * f + 3.0 * f * f * f) / 6.0;
    w[2] = (4.0 - 6.0 * g * g + 3.0 * g * g * g) / 6.0;
    w[3] = f * f * f / 6.0;
}

} // namespace

double bspline_value(const double* coeffs, int32_t rows, int32_t cols, double x, double y) {
    // Positions that are not finite or lie beyond 1e9 give 0, which keeps the floor's conversion
    // to int64 in range.
    if (!(std::isfinite(x) && std::isfinite(y)) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return 0.0;
    const double fx = std::floor(x), fy = std::floor(y);
    double wx[4], wy[4];
    weights(x - fx, wx);
    weights(y - fy, wy);
    // The four samples run from floor - 1 to floor + 2. For x = 2.25 that is rows 1 to 4, with
    // fraction 0.25.
    const int64_t x0 = static_cast<int64_t>(fx) - 1, y0 = static_cast<int64_t>(fy) - 1;
    int32_t cy[4];
    // The column indices are mirrored once and reused for all four rows.
    for (int q = 0; q < 4; ++q) cy[q] = mirror(y0 + q, cols);
    double sum = 0.0;
    for (int p = 0; p < 4; ++p) {
        const double* row = coeffs + static_cast<std::ptrdiff_t>(mirror(x0 + p, rows)) * cols;
        const double along = wy[0] * row[cy[0]] + wy[1] * row[cy[1]] + wy[2] * row[cy[2]] + wy[3] * row[cy[3]];
        sum += wx[p] * along;
    }
    return sum;
}

std::vector<double> bspline_resample_affine(const double* coeffs, int32_t rows, int32_t cols, const double m[6]) {
    std::vector<double> out(static_cast<size_t>(rows) * cols);
#pragma omp parallel for schedule(static)
    // m[0..2] give the row position and m[3..5] the column position, so m = {0, 1, 0, 0, 0, 1}
    // samples each pixel in place.
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y)
            out[static_cast<size_t>(x) * cols + y] =
                bspline_value(coeffs, rows, cols, m[0] + m[1] * x + m[2] * y, m[3] + m[4] * x + m[5] * y);
    return out;
}

} // namespace vantrel_host
