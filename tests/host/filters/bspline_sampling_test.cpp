// The B-spline evaluated anywhere: it passes through the pixels, and an
// affine resampling by a whole-pixel shift reproduces the shifted image.
#include "filters/bspline_sampling.hpp"
#include "filters/bspline_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vantrel_host;

TEST(BsplineSampling, InterpolatesPixelsAndShiftsWholePixels) {
    const int32_t rows = 24, cols = 30;
    std::vector<double> im(static_cast<size_t>(rows) * cols);
    std::mt19937 g(5);
    for (double& v : im) v = static_cast<double>(g() % 256);
    const std::vector<double> c = bspline_coefficients(im.data(), rows, cols);
    for (int32_t x = 0; x < rows; x += 5)
        for (int32_t y = 0; y < cols; y += 7)
            EXPECT_NEAR(bspline_value(c.data(), rows, cols, x, y), im[x * cols + y], 1e-9) << x << "," << y;
    // out(x, y) = spline(x + 3, y - 2): the image moved by whole pixels.
    const double m[6] = {3.0, 1.0, 0.0, -2.0, 0.0, 1.0};
    const std::vector<double> out = bspline_resample_affine(c.data(), rows, cols, m);
    for (int32_t x = 0; x + 3 < rows; ++x)
        for (int32_t y = 2; y < cols; ++y) EXPECT_NEAR(out[x * cols + y], im[(x + 3) * cols + y - 2], 1e-9);
    // Outside, the spline mirrors about the edge samples.
    EXPECT_NEAR(bspline_value(c.data(), rows, cols, -2.0, 4.0), im[2 * cols + 4], 1e-9);
    EXPECT_EQ(bspline_value(c.data(), rows, cols, std::nan(""), 4.0), 0.0);
}
