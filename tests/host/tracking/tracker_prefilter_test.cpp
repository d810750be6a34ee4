// The tracker's pre-filter: tracking with --prefilter S gives, to the bit,
// what tracking without it gives on images smoothed beforehand. So the
// reference statistics and samples come from the smoothed reference and the
// cell table from the smoothed deformed image, in every interpolation mode.
#include "filters/gaussian_prefilter.hpp"
#include "synthetic/synthetic.hpp"
#include "tracking/grid.hpp"
#include "tracking/sequence_tracker.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vantrel_host;

Image smoothed(const Image& im, double sigma) {
    Image out = im;
    out.pixels = gaussian_prefilter(im.pixels.data(), im.rows, im.cols, sigma);
    return out;
}

TEST(TrackerPrefilter, EqualsTrackingImagesSmoothedBeforehand) {
    const int32_t n = 64;
    const SpecklePattern pattern(n, n, 8.0, 7);
    AffineMotion motion;
    motion.tx = 0.3;
    motion.ty = -0.6;
    Image reference = render_speckle(pattern, n, n, AffineMotion{});
    Image deformed = render_speckle(pattern, n, n, motion);
    add_camera_noise(reference, 1, 3.0, 0.0);
    add_camera_noise(deformed, 2, 3.0, 0.0);
    const std::vector<GridPoint> grid = make_grid(n, n, 8, std::nullopt, nullptr);
    for (InterpMode mode : {InterpMode::bspline_table, InterpMode::bicubic_table, InterpMode::bilinear_pixel}) {
        TrackSettings with;
        with.mode = mode;
        with.prefilter = 1.1;
        TrackSettings without = with;
        without.prefilter = 0.0;
        SequenceTracker a(reference, grid, with);
        SequenceTracker b(smoothed(reference, 1.1), grid, without);
        const FrameResult ra = a.track(deformed);
        const FrameResult rb = b.track(smoothed(deformed, 1.1));
        ASSERT_GT(ra.valid_count, 10) << interp_mode_name(mode);
        EXPECT_EQ(ra.records, rb.records) << interp_mode_name(mode);
    }
}

} // namespace
