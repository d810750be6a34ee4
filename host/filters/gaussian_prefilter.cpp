// Separable Gaussian smoothing with half-sample reflection at the edges.
#include "filters/gaussian_prefilter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vantrel_host {
namespace {

// Index of sample k of a line of n samples reflected about its ends
// (half-sample symmetry, period 2n), for any k.
int32_t reflect(int64_t k, int32_t n) {
    const int64_t period = 2 * static_cast<int64_t>(n);
    int64_t m = k % period;
    if (m < 0) m += period;
    return static_cast<int32_t>(m < n ? m : period - 1 - m);
}

// out[k] = sum over r of w[r] * in[reflect(k + r - R)], for one line.
void convolve_line(const double* in, std::ptrdiff_t in_stride, double* out,
                   std::ptrdiff_t out_stride, int32_t n, const std::vector<double>& w) {
    const int32_t radius = static_cast<int32_t>(w.size() / 2);
    for (int32_t k = 0; k < n; ++k) {
        double sum = 0.0;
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

} // namespace

std::vector<double> gaussian_kernel(double sigma) {
    if (!(sigma > 0.0)) return {};
    const int32_t radius = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(4.0 * sigma)));
    std::vector<double> w(2 * radius + 1);
    double total = 0.0;
    for (int32_t r = -radius; r <= radius; ++r) {
        w[r + radius] = std::exp(-0.5 * (r / sigma) * (r / sigma));
        total += w[r + radius];
    }
    for (double& v : w) v /= total;
    return w;
}

std::vector<double> gaussian_prefilter(const double* image, int32_t rows, int32_t cols,
                                       double sigma) {
    const std::size_t size = rows > 0 && cols > 0 ? static_cast<std::size_t>(rows) * cols : 0;
    std::vector<double> out(image, image + size);
    const std::vector<double> w = gaussian_kernel(sigma);
    if (w.empty() || size == 0) return out;
    std::vector<double> along_y(size);
    // Along y (within each row), then along x (down each column).
#pragma omp parallel for schedule(static)
    for (int32_t x = 0; x < rows; ++x) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(x) * cols;
        convolve_line(image + row, 1, along_y.data() + row, 1, cols, w);
    }
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < cols; ++y)
        convolve_line(along_y.data() + y, cols, out.data() + y, cols, rows, w);
    return out;
}

} // namespace vantrel_host
