// Small test images: random speckle patterns and images sampled from a
// formula of the pixel indices.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace foundation_test {

// A speckle pattern: a grey background with random Gaussian blobs, plus a
// little pixel noise so that no two neighbourhoods are alike.
inline std::vector<double> speckle_image(int rows, int cols, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> image(static_cast<std::size_t>(rows) * cols, 40.0);
    const int blobs = rows * cols / 6 + 1;
    for (int b = 0; b < blobs; ++b) {
        const double cx = unit(rng) * rows, cy = unit(rng) * cols;
        const double radius = 0.7 + 1.5 * unit(rng), height = 180.0 * unit(rng);
        for (int x = 0; x < rows; ++x)
            for (int y = 0; y < cols; ++y) {
                const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                image[x * cols + y] += height * std::exp(-d2 / (2.0 * radius * radius));
            }
    }
    for (double &v : image) v += unit(rng);
    return image;
}

// Image whose pixel (x, y) is f(x, y).
template <class F> std::vector<double> formula_image(int rows, int cols, F f) {
    std::vector<double> image(static_cast<std::size_t>(rows) * cols);
    for (int x = 0; x < rows; ++x)
        for (int y = 0; y < cols; ++y) image[x * cols + y] = f(double(x), double(y));
    return image;
}

} // namespace foundation_test
