// Analytic speckle pattern: a sum of Gaussian spots, each integrated exactly
// over the pixel area (as a camera pixel collects light), so an image of the
// pattern moved by any sub-pixel amount is known without interpolation.
// Camera-like noise: additive Gaussian noise, then rounding to 8-bit levels.
#pragma once
#include <cstdint>
#include <vector>

struct SpeckleSpot {
    double x, y, radius, amplitude;
};

struct SpecklePattern {
    int32_t rows = 0, cols = 0;
    std::vector<SpeckleSpot> spots;
    double offset = 0, scale = 1; // grey = offset + scale * (sum of spots)
};

// Random pattern: about one spot per 10 square pixels, radii 1.0..1.6 px,
// scaled to grey levels 20..235 on the unmoved image.
SpecklePattern make_speckle(int32_t rows, int32_t cols, uint64_t seed);

// Noise-free grey levels of the pattern moved by (ux, uy): pixel (x, y) sees
// the pattern at (x - ux, y - uy).
std::vector<double> render_speckle(const SpecklePattern& p, double ux, double uy);

// Derivatives along x and along y of the noise-free unmoved image.
void speckle_gradients(const SpecklePattern& p, std::vector<double>& gx, std::vector<double>& gy);

// Adds Gaussian noise of standard deviation sigma and rounds to 0..255.
std::vector<double> camera_noise(const std::vector<double>& clean, double sigma, uint64_t seed);
