// The four ways vantrel samples the deformed image, and the deformed image
// laid out as each of them reads it.
#pragma once

#include "vantrel.h"

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <vector>

struct SamplingMode {
    const char *name;
    int32_t interp_kind, image_form, coef_stride;
};

inline const SamplingMode kBicubicPixel{"bicubic pixel", 0, 0, 1};
inline const SamplingMode kBilinearPixel{"bilinear pixel", 2, 0, 1};
inline const SamplingMode kBicubicTable{"bicubic table", 0, 6, 16};
inline const SamplingMode kBilinearTable{"bilinear table", 2, 6, 4};

// raw (rows x cols pixels) in the layout `mode` reads: raw pixels (repeated to
// fill coef_stride doubles per pixel), the bicubic coefficient table, or the
// four bilinear numbers c0..c3 of each cell (zeros where the cell has no far
// corner).
inline std::vector<double> deformed_layout(const SamplingMode &mode, const std::vector<double> &raw,
                                           int32_t rows, int32_t cols) {
    std::vector<double> out(raw.size() * static_cast<size_t>(mode.coef_stride), 0.0);
    if (mode.image_form == 6 && mode.interp_kind != 2) {
        interpolate_frame_cubic(out.data(), raw.data(), rows, cols);
    } else if (mode.image_form == 6) {
        for (int32_t x = 0; x + 1 < rows; ++x)
            for (int32_t y = 0; y + 1 < cols; ++y) {
                const size_t p = static_cast<size_t>(x) * cols + y;
                const double f00 = raw[p], f10 = raw[p + cols], f01 = raw[p + 1], f11 = raw[p + cols + 1];
                double *c = &out[p * static_cast<size_t>(mode.coef_stride)];
                c[0] = f00;
                c[1] = f10 - f00;
                c[2] = f01 - f00;
                c[3] = ((f00 + f11) - f10) - f01;
            }
    } else {
        for (size_t k = 0; k < out.size(); ++k) out[k] = raw[k % raw.size()];
    }
    return out;
}

// True mean and deviation norm of the reference subset of pixel (xp, yp), as
// elements 8 and 7 of a nine-double reference_stats record.
inline void subset_stats(const std::vector<double> &ref, int32_t cols, int32_t xp, int32_t yp,
                         const std::vector<pixel_offset> &subset, double *stats) {
    double sum = 0.0;
    for (const pixel_offset &o : subset) sum += ref[static_cast<size_t>(xp + o.dx) * cols + yp + o.dy];
    const double mean = sum / static_cast<double>(subset.size());
    double dev = 0.0;
    for (const pixel_offset &o : subset) {
        const double d = ref[static_cast<size_t>(xp + o.dx) * cols + yp + o.dy] - mean;
        dev += d * d;
    }
    for (int k = 0; k < 7; ++k) stats[k] = 0.0;
    stats[7] = std::sqrt(dev);
    stats[8] = mean;
}
