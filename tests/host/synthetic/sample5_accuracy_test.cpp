// End to end on the DIC Challenge Sample 5 pair (a 0.10 px shift along both
// axes) with the tool's defaults: B-spline cells on images smoothed with
// sigma 0.8, a 21 x 21 subset on a 10-pixel grid. The mean error stays within
// 0.002 px and the RMS error within 0.0055 px on each axis.
#include "synthetic/sample5_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace vantrel_host;

TEST(Sample5, DefaultsMeasureTheShiftWithinTarget) {
    const std::string folder = sample5_folder(VANTREL_DATA_DIR);
    if (!std::filesystem::exists(folder + "/Sample5_Reference.tif"))
        GTEST_SKIP() << "Sample 5 images not found in " << folder
                     << " (set VANTREL_DATA_DIR to the folder holding dic-challenge-sample5)";
    const Sample5Errors e = track_sample5(folder, "Sample5-001_X0.10_Y0.10_N2_C100_R20.tif", 0.10, TrackSettings{});
    // Every point whose subset stays 2 px clear of the edges (48 x 48 of the
    // 50 x 50 grid); the outer ring is lost at the edge, the shift being tiny.
    EXPECT_EQ(e.valid, 48 * 48);
    EXPECT_EQ(e.points, 50 * 50);
    for (const auto& [axis, err] : {std::pair{"ux", e.ux}, std::pair{"uy", e.uy}}) {
        EXPECT_LE(std::fabs(err.mean), 0.002) << axis;
        EXPECT_LE(err.rms, 0.0055) << axis;
    }
}

} // namespace
