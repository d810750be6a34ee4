// One correlation run over a regular grid of points, prepared as a host must
// prepare it: optional Gaussian pre-filter of both images, the deformed input
// for the chosen interpolation, square subset and search offsets, reference
// statistics from the (filtered) reference in subset order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Interp { bspline, bicubic, bilinear };

const char* interp_name(Interp interp);

struct GridRunOptions {
    Interp interp = Interp::bspline;
    double prefilter_sigma = 0.8; // Gaussian sigma in pixels, 0: raw images
    int32_t subset_half = 10;     // subset (2h+1) x (2h+1)
    int32_t step = 10;
    int32_t search_radius = 2;
};

struct GridResult {
    std::vector<double> x, y;   // point pixels
    std::vector<double> ux, uy; // measured displacements; NaN where invalid
};

GridResult run_grid(const std::vector<double>& reference, const std::vector<double>& deformed,
                    int32_t rows, int32_t cols, const GridRunOptions& options);

// Mean, standard deviation and RMS of (measured - truth) over valid points.
struct ErrorStats {
    double mean = 0, std = 0, rms = 0;
    int valid = 0, total = 0;
};
ErrorStats error_stats(const std::vector<double>& measured, double truth);
