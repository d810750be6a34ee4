// Analytic speckle patterns, affine motions and camera noise with exact truth.
#include "synthetic/synthetic.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace vantrel_host {
namespace {

// Spots are indexed into square bins of 16 px so value() looks only at the spots listed for its
// bin.
constexpr double bin_size = 16.0;
// Past 3.5 radii a spot adds at most exp(-12.25), about 5e-6 of its weight, so it is left out.
constexpr double reach = 3.5;  // spots count within reach * radius

// Uniform double in [0, 1) from the generator's bits (portable, unlike the
// standard distributions).
double uniform(std::mt19937_64& g) {
    // The top 53 bits scaled by 2^-53 fill a double's mantissa exactly, giving values in [0, 1)
    // that match on every platform.
    return static_cast<double>(g() >> 11) * (1.0 / 9007199254740992.0);
}

// Box-Muller with the cosine branch only; u1 is floored above zero so log never sees 0.
double gaussian(std::mt19937_64& g) {
    double u1 = uniform(g);
    const double u2 = uniform(g);
    if (u1 < 1e-300) u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

} // namespace

SpecklePattern::SpecklePattern(int32_t rows, int32_t cols, double pad, uint64_t seed, double spacing)
    : x0_(-pad), y0_(-pad) {
    // The pattern spans the image plus pad on each side, and the extra bin covers the far edge
    // left by ceil; a 512 image with pad 128 gets 768 x 768 / 4.5^2 = 29127 spots.
    const double ex = rows + 2 * pad, ey = cols + 2 * pad;
    bins_x_ = static_cast<int>(std::ceil(ex / bin_size)) + 1;
    bins_y_ = static_cast<int>(std::ceil(ey / bin_size)) + 1;
    bins_.resize(static_cast<size_t>(bins_x_) * bins_y_);
    std::mt19937_64 g(seed);
    const auto count = static_cast<size_t>(ex * ey / (spacing * spacing));
    spots_.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        // The four draws run in written order, since a braced list is evaluated left to right, so
        // a seed always yields the same spots.
        SpeckleSpot s{x0_ + uniform(g) * ex, y0_ + uniform(g) * ey, 2.0 + 1.5 * uniform(g), 0.6 + 0.8 * uniform(g)};
        spots_.push_back(s);
        const double r = reach * s.radius;
        // Each spot is listed in every bin its reach square overlaps, clamped to the grid, so a
        // position's bin lists every spot that can reach it.
        const int bx0 = std::max(0, static_cast<int>((s.x - r - x0_) / bin_size));
        const int bx1 = std::min(bins_x_ - 1, static_cast<int>((s.x + r - x0_) / bin_size));
        const int by0 = std::max(0, static_cast<int>((s.y - r - y0_) / bin_size));
        const int by1 = std::min(bins_y_ - 1, static_cast<int>((s.y + r - y0_) / bin_size));
        for (int bx = bx0; bx <= bx1; ++bx)
            for (int by = by0; by <= by1; ++by)
                bins_[static_cast<size_t>(bx) * bins_y_ + by].push_back(static_cast<uint32_t>(k));
    }
}

double SpecklePattern::value(double x, double y) const {
    const int bx = static_cast<int>(std::floor((x - x0_) / bin_size));
    const int by = static_cast<int>(std::floor((y - y0_) / bin_size));
    double sum = 0.0;
    if (bx >= 0 && by >= 0 && bx < bins_x_ && by < bins_y_)
        for (uint32_t k : bins_[static_cast<size_t>(bx) * bins_y_ + by]) {
            const SpeckleSpot& s = spots_[k];
            const double dx = x - s.x, dy = y - s.y;
            sum += s.weight * std::exp(-(dx * dx + dy * dy) / (s.radius * s.radius));
        }
    // Positions outside the padded area have no spots and give 20; the saturating map keeps the
    // grey below 220, and a sum of 1 gives 146.4.
    return 20.0 + 200.0 * (1.0 - std::exp(-sum));
}

void AffineMotion::displacement(double X, double Y, double& ux, double& uy) const {
    const double a = X - cx, b = Y - cy;
    ux = tx + dux_dx * a + dux_dy * b;
    uy = ty + duy_dx * a + duy_dy * b;
}

void AffineMotion::inverse(double x, double y, double& X, double& Y) const {
    // x - c - t = (I + G)(X - c)
    const double m00 = 1.0 + dux_dx, m01 = dux_dy, m10 = duy_dx, m11 = 1.0 + duy_dy;
    // Solves the 2x2 system by Cramer's rule; a pure rotation has det 1.
    const double det = m00 * m11 - m01 * m10;
    const double p = x - cx - tx, q = y - cy - ty;
    X = cx + (m11 * p - m01 * q) / det;
    Y = cy + (m00 * q - m10 * p) / det;
}

Image render_texture(const Texture& texture, int32_t rows, int32_t cols, const AffineMotion& motion) {
    Image im;
    im.rows = rows;
    im.cols = cols;
    im.bit_depth = 8;
    im.pixels.resize(static_cast<size_t>(rows) * cols);
#pragma omp parallel for schedule(static)
    // Each pixel is written once, by the thread of its row.
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y) {
            double X, Y;
            motion.inverse(x, y, X, Y);
            im.at(x, y) = texture(X, Y);
        }
    return im;
}

Image render_speckle(const SpecklePattern& pattern, int32_t rows, int32_t cols, const AffineMotion& motion) {
    return render_texture([&pattern](double x, double y) { return pattern.value(x, y); }, rows, cols, motion);
}

void add_camera_noise(Image& image, uint64_t seed, double read_sigma, double shot_factor) {
    std::mt19937_64 g(seed);
    for (double& v : image.pixels) {
        // The shot term treats negative values as 0; one generator walks the pixels in order, so
        // the noise is fixed by the seed and the image size.
        const double sigma = std::sqrt(read_sigma * read_sigma + std::max(v, 0.0) * shot_factor);
        double n = std::nearbyint(v + sigma * gaussian(g));
        v = n < 0.0 ? 0.0 : (n > 255.0 ? 255.0 : n);
    }
}

} // namespace vantrel_host
