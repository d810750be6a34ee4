// Interpolating cubic B-spline: recursive prefilter and per-cell power-basis
// coefficients.
#include "filters/bspline_table.hpp"

#include <cmath>
#include <cstddef>

namespace vantrel_host {
namespace {

const double kPole = std::sqrt(3.0) - 2.0;
constexpr double kGain = 6.0; // (1 - z)(1 - 1/z) for the cubic pole
constexpr int32_t kExactStartLimit = 40; // z^40 < 1e-22: beyond, the tail is below rounding

// Causal start of one line under whole-sample mirroring: the sum of z^k over
// the mirrored, periodic line (period 2N - 2), folded into one period.
double causal_start(const double* s, std::ptrdiff_t stride, int32_t n) {
    const double z = kPole;
    if (n > kExactStartLimit) {
        double sum = 0.0, zk = 1.0;
        for (int32_t k = 0; k < kExactStartLimit; ++k) {
            sum += zk * s[k * stride];
            zk *= z;
        }
        return sum;
    }
    // Terms k = 0 .. 2N - 3 of the periodic extension, divided by 1 - z^(2N-2).
    const int32_t period = 2 * n - 2;
    double sum = 0.0, zk = 1.0;
    for (int32_t k = 0; k < period; ++k) {
        const int32_t m = k < n ? k : period - k;
        sum += zk * s[m * stride];
        zk *= z;
    }
    return sum / (1.0 - zk);
}

// In-place prefilter of one line of n samples spaced `stride` apart.
void prefilter_line(double* s, std::ptrdiff_t stride, int32_t n) {
    if (n < 2) return;
    const double z = kPole;
    for (int32_t k = 0; k < n; ++k) s[k * stride] *= kGain;
    s[0] = causal_start(s, stride, n);
    for (int32_t k = 1; k < n; ++k) s[k * stride] += z * s[(k - 1) * stride];
    // Anticausal start for the mirrored line, then the backward recursion.
    const double last = s[(n - 1) * stride], before = s[(n - 2) * stride];
    s[(n - 1) * stride] = (z / (z * z - 1.0)) * (last + z * before);
    for (int32_t k = n - 2; k >= 0; --k)
        s[k * stride] = z * (s[(k + 1) * stride] - s[k * stride]);
}

// Power-basis coefficients of the four cubic B-spline pieces on [0, 1):
// kBasis[i][p] is the coefficient of s^i in the piece that weights the
// B-spline coefficient at offset p - 1 from the cell origin.
constexpr double kBasis[4][4] = {
    {1.0 / 6.0, 4.0 / 6.0, 1.0 / 6.0, 0.0},
    {-3.0 / 6.0, 0.0, 3.0 / 6.0, 0.0},
    {3.0 / 6.0, -6.0 / 6.0, 3.0 / 6.0, 0.0},
    {-1.0 / 6.0, 3.0 / 6.0, -3.0 / 6.0, 1.0 / 6.0},
};

bool in_border_band(int32_t x, int32_t y, int32_t rows, int32_t cols) {
    return x < 2 || x > rows - 3 || y < 2 || y > cols - 3;
}

} // namespace

std::vector<double> bspline_coefficients(const double* image, int32_t rows, int32_t cols) {
    if (rows <= 0 || cols <= 0) return {};
    std::vector<double> c(image, image + static_cast<std::size_t>(rows) * cols);
    double* data = c.data();
    // Along x: one line per column; along y: one line per row.
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < cols; ++y) prefilter_line(data + y, cols, rows);
#pragma omp parallel for schedule(static)
    for (int32_t x = 0; x < rows; ++x)
        prefilter_line(data + static_cast<std::ptrdiff_t>(x) * cols, 1, cols);
    return c;
}

void bspline_coefficient_table(double* table, const double* image, int32_t rows, int32_t cols) {
    if (rows <= 0 || cols <= 0) return;
    const std::vector<double> c = bspline_coefficients(image, rows, cols);
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t x = 0; x < rows; ++x) {
        for (int32_t y = 0; y < cols; ++y) {
            double* entry = table + 16 * (static_cast<std::ptrdiff_t>(x) * cols + y);
            if (in_border_band(x, y, rows, cols)) {
                for (int r = 0; r < 16; ++r) entry[r] = 0.0;
                continue;
            }
            // Along y first: row p of the neighbourhood in the t power basis.
            double along_t[4][4]; // [p][j]
            for (int p = 0; p < 4; ++p) {
                const double* row = c.data() + static_cast<std::ptrdiff_t>(x - 1 + p) * cols + (y - 1);
                for (int j = 0; j < 4; ++j)
                    along_t[p][j] = kBasis[j][0] * row[0] + kBasis[j][1] * row[1] +
                                    kBasis[j][2] * row[2] + kBasis[j][3] * row[3];
            }
            // Then along x.
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    entry[i + 4 * j] = kBasis[i][0] * along_t[0][j] + kBasis[i][1] * along_t[1][j] +
                                       kBasis[i][2] * along_t[2][j] + kBasis[i][3] * along_t[3][j];
        }
    }
}

} // namespace vantrel_host
