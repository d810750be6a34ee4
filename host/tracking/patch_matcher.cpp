// FFT normalised cross-correlation of reference patches over a wide range.
#include "tracking/patch_matcher.hpp"

#include "filters/bspline_sampling.hpp"
#include "filters/bspline_table.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <mutex>

namespace vantrel_host {
namespace {

// FFTW's planner is not thread-safe: every plan is made and destroyed under
// this lock (executing a plan is safe from any thread).
std::mutex& planner_lock() {
    static std::mutex m;
    return m;
}

// Smallest size >= n whose prime factors are 2, 3 and 5 (fast transforms).
int32_t fast_size(int32_t n) {
    for (int32_t m = std::max(n, 1);; ++m) {
        int32_t r = m;
        for (int32_t p : {2, 3, 5})
            while (r % p == 0) r /= p;
        if (r == 1) return m;
    }
}

// Rows from the patch centre that a pose reads in the spline: the patch
// reaches sqrt(2) half / scale, the spline two more.
double pose_reach(int half, double scale) { return std::ceil(std::sqrt(2.0) * half / std::fabs(scale)) + 2.0; }

// The same for the sweep's smallest scale, 1 / 1.1.
int64_t turned_reach(int half) { return static_cast<int64_t>(pose_reach(half, 1.0 / 1.1)); }

struct Buffer {
    double* real = nullptr;
    fftw_complex* spectrum = nullptr;
    Buffer(size_t nreal, size_t ncomplex)
        : real(static_cast<double*>(fftw_malloc(sizeof(double) * nreal))),
          spectrum(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * ncomplex))) {}
    ~Buffer() {
        fftw_free(real);
        fftw_free(spectrum);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

} // namespace

void PatchPose::gradient(double g[4]) const {
    // The patch offset q in the deformed image is M a for a reference offset
    // a, M = scale * rotation(angle): the gradient is M - I.
    const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    g[0] = c - 1.0;  // dux_dx
    g[1] = s;        // duy_dx
    g[2] = -s;       // dux_dy
    g[3] = c - 1.0;  // duy_dy
}

struct PatchMatcher::Plans {
    std::mutex mutex;
    std::map<std::pair<int32_t, int32_t>, std::pair<fftw_plan, fftw_plan>> by_size;  // forward, backward

    // The forward (r2c) and backward (c2r) plans for n1 x n2, made once.
    std::pair<fftw_plan, fftw_plan> get(int32_t n1, int32_t n2) {
        const std::lock_guard<std::mutex> hold(mutex);
        auto it = by_size.find({n1, n2});
        if (it != by_size.end()) return it->second;
        const size_t nc = static_cast<size_t>(n1) * (n2 / 2 + 1);
        Buffer probe(static_cast<size_t>(n1) * n2, nc);
        const std::lock_guard<std::mutex> planner(planner_lock());
        fftw_plan f = fftw_plan_dft_r2c_2d(n1, n2, probe.real, probe.spectrum, FFTW_ESTIMATE);
        fftw_plan b = fftw_plan_dft_c2r_2d(n1, n2, probe.spectrum, probe.real, FFTW_ESTIMATE);
        return by_size[{n1, n2}] = {f, b};
    }

    ~Plans() {
        const std::lock_guard<std::mutex> planner(planner_lock());
        for (auto& [size, p] : by_size) {
            fftw_destroy_plan(p.first);
            fftw_destroy_plan(p.second);
        }
    }
};

PatchMatcher::PatchMatcher(SmoothedImage& reference, int half, int range)
    : half_(half), range_(range), reference_(&reference),
      columns_(reference.view().pixels, reference.rows(), reference.cols(),
               [&reference](int32_t lo, int32_t hi) { reference.require(lo, hi); }),
      plans_(std::make_unique<Plans>()) {}

PatchMatcher::~PatchMatcher() = default;

int PatchMatcher::half_for(int subset_size) { return std::max(16, subset_size / 2 + 6); }

int PatchMatcher::range_for(int32_t rows, int32_t cols) { return std::clamp(std::min(rows, cols) / 4, 16, 256); }

int64_t PatchMatcher::bytes_kept(int32_t rows, int32_t cols) {
    const int64_t every = ColumnCoefficients::kColumnCheckpoint;
    return (2 * ((int64_t{rows} + every - 1) / every) + 2) * cols * int64_t{sizeof(double)};
}

int64_t PatchMatcher::bytes_per_match(int half, int range, int32_t cols) {
    const int64_t side = 2 * (int64_t{half} + range) + 1, n = fast_size(static_cast<int32_t>(side));
    const int64_t buffers = 2 * (n * n + 2 * n * (n / 2 + 1));      // region and patch, real and spectrum
    const int64_t sums = 2 * (side + 1) * (side + 1) + side * side;  // window sums and norms
    const int64_t patch = (2 * int64_t{half} + 1) * (2 * half + 1);
    const int64_t band = (2 * turned_reach(half) + 1) * int64_t{cols};
    return int64_t{sizeof(double)} * (buffers + sums + patch + band);
}

int32_t PatchMatcher::margin() const {
    // A turned and enlarged patch reaches sqrt(2) * 1.1 half-widths; two
    // more pixels keep the spline away from its mirrored edge.
    return static_cast<int32_t>(std::ceil(1.56 * half_)) + 2;
}

std::vector<PatchPose> PatchMatcher::pose_sweep(const PatchPose& around) {
    std::vector<PatchPose> poses;
    const double degree = 3.14159265358979323846 / 180.0;
    for (int a = -45; a <= 45; a += 5)
        for (double s : {1.0 / 1.1, 1.0, 1.1}) poses.push_back({a * degree, s});
    std::stable_sort(poses.begin(), poses.end(), [&](const PatchPose& p, const PatchPose& q) {
        const double dp = std::fabs(p.angle - around.angle) + std::fabs(std::log(p.scale / around.scale));
        const double dq = std::fabs(q.angle - around.angle) + std::fabs(std::log(q.scale / around.scale));
        return dp < dq;
    });
    return poses;
}

std::pair<int32_t, int32_t> PatchMatcher::band_rows(int32_t x, const std::vector<PatchPose>& poses) const {
    bool turned = false;
    double reach = 0.0;  // NaN (a NaN scale): the whole image
    for (const PatchPose& pose : poses) {
        if (pose.angle == 0.0 && pose.scale == 1.0) continue;
        turned = true;
        const double need = pose_reach(half_, pose.scale);
        if (!(need <= reach)) reach = need;
    }
    if (!turned) return {0, 0};
    const int32_t rows = reference_->rows();
    return {reach < x ? static_cast<int32_t>(x - reach) : 0,
            reach < rows - 1 - x ? static_cast<int32_t>(x + reach + 1) : rows};
}

void PatchMatcher::require(SmoothedImage& deformed, const std::vector<int32_t>& xs,
                           const std::vector<PatchPose>& poses) const {
    std::vector<std::pair<int64_t, int64_t>> in_reference, in_deformed;
    for (int32_t x : xs) {
        in_reference.emplace_back(int64_t{x} - half_, int64_t{x} + half_ + 1);
        if (const auto [lo, hi] = band_rows(x, poses); lo < hi) in_reference.push_back(columns_.rows_read(lo, hi));
        in_deformed.emplace_back(int64_t{x} - half_ - range_, int64_t{x} + half_ + range_ + 1);
    }
    reference_->require(in_reference);
    deformed.require(in_deformed);
}

PatchMatch PatchMatcher::match(const ImageView& deformed, int32_t x, int32_t y, const std::vector<PatchPose>& poses) const {
    PatchMatch best;
    const int32_t t = 2 * half_ + 1;
    const int32_t rows = deformed.rows, cols = deformed.cols;
    // The searched region of the deformed image, clipped to it.
    const int32_t qx0 = std::max(0, x - half_ - range_), qy0 = std::max(0, y - half_ - range_);
    const int32_t qx1 = std::min(rows, x + half_ + range_ + 1), qy1 = std::min(cols, y + half_ + range_ + 1);
    const int32_t hq = qx1 - qx0, wq = qy1 - qy0;
    if (hq < t || wq < t || poses.empty()) return best;
    const int32_t n1 = fast_size(hq), n2 = fast_size(wq);
    const auto [forward, backward] = plans_->get(n1, n2);
    const size_t nreal = static_cast<size_t>(n1) * n2, ncomplex = static_cast<size_t>(n1) * (n2 / 2 + 1);

    // The region's spectrum, and its sums over every patch-sized window
    // (integral images) for the local deviation norms.
    Buffer region(nreal, ncomplex), patch(nreal, ncomplex);
    std::fill(region.real, region.real + nreal, 0.0);
    std::vector<double> s1(static_cast<size_t>(hq + 1) * (wq + 1), 0.0), s2(s1.size(), 0.0);
    for (int32_t i = 0; i < hq; ++i)
        for (int32_t j = 0; j < wq; ++j) {
            const double v = deformed.at(qx0 + i, qy0 + j);
            region.real[static_cast<size_t>(i) * n2 + j] = v;
            const size_t k = static_cast<size_t>(i + 1) * (wq + 1) + (j + 1);
            s1[k] = v + s1[k - 1] + s1[k - (wq + 1)] - s1[k - (wq + 1) - 1];
            s2[k] = v * v + s2[k - 1] + s2[k - (wq + 1)] - s2[k - (wq + 1) - 1];
        }
    fftw_execute_dft_r2c(forward, region.real, region.spectrum);
    const double n = static_cast<double>(t) * t;
    const int32_t px = hq - t + 1, py = wq - t + 1;  // valid placements
    std::vector<double> local_norm(static_cast<size_t>(px) * py);
    for (int32_t i = 0; i < px; ++i)
        for (int32_t j = 0; j < py; ++j) {
            auto box = [&](const std::vector<double>& s) {
                const size_t w = wq + 1;
                return s[(i + t) * w + (j + t)] - s[i * w + (j + t)] - s[(i + t) * w + j] + s[i * w + j];
            };
            // A flat window (deviation energy at rounding level) matches nothing.
            const double a = box(s1), b = box(s2), energy = b - a * a / n;
            local_norm[static_cast<size_t>(i) * py + j] = energy > 1e-10 * b ? std::sqrt(energy) : 0.0;
        }

    // The reference's coefficients on the rows the turned poses read: a
    // pose reaches sqrt(2) half / scale rows from x, the spline two more
    // (mirrored rows, near an edge, lie closer to x than that). The band's
    // own mirroring never comes into play, as its edges are the image's or
    // lie beyond every row read: the values are those of the whole image's
    // coefficients.
    const ImageView reference = reference_->view();
    std::vector<double> band;
    const auto [lo, hi] = band_rows(x, poses);
    if (lo < hi) {
        band.resize(static_cast<size_t>(hi - lo) * reference.cols);
        columns_.coefficients(lo, hi, band.data());
    }
    std::vector<double> tpl(static_cast<size_t>(t) * t);
    for (const PatchPose& pose : poses) {
        // The patch in this pose: reference values at X + M^-1 q.
        const double c = std::cos(pose.angle) / pose.scale, s = std::sin(pose.angle) / pose.scale;
        double mean = 0.0;
        for (int32_t i = 0; i < t; ++i)
            for (int32_t j = 0; j < t; ++j) {
                const double qx = i - half_, qy = j - half_;
                // M^-1 = rotation(-angle) / scale.
                const double ax = c * qx + s * qy, ay = -s * qx + c * qy;
                const double v = pose.angle == 0.0 && pose.scale == 1.0
                                     ? reference.at(x + i - half_, y + j - half_)
                                     : bspline_value(band.data(), hi - lo, reference.cols, (x + ax) - lo, y + ay);
                tpl[static_cast<size_t>(i) * t + j] = v;
                mean += v;
            }
        mean /= n;
        double norm = 0.0;
        std::fill(patch.real, patch.real + nreal, 0.0);
        for (int32_t i = 0; i < t; ++i)
            for (int32_t j = 0; j < t; ++j) {
                const double d = tpl[static_cast<size_t>(i) * t + j] - mean;
                patch.real[static_cast<size_t>(i) * n2 + j] = d;
                norm += d * d;
            }
        norm = std::sqrt(norm);
        if (!(norm > 1e-9)) continue;
        fftw_execute_dft_r2c(forward, patch.real, patch.spectrum);
        // Cross-correlation: region spectrum times the patch's conjugate.
        for (size_t k = 0; k < ncomplex; ++k) {
            const std::complex<double> a(region.spectrum[k][0], region.spectrum[k][1]);
            const std::complex<double> b(patch.spectrum[k][0], -patch.spectrum[k][1]);
            const std::complex<double> p = a * b;
            patch.spectrum[k][0] = p.real();
            patch.spectrum[k][1] = p.imag();
        }
        fftw_execute_dft_c2r(backward, patch.spectrum, patch.real);
        const double unscale = 1.0 / static_cast<double>(nreal);
        for (int32_t i = 0; i < px; ++i)
            for (int32_t j = 0; j < py; ++j) {
                const double ln = local_norm[static_cast<size_t>(i) * py + j];
                if (ln == 0.0) continue;
                const double ncc = patch.real[static_cast<size_t>(i) * n2 + j] * unscale / (norm * ln);
                if (ncc > best.ncc) {
                    best.ncc = ncc;
                    best.ux = (qx0 + i + half_) - x;
                    best.uy = (qy0 + j + half_) - y;
                    best.pose = pose;
                }
            }
    }
    return best;
}

} // namespace vantrel_host
