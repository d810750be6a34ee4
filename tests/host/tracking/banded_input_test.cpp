// The deformed input in blocks of rows: each block holds the whole table's
// numbers in its rows, and a run whose table is kept in its smallest blocks
// gives the bits of the run that keeps the whole table, points whose
// subsets straddle the blocks' seams included, on every path a frame takes
// (no motion, the first stage, a motion resampled away, a prior).
#include "synthetic/synthetic.hpp"
#include "tracking/banded_input.hpp"
#include "tracking/sequence_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vantrel_host;

namespace {

constexpr int32_t rows = 300, cols = 181;
constexpr double centre_x = (rows - 1) / 2.0, centre_y = (cols - 1) / 2.0;

Image speckle(const AffineMotion& m, uint64_t seed) {
    const SpecklePattern pattern(rows, cols, 4.0, 11);
    Image im = render_speckle(pattern, rows, cols, m);
    add_camera_noise(im, seed, 2.0, 0.0);
    return im;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(BandedInput, EveryBlockHoldsTheWholeTablesRows) {
    const Image image = speckle(AffineMotion{}, 1);
    for (InterpMode mode : {InterpMode::bspline_table, InterpMode::bicubic_table, InterpMode::bilinear_table}) {
        SCOPED_TRACE(interp_mode_name(mode));
        const DeformedInput whole = prepare_deformed_input(image, mode, 1);
        BandedInput in;
        in.reset(image, mode, 2, 1, 20);  // the smallest blocks: 20 rows, three at once
        ASSERT_EQ(in.block_rows(), 20);
        ASSERT_EQ(in.blocks(), 15);
        const size_t row = static_cast<size_t>(cols) * static_cast<size_t>(in.form().coef_stride);
        // Out of order, each block asked for after others pushed it out.
        for (int32_t k : {7, 0, 14, 3, 8, 12, 1, 5, 10, 13, 2, 6, 4, 11, 9}) {
            in.require(k);
            for (int32_t j = std::max(0, k - 1); j <= std::min(in.blocks() - 1, k + 1); ++j) {
                const size_t first = static_cast<size_t>(j) * 20 * row, count = 20 * row;
                ASSERT_EQ(std::memcmp(in.data() + first, whole.data.data() + first, count * sizeof(double)), 0)
                    << "block " << j << " after asking for " << k;
            }
        }
        EXPECT_GE(in.blocks_made(), 15);
    }
}

// One sequence tracked twice, the whole table against its smallest blocks
// (the tracker's blocks are 55 rows: the 21 px subsets of a 10 px grid
// straddle every seam).
TEST(BandedInput, TrackingInBlocksGivesTheWholeTablesBits) {
    AffineMotion small, far, turned;
    small.tx = 0.4, small.ty = -0.3;
    far.tx = 14.6, far.ty = -11.2;
    const double a = 6.0 * M_PI / 180.0;
    turned.dux_dx = std::cos(a) - 1, turned.duy_dx = std::sin(a), turned.dux_dy = -std::sin(a);
    turned.duy_dy = std::cos(a) - 1, turned.cx = centre_x, turned.cy = centre_y;
    const Image reference = speckle(AffineMotion{}, 2);
    const std::vector<Image> frames = {speckle(small, 3), speckle(far, 4), speckle(turned, 5), speckle(turned, 6)};
    for (InterpMode mode : {InterpMode::bspline_table, InterpMode::bicubic_table, InterpMode::bilinear_table}) {
        SCOPED_TRACE(interp_mode_name(mode));
        TrackSettings whole, blocks;
        whole.mode = blocks.mode = mode;
        whole.threads = blocks.threads = 2;
        whole.memory = 0;
        blocks.memory = 1;
        const std::vector<GridPoint> grid = make_grid(rows, cols, whole.step, std::nullopt, nullptr);
        SequenceTracker a(reference, grid, whole), b(reference, grid, blocks);
        for (size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k + 1));
            const FrameResult fa = a.track(frames[k]), fb = b.track(frames[k]);
            EXPECT_GT(fa.valid_count, static_cast<int>(a.points().size() / 2));
            EXPECT_TRUE(same_bits(fa.records, fb.records));
            EXPECT_EQ(fa.status, fb.status);
        }
    }
}

} // namespace
