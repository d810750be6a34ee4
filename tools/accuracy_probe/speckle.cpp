/*
 * Builds a random speckle pattern of Gaussian spots and renders it without interpolation: each
 * spot's light is integrated over every pixel it reaches with erf, so a moved copy or the exact
 * gradient comes from the same sum. make_speckle draws the spots and fixes offset and scale from
 * the unmoved image. render_speckle and speckle_gradients reuse that mapping, so they expect a
 * pattern made by make_speckle. camera_noise does not depend on the pattern, and its output is
 * fixed by its seed.
 */
#include "speckle.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The top 53 bits of a 64-bit draw times 2^-53 give a double in [0, 1), every value a multiple of
// 2^-53.
double uniform(std::mt19937_64& rng) { return (rng() >> 11) * 0x1.0p-53; }

// Integral of exp(-(u - c)^2 / (2 r^2)) over the pixel [k - 1/2, k + 1/2].
double pixel_integral(double k, double c, double r) {
    // With a = r*sqrt(2), the antiderivative of the Gaussian is r*sqrt(pi/2)*erf((u - c)/a), so
    // the pixel integral is its difference between the two pixel edges.
    const double a = r * std::sqrt(2.0);
    return r * std::sqrt(kPi / 2.0) * (std::erf((k + 0.5 - c) / a) - std::erf((k - 0.5 - c) / a));
}

// Its derivative with respect to k.
double pixel_integral_slope(double k, double c, double r) {
    // The derivative of an integral over [k - 1/2, k + 1/2] is the integrand at the upper edge
    // minus the integrand at the lower edge, with no erf needed.
    const double up = (k + 0.5 - c) / r, down = (k - 0.5 - c) / r;
    return std::exp(-0.5 * up * up) - std::exp(-0.5 * down * down);
}

// Sums every spot moved by (ux, uy) in unscaled units: which 0 gives values, 1 the derivative
// along x (rows), 2 along y (columns). A spot is separable, so a row factor fx and a column factor
// fy are computed once per spot and multiplied over its box.
std::vector<double> sum_spots(const SpecklePattern& p, double ux, double uy, int which) {
    std::vector<double> img(static_cast<size_t>(p.rows) * p.cols, 0.0);
    std::vector<double> fx, fy;
    for (const SpeckleSpot& s : p.spots) {
        const double cx = s.x + ux, cy = s.y + uy;
        // Beyond 5 radii the Gaussian is below exp(-12.5), so the box stops there; for r = 1.6,
        // reach = ceil(8) + 1 = 9 pixels.
        const int32_t reach = static_cast<int32_t>(std::ceil(5.0 * s.radius)) + 1;
        const int32_t x0 = std::max(0, static_cast<int32_t>(cx) - reach);
        const int32_t x1 = std::min(p.rows - 1, static_cast<int32_t>(cx) + reach);
        const int32_t y0 = std::max(0, static_cast<int32_t>(cy) - reach);
        const int32_t y1 = std::min(p.cols - 1, static_cast<int32_t>(cy) + reach);
        // A spot in the padding whose box lies wholly outside the image adds nothing.
        if (x0 > x1 || y0 > y1) continue;
        fx.assign(x1 - x0 + 1, 0.0);
        fy.assign(y1 - y0 + 1, 0.0);
        for (int32_t x = x0; x <= x1; ++x)
            fx[x - x0] = which == 1 ? pixel_integral_slope(x, cx, s.radius) : pixel_integral(x, cx, s.radius);
        for (int32_t y = y0; y <= y1; ++y)
            fy[y - y0] = which == 2 ? pixel_integral_slope(y, cy, s.radius) : pixel_integral(y, cy, s.radius);
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = y0; y <= y1; ++y)
                img[static_cast<size_t>(x) * p.cols + y] += s.amplitude * fx[x - x0] * fy[y - y0];
    }
    return img;
}

} // namespace

SpecklePattern make_speckle(int32_t rows, int32_t cols, uint64_t seed) {
    SpecklePattern p;
    p.rows = rows;
    p.cols = cols;
    std::mt19937_64 rng(seed);
    // Spots also just outside the image, so the edges look like the middle.
    const double pad = 8.0;
    // One spot per 10 square pixels over the padded area: a 256 x 256 image gets 272 * 272 / 10 =
    // 7398 spots after truncation.
    const size_t count = static_cast<size_t>((rows + 2 * pad) * (cols + 2 * pad) / 10.0);
    for (size_t k = 0; k < count; ++k) {
        SpeckleSpot s;
        s.x = -pad + uniform(rng) * (rows + 2 * pad);
        s.y = -pad + uniform(rng) * (cols + 2 * pad);
        s.radius = 1.0 + 0.6 * uniform(rng);
        s.amplitude = 0.5 + 0.5 * uniform(rng);
        p.spots.push_back(s);
    }
    const std::vector<double> raw = sum_spots(p, 0, 0, 0);
    const auto [lo, hi] = std::minmax_element(raw.begin(), raw.end());
    // Maps the darkest raw value of the unmoved image to 20 and the brightest to 235.
    p.scale = (235.0 - 20.0) / (*hi - *lo);
    p.offset = 20.0 - p.scale * *lo;
    return p;
}

std::vector<double> render_speckle(const SpecklePattern& p, double ux, double uy) {
    std::vector<double> img = sum_spots(p, ux, uy, 0);
    // The unmoved image's mapping is kept, so a moved image can fall slightly outside 20..235.
    for (double& v : img) v = p.offset + p.scale * v;
    return img;
}

void speckle_gradients(const SpecklePattern& p, std::vector<double>& gx, std::vector<double>& gy) {
    gx = sum_spots(p, 0, 0, 1);
    gy = sum_spots(p, 0, 0, 2);
    // The constant offset drops out of a derivative, so only the scale is applied.
    for (double& v : gx) v *= p.scale;
    for (double& v : gy) v *= p.scale;
}

std::vector<double> camera_noise(const std::vector<double>& clean, double sigma, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<double> out(clean.size());
    for (size_t k = 0; k < clean.size(); ++k) {
        // Box-Muller with our own uniforms: the same numbers on every platform.
        const double u1 = 1.0 - uniform(rng), u2 = uniform(rng);
        // Only the cosine half of the Box-Muller pair is used: two uniforms give one normal per
        // pixel.
        const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
        // nearbyint rounds with the current rounding mode (to nearest by default), then the value
        // is clamped to the 8-bit range.
        out[k] = std::clamp(std::nearbyint(clean[k] + sigma * normal), 0.0, 255.0);
    }
    return out;
}
