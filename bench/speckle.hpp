// Synthetic speckle images for the benchmarks and the exactness harness:
// a sum of Gaussian spots at random places, and the same pattern moved by a
// known sub-pixel translation plus a small affine field (every spot centre
// is carried by the field, so the deformed image is the analytic pattern).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

struct Motion {
    double ux = 0.0, uy = 0.0;               // translation, pixels
    double dux_dx = 0.0, duy_dx = 0.0;       // gradients about the image centre
    double dux_dy = 0.0, duy_dy = 0.0;
};

struct SpecklePair {
    int32_t rows = 0, cols = 0;
    std::vector<double> reference, deformed;
};

// density: spots per pixel; radius: Gaussian radius in pixels.
inline SpecklePair make_speckle(int32_t rows, int32_t cols, const Motion &m, uint64_t seed,
                                double density = 0.12, double radius = 1.6) {
    SpecklePair out;
    out.rows = rows;
    out.cols = cols;
    out.reference.assign(static_cast<std::size_t>(rows) * cols, 20.0);
    out.deformed.assign(static_cast<std::size_t>(rows) * cols, 20.0);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> ux(-4.0, rows + 4.0), uy(-4.0, cols + 4.0),
        amp(40.0, 200.0);
    const auto spots = static_cast<int64_t>(density * (rows + 8.0) * (cols + 8.0));
    const double cx = 0.5 * rows, cy = 0.5 * cols;
    const int reach = static_cast<int>(std::ceil(3.5 * radius));
    const double inv_r2 = 1.0 / (radius * radius);
    auto splat = [&](std::vector<double> &img, double px, double py, double a) {
        const int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
        for (int x = x0 - reach; x <= x0 + reach + 1; ++x) {
            if (x < 0 || x >= rows) continue;
            for (int y = y0 - reach; y <= y0 + reach + 1; ++y) {
                if (y < 0 || y >= cols) continue;
                const double ddx = x - px, ddy = y - py;
                img[static_cast<std::size_t>(x) * cols + y] += a * std::exp(-(ddx * ddx + ddy * ddy) * inv_r2);
            }
        }
    };
    for (int64_t k = 0; k < spots; ++k) {
        const double px = ux(rng), py = uy(rng), a = amp(rng);
        splat(out.reference, px, py, a);
        const double rx = px - cx, ry = py - cy;
        splat(out.deformed, px + m.ux + m.dux_dx * rx + m.dux_dy * ry,
              py + m.uy + m.duy_dx * rx + m.duy_dy * ry, a);
    }
    return out;
}

// A square subset of side 2*half+1, row by row.
inline std::vector<int32_t> square_offsets(int32_t half) {
    std::vector<int32_t> o;
    for (int32_t dx = -half; dx <= half; ++dx)
        for (int32_t dy = -half; dy <= half; ++dy) {
            o.push_back(dx);
            o.push_back(dy);
        }
    return o;
}

// Mean and deviation norm of a point's reference subset, as the caller of
// vantrel supplies them (elements 8 and 7 of the nine reference statistics).
inline void subset_stats(const double *image, int32_t cols, int32_t xp, int32_t yp,
                         const int32_t *offsets, int32_t n, double *stats9) {
    double sum = 0.0;
    for (int32_t j = 0; j < n; ++j)
        sum += image[static_cast<int64_t>(xp + offsets[2 * j]) * cols + yp + offsets[2 * j + 1]];
    const double mean = sum / n;
    double dev = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        const double d = image[static_cast<int64_t>(xp + offsets[2 * j]) * cols + yp + offsets[2 * j + 1]] - mean;
        dev += d * d;
    }
    for (int k = 0; k < 9; ++k) stats9[k] = 0.0;
    stats9[7] = std::sqrt(dev);
    stats9[8] = mean;
}

} // namespace bench
