/*
 * Measures displacements on a grid of points between a reference and a deformed image with one
 * vantrel call, then summarises the errors against a known motion. run_grid smooths both images
 * and picks the interpolation input: the smoothed deformed image for bilinear, or a table of 16
 * coefficients per pixel otherwise. It then lays out the grid, fills each point's window mean and
 * spread, and reads back u and v, writing NaN for lost points. error_stats counts only finite
 * values, so lost points drop out of the bias, RMS and spread.
 */
#include "grid_run.hpp"

#include "bspline_table.hpp"
#include "gaussian_prefilter.hpp"
#include "vantrel.h"

#include <cmath>
#include <omp.h>

// A value outside the three enumerators falls through the switch to "?".
const char* interp_name(Interp interp) {
    switch (interp) {
    case Interp::bspline: return "bspline";
    case Interp::bicubic: return "bicubic";
    case Interp::bilinear: return "bilinear";
    }
    return "?";
}

GridResult run_grid(const std::vector<double>& reference_raw, const std::vector<double>& deformed_raw,
                    int32_t rows, int32_t cols, const GridRunOptions& o) {
    const std::vector<double> reference =
        vantrel_host::gaussian_prefilter(reference_raw.data(), rows, cols, o.prefilter_sigma);
    const std::vector<double> deformed =
        vantrel_host::gaussian_prefilter(deformed_raw.data(), rows, cols, o.prefilter_sigma);

    correlation_settings settings{};
    settings.max_iterations = 50;
    settings.num_threads = omp_get_max_threads();
    settings.chunk_size = 4;
    settings.verbose = 0;
    settings.tolerance = 1e-8;
    settings.min_correlation = 0.0;
    std::vector<double> table;
    const double* deformed_input = deformed.data();
    if (o.interp == Interp::bilinear) {
        settings.coef_stride = 1;
        settings.interp_kind = 2;
        settings.image_form = 0;
    } else {
        // Sixteen coefficients per pixel, matching the coef_stride of 16 set below; the size_t
        // cast keeps rows * cols from overflowing int.
        table.resize(16 * static_cast<size_t>(rows) * cols);
        if (o.interp == Interp::bspline)
            vantrel_host::bspline_coefficient_table(table.data(), deformed.data(), rows, cols);
        else
            interpolate_frame_cubic(table.data(), deformed.data(), rows, cols);
        deformed_input = table.data();
        settings.coef_stride = 16;
        settings.interp_kind = 1;
        settings.image_form = 6;
    }

    // Subset and search are full squares of offsets: half-size h gives (2h+1)^2 subset pixels, and
    // radius r gives (2r+1)^2 candidate shifts.
    const int32_t h = o.subset_half, r = o.search_radius;
    std::vector<pixel_offset> subset, search;
    for (int32_t dx = -h; dx <= h; ++dx)
        for (int32_t dy = -h; dy <= h; ++dy) subset.push_back({dx, dy});
    for (int32_t dx = -r; dx <= r; ++dx)
        for (int32_t dy = -r; dy <= r; ++dy) search.push_back({dx, dy});

    // Points on multiples of the step, far enough from the edges for the
    // window test and for a sub-pixel move.
    const int32_t margin = h + r + 3;
    GridResult g;
    // first rounds the margin up to a multiple of the step, so margin 15 with step 20 gives
    // ((15+19)/20)*20 = 20; x runs down the rows and y along the columns.
    const int32_t first = ((margin + o.step - 1) / o.step) * o.step;
    for (int32_t x = first; x <= rows - 1 - margin; x += o.step)
        for (int32_t y = first; y <= cols - 1 - margin; y += o.step) {
            g.x.push_back(x);
            g.y.push_back(y);
        }
    const size_t n = g.x.size();
    std::vector<double> coords(2 * n), stats(9 * n, 0.0), result(7 * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        coords[2 * i] = g.x[i];
        coords[2 * i + 1] = g.y[i];
        // The window mean goes to slot 8 and the root of the summed squared deviations, not
        // divided by the count, to slot 7 of each point's nine stats.
        double sum = 0.0;
        for (const pixel_offset& s : subset)
            sum += reference[(static_cast<size_t>(g.x[i]) + s.dx) * cols + static_cast<size_t>(g.y[i]) + s.dy];
        const double mean = sum / static_cast<double>(subset.size());
        double dev = 0.0;
        for (const pixel_offset& s : subset) {
            const double d = reference[(static_cast<size_t>(g.x[i]) + s.dx) * cols + static_cast<size_t>(g.y[i]) + s.dy] - mean;
            dev += d * d;
        }
        stats[9 * i + 7] = std::sqrt(dev);
        stats[9 * i + 8] = mean;
        // Slot 6 of each point's seven results starts at 1.0 and is read back after the call.
        result[7 * i + 6] = 1.0;
    }
    problem_dims dims{rows, cols, static_cast<int32_t>(n), static_cast<int32_t>(search.size()),
                      static_cast<int32_t>(subset.size())};
    vantrel(reference.data(), deformed_input, coords.data(), search.data(), subset.data(), &dims,
            stats.data(), result.data(), &settings);
    g.ux.resize(n);
    g.uy.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // A slot-6 value at or below -1e11 marks a lost point, whose u and v become NaN so that
        // error_stats skips them.
        const bool ok = result[7 * i + 6] > -1e11;
        g.ux[i] = ok ? result[7 * i] : NAN;
        g.uy[i] = ok ? result[7 * i + 1] : NAN;
    }
    return g;
}

ErrorStats error_stats(const std::vector<double>& measured, double truth) {
    ErrorStats s;
    s.total = static_cast<int>(measured.size());
    double sum = 0, sq = 0;
    for (double m : measured)
        if (std::isfinite(m)) {
            ++s.valid;
            sum += m - truth;
            sq += (m - truth) * (m - truth);
        }
    // With no finite value, only total and valid are set and the other fields keep their defaults.
    if (s.valid == 0) return s;
    s.mean = sum / s.valid;
    s.rms = std::sqrt(sq / s.valid);
    double var = 0;
    for (double m : measured)
        if (std::isfinite(m)) var += (m - truth - s.mean) * (m - truth - s.mean);
    // Sample spread uses the n-1 divisor about the bias; a single valid value gives 0 instead of
    // dividing by zero.
    s.std = s.valid > 1 ? std::sqrt(var / (s.valid - 1)) : 0.0;
    return s;
}
