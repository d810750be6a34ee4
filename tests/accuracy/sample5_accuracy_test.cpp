// End to end on the DIC Challenge Sample 5 pair (a 0.10 px shift along both
// axes): with the default choices, B-spline cells on images smoothed with
// sigma 0.8, a 21 x 21 subset on a 10-pixel grid measures the shift with a
// mean error within 0.002 px and an RMS error within 0.0055 px on each axis.
#include "grid_run.hpp"
#include "tiff_gray.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string sample5_dir() {
    const char* env = std::getenv("VANTREL_DATA_DIR");
    return std::string(env && *env ? env : VANTREL_DATA_DIR) + "/dic-challenge-sample5";
}

TEST(Sample5, DefaultsMeasureTheShiftWithinTarget) {
    const std::string dir = sample5_dir();
    if (!std::filesystem::exists(dir + "/Sample5_Reference.tif"))
        GTEST_SKIP() << "Sample 5 images not found in " << dir
                     << " (set VANTREL_DATA_DIR to the folder holding dic-challenge-sample5)";
    const GrayImage ref = read_tiff_gray(dir + "/Sample5_Reference.tif");
    const GrayImage def = read_tiff_gray(dir + "/Sample5-001_X0.10_Y0.10_N2_C100_R20.tif");
    GridRunOptions options; // defaults: B-spline cells, sigma 0.8, subset 21, step 10
    const GridResult g = run_grid(ref.pixels, def.pixels, ref.rows, ref.cols, options);
    for (const auto& [axis, values] : {std::pair{"ux", &g.ux}, std::pair{"uy", &g.uy}}) {
        const ErrorStats e = error_stats(*values, 0.10);
        EXPECT_EQ(e.valid, e.total) << axis;
        EXPECT_LE(std::fabs(e.mean), 0.002) << axis;
        EXPECT_LE(e.rms, 0.0055) << axis;
    }
}

} // namespace
