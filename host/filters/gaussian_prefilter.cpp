// Separable Gaussian smoothing with half-sample reflection at the edges.
#include "filters/gaussian_prefilter.hpp"

#include "filters/vector_builds.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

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

// out[k] = w[0] * src[0][k] + w[1] * src[1][k] + ... for k < n, each sum
// taken from 0 in the order of r: independent outputs share the vectors,
// no output's sum is reordered.
VANTREL_HOST_VECTOR_BUILDS
void weighted_sums(const double* const* src, const double* w, int32_t taps, int32_t n, double* out) {
    using vec::at, vec::Vec;
    constexpr int32_t L = vec::kLanes;
    int32_t k0 = 0;
    for (; k0 + 4 * L <= n; k0 += 4 * L) {
        Vec a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (int32_t r = 0; r < taps; ++r) {
            const double wr = w[r];
            const double* s = src[r] + k0;
            a0 += wr * *at(s);
            a1 += wr * *at(s + L);
            a2 += wr * *at(s + 2 * L);
            a3 += wr * *at(s + 3 * L);
        }
        *at(out + k0) = a0;
        *at(out + k0 + L) = a1;
        *at(out + k0 + 2 * L) = a2;
        *at(out + k0 + 3 * L) = a3;
    }
    for (; k0 + L <= n; k0 += L) {
        Vec a = {};
        for (int32_t r = 0; r < taps; ++r) a += w[r] * *at(src[r] + k0);
        *at(out + k0) = a;
    }
    for (int32_t k = k0; k < n; ++k) {
        double sum = 0.0;
        for (int32_t r = 0; r < taps; ++r) sum += w[r] * src[r][k];
        out[k] = sum;
    }
}

// One thread's scratch: a row with its reflected margins, the rows smoothed
// along y that the current output row reads (row s in slot s % taps) and the
// tap pointers.
struct RowScratch {
    std::vector<double> padded, ring;
    std::vector<int32_t> held;
    std::vector<const double*> taps_along_y, taps_along_x;
    RowScratch(int32_t cols, int32_t taps)
        : padded(static_cast<std::size_t>(cols) + taps - 1), ring(static_cast<std::size_t>(taps) * cols),
          held(taps, -1), taps_along_y(taps), taps_along_x(taps) {}
};

// Image row `s` smoothed along y (within the row) into its ring slot, the
// row's pixels given by in_row(s).
template <class InRow>
const double* smoothed_row(InRow&& in_row, int32_t s, int32_t cols, const std::vector<double>& w,
                           RowScratch& scratch) {
    const int32_t taps = static_cast<int32_t>(w.size()), radius = taps / 2, slot = s % taps;
    double* dst = scratch.ring.data() + static_cast<std::ptrdiff_t>(slot) * cols;
    if (scratch.held[slot] == s) return dst;
    const double* in = in_row(s);
    double* pad = scratch.padded.data();
    for (int32_t j = -radius; j < 0; ++j) pad[j + radius] = in[reflect(j, cols)];
    std::copy(in, in + cols, pad + radius);
    for (int32_t j = cols; j < cols + radius; ++j) pad[j + radius] = in[reflect(j, cols)];
    for (int32_t r = 0; r < taps; ++r) scratch.taps_along_y[r] = pad + r;
    weighted_sums(scratch.taps_along_y.data(), w.data(), taps, cols, dst);
    scratch.held[slot] = s;
    return dst;
}

// Output rows x0 .. x1 - 1 into out_row(x), the image's rows from in_row.
template <class InRow, class OutRow>
void smooth_band(InRow&& in_row, OutRow&& out_row, int32_t rows, int32_t cols, const std::vector<double>& w,
                 int32_t x0, int32_t x1) {
    const int32_t taps = static_cast<int32_t>(w.size()), radius = taps / 2;
    RowScratch scratch(cols, taps);
    for (int32_t x = x0; x < x1; ++x) {
        for (int32_t r = 0; r < taps; ++r)
            scratch.taps_along_x[r] = smoothed_row(in_row, reflect(x + r - radius, rows), cols, w, scratch);
        weighted_sums(scratch.taps_along_x.data(), w.data(), taps, cols, out_row(x));
    }
}

// Copies of the rows outside x0 .. x1 - 1 that output rows x0 .. x1 - 1
// read (none when the band is empty).
std::map<int32_t, std::vector<double>> rows_of_neighbours(const double* image, int32_t rows, int32_t cols,
                                                          int32_t radius, int32_t x0, int32_t x1) {
    std::map<int32_t, std::vector<double>> kept;
    if (x0 >= x1) return kept;
    const int64_t first = static_cast<int64_t>(x0) - radius, end = static_cast<int64_t>(x1) + radius;
    for (int64_t k = first; k < end; ++k) {
        const int32_t s = reflect(k, rows);
        if ((s < x0 || s >= x1) && kept.count(s) == 0) {
            const double* in = image + static_cast<std::ptrdiff_t>(s) * cols;
            kept.emplace(s, std::vector<double>(in, in + cols));
        }
    }
    return kept;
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
    const std::vector<double> w = gaussian_kernel(sigma);
    if (w.empty() || size == 0) return std::vector<double>(image, image + size);
    // Along y (within each row), then along x (down each column). Each
    // thread takes a band of output rows, smooths along y only the rows its
    // band reads, each once, keeps the 2R + 1 that an output row reads in
    // cache, and sums them along x whole rows at a time.
    std::vector<double> out(size);
#pragma omp parallel
    {
        const int64_t threads = omp_get_num_threads(), thread = omp_get_thread_num();
        const auto x0 = static_cast<int32_t>(rows * thread / threads);
        const auto x1 = static_cast<int32_t>(rows * (thread + 1) / threads);
        if (x0 < x1)
            smooth_band([&](int32_t s) { return image + static_cast<std::ptrdiff_t>(s) * cols; },
                        [&](int32_t x) { return out.data() + static_cast<std::ptrdiff_t>(x) * cols; }, rows, cols, w,
                        x0, x1);
    }
    return out;
}

void gaussian_prefilter_in_place(double* image, int32_t rows, int32_t cols, double sigma) {
    const std::vector<double> w = gaussian_kernel(sigma);
    if (w.empty() || rows <= 0 || cols <= 0) return;
    const int32_t taps = static_cast<int32_t>(w.size()), radius = taps / 2;
    // As gaussian_prefilter, with the output row written over its input
    // row. Within a band that is safe: a row is smoothed along y into the
    // ring when it first enters an output row's reach, before its own
    // output row is written, and stays there while any later output row
    // reads it (the 2R + 1 rows one output reads take distinct slots).
    // The rows a band reads from its neighbours' bands, which they
    // overwrite, are copied before any band writes.
#pragma omp parallel
    {
        const int64_t threads = omp_get_num_threads(), thread = omp_get_thread_num();
        const auto x0 = static_cast<int32_t>(rows * thread / threads);
        const auto x1 = static_cast<int32_t>(rows * (thread + 1) / threads);
        const std::map<int32_t, std::vector<double>> kept = rows_of_neighbours(image, rows, cols, radius, x0, x1);
#pragma omp barrier
        smooth_band(
            [&](int32_t s) {
                if (const auto k = kept.find(s); k != kept.end()) return k->second.data();
                return static_cast<const double*>(image + static_cast<std::ptrdiff_t>(s) * cols);
            },
            [&](int32_t x) { return image + static_cast<std::ptrdiff_t>(x) * cols; }, rows, cols, w, x0, x1);
    }
}

void gaussian_prefilter_rows(const ImageRowReader& read_row, int32_t rows, int32_t cols, double sigma,
                             int32_t x0, int32_t x1, double* out) {
    if (x0 >= x1 || cols <= 0) return;
    const std::vector<double> w = gaussian_kernel(sigma);
    if (w.empty()) {
        for (int32_t x = x0; x < x1; ++x) read_row(x, out + static_cast<std::ptrdiff_t>(x - x0) * cols);
        return;
    }
    // The image rows the band reads, each read once, then the band's rows
    // shared among the threads as gaussian_prefilter shares the image's.
    const int32_t radius = static_cast<int32_t>(w.size()) / 2;
    std::map<int32_t, std::vector<double>> in;
    for (int64_t k = static_cast<int64_t>(x0) - radius; k < static_cast<int64_t>(x1) + radius; ++k) {
        const int32_t s = reflect(k, rows);
        if (in.count(s) == 0) {
            std::vector<double> row(static_cast<size_t>(cols));
            read_row(s, row.data());
            in.emplace(s, std::move(row));
        }
    }
#pragma omp parallel
    {
        const int64_t threads = omp_get_num_threads(), thread = omp_get_thread_num();
        const auto b0 = static_cast<int32_t>(x0 + (x1 - x0) * thread / threads);
        const auto b1 = static_cast<int32_t>(x0 + (x1 - x0) * (thread + 1) / threads);
        if (b0 < b1)
            smooth_band([&](int32_t s) { return in.at(s).data(); },
                        [&](int32_t x) { return out + static_cast<std::ptrdiff_t>(x - x0) * cols; }, rows, cols, w,
                        b0, b1);
    }
}

} // namespace vantrel_host
