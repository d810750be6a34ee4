// The host's frame preparation as first written, transcribed plainly.
//
// The Gaussian pre-filter and the interpolating cubic B-spline table line by
// line and on one thread: the yardstick that the fast versions must match
// bit for bit (tests) and beat (benchmark); compile it with the host's
// exact-arithmetic flags.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plain {

// ---- Gaussian pre-filter -----------------------------------------------------

inline int32_t reflect(int64_t k, int32_t n) {
    // Maps any index, including negative ones and ones past the end, onto 0..n-1 by mirroring with
    // the edge sample repeated, over a period of 2n. For n = 4: k = -1 gives m = 7 and then 0; k =
    // -2 gives 1; k = 4 gives 3.
    const int64_t period = 2 * static_cast<int64_t>(n);
    int64_t m = k % period;
    if (m < 0) m += period;
    return static_cast<int32_t>(m < n ? m : period - 1 - m);
}

inline void convolve_line(const double* in, std::ptrdiff_t in_stride, double* out, std::ptrdiff_t out_stride,
                          int32_t n, const std::vector<double>& w) {
    const int32_t radius = static_cast<int32_t>(w.size() / 2);
    for (int32_t k = 0; k < n; ++k) {
        double sum = 0.0;
        // The window lies wholly inside the line here, so reflect is skipped. Both branches add
        // the taps in the same order, r = 0 upward, so the sums come out the same.
        if (k >= radius && k + radius < n) {
            const double* base = in + static_cast<std::ptrdiff_t>(k - radius) * in_stride;
            for (std::size_t r = 0; r < w.size(); ++r) sum += w[r] * base[r * in_stride];
        } else {
            for (std::size_t r = 0; r < w.size(); ++r)
                sum += w[r] * in[reflect(k + static_cast<int64_t>(r) - radius, n) * in_stride];
        }
        out[k * out_stride] = sum;
    }
}

inline std::vector<double> gaussian_kernel(double sigma) {
    // A sigma that is zero, negative or NaN gives an empty kernel, which gaussian_prefilter treats
    // as filtering off.
    if (!(sigma > 0.0)) return {};
    // The kernel reaches ceil(4 sigma) pixels each way, and at least 1; sigma = 0.5 gives radius 2
    // and five taps.
    const int32_t radius = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(4.0 * sigma)));
    std::vector<double> w(2 * radius + 1);
    double total = 0.0;
    for (int32_t r = -radius; r <= radius; ++r) {
        w[r + radius] = std::exp(-0.5 * (r / sigma) * (r / sigma));
        total += w[r + radius];
    }
    // Normalising makes the weights sum to 1, so a flat image passes through unchanged.
    for (double& v : w) v /= total;
    return w;
}

inline std::vector<double> gaussian_prefilter(const double* image, int32_t rows, int32_t cols, double sigma) {
    // A non-positive dimension gives size 0. out starts as a copy, so the early return hands back
    // the image unchanged.
    const std::size_t size = rows > 0 && cols > 0 ? static_cast<std::size_t>(rows) * cols : 0;
    std::vector<double> out(image, image + size);
    const std::vector<double> w = gaussian_kernel(sigma);
    if (w.empty() || size == 0) return out;
    std::vector<double> along_y(size);
    for (int32_t x = 0; x < rows; ++x) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(x) * cols;
        // Separable filter: every row is convolved along y into along_y first, then every column
        // of that is convolved along x into out.
        convolve_line(image + row, 1, along_y.data() + row, 1, cols, w);
    }
    for (int32_t y = 0; y < cols; ++y) convolve_line(along_y.data() + y, cols, out.data() + y, cols, rows, w);
    return out;
}

// ---- B-spline coefficients and table -----------------------------------------

inline double causal_start(const double* s, std::ptrdiff_t stride, int32_t n) {
    const double z = std::sqrt(3.0) - 2.0;
    // z is the pole of the cubic B-spline, about -0.268. For long lines the sum is cut at 40
    // terms, since |z|^40 is far below double precision.
    if (n > 40) {
        double sum = 0.0, zk = 1.0;
        for (int32_t k = 0; k < 40; ++k) {
            sum += zk * s[k * stride];
            zk *= z;
        }
        return sum;
    }
    // Otherwise the mirrored line is summed over one full period 2n-2, divided by 1 - z^period.
    // For n = 3 the period is 4 and m runs 0, 1, 2, 1.
    const int32_t period = 2 * n - 2;
    double sum = 0.0, zk = 1.0;
    for (int32_t k = 0; k < period; ++k) {
        const int32_t m = k < n ? k : period - k;
        sum += zk * s[m * stride];
        zk *= z;
    }
    return sum / (1.0 - zk);
}

inline void prefilter_line(double* s, std::ptrdiff_t stride, int32_t n) {
    if (n < 2) return;
    const double z = std::sqrt(3.0) - 2.0;
    // The gain of 6 is applied first, then a causal pass forward and an anticausal pass backward.
    for (int32_t k = 0; k < n; ++k) s[k * stride] *= 6.0;
    s[0] = causal_start(s, stride, n);
    for (int32_t k = 1; k < n; ++k) s[k * stride] += z * s[(k - 1) * stride];
    const double last = s[(n - 1) * stride], before = s[(n - 2) * stride];
    // Starting value of the anticausal pass for a mirror-symmetric boundary.
    s[(n - 1) * stride] = (z / (z * z - 1.0)) * (last + z * before);
    for (int32_t k = n - 2; k >= 0; --k) s[k * stride] = z * (s[(k + 1) * stride] - s[k * stride]);
}

// Row j holds the weights that turn four consecutive coefficients c[-1..2] into the coefficient of
// t^j of the cubic between c[0] and c[1]. Row 0 is the value at t = 0.
constexpr double kBasis[4][4] = {
    {1.0 / 6.0, 4.0 / 6.0, 1.0 / 6.0, 0.0},
    {-3.0 / 6.0, 0.0, 3.0 / 6.0, 0.0},
    {3.0 / 6.0, -6.0 / 6.0, 3.0 / 6.0, 0.0},
    {-1.0 / 6.0, 3.0 / 6.0, -3.0 / 6.0, 1.0 / 6.0},
};

inline std::vector<double> bspline_coefficients(const double* image, int32_t rows, int32_t cols) {
    if (rows <= 0 || cols <= 0) return {};
    std::vector<double> c(image, image + static_cast<std::size_t>(rows) * cols);
    double* data = c.data();
    // Columns are filtered first (stride cols, length rows), then rows; this order sets the exact
    // rounding.
    for (int32_t y = 0; y < cols; ++y) prefilter_line(data + y, cols, rows);
    for (int32_t x = 0; x < rows; ++x) prefilter_line(data + static_cast<std::ptrdiff_t>(x) * cols, 1, cols);
    return c;
}

inline void bspline_coefficient_table(double* table, const double* image, int32_t rows, int32_t cols) {
    if (rows <= 0 || cols <= 0) return;
    const std::vector<double> c = bspline_coefficients(image, rows, cols);
    for (int32_t x = 0; x < rows; ++x) {
        for (int32_t y = 0; y < cols; ++y) {
            // Each pixel owns 16 consecutive doubles, with pixels in row-major order.
            double* entry = table + 16 * (static_cast<std::ptrdiff_t>(x) * cols + y);
            // Pixels within two of the top or left edge, or three of the bottom or right edge, get
            // all-zero entries. An image under 5 pixels in either direction therefore has an
            // all-zero table.
            if (x < 2 || x > rows - 3 || y < 2 || y > cols - 3) {
                for (int r = 0; r < 16; ++r) entry[r] = 0.0;
                continue;
            }
            // along_t[p][j] is the power-j coefficient along y for coefficient row x-1+p.
            double along_t[4][4];
            for (int p = 0; p < 4; ++p) {
                const double* row = c.data() + static_cast<std::ptrdiff_t>(x - 1 + p) * cols + (y - 1);
                for (int j = 0; j < 4; ++j)
                    along_t[p][j] = kBasis[j][0] * row[0] + kBasis[j][1] * row[1] + kBasis[j][2] * row[2] +
                                    kBasis[j][3] * row[3];
            }
            // entry[i + 4j] is the coefficient of power i along x times power j along y.
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    entry[i + 4 * j] = kBasis[i][0] * along_t[0][j] + kBasis[i][1] * along_t[1][j] +
                                       kBasis[i][2] * along_t[2][j] + kBasis[i][3] * along_t[3][j];
        }
    }
}

} // namespace plain
