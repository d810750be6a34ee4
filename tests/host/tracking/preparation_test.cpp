// What the host prepares for the engine: grid, offset lists, reference
// statistics, deformed inputs, dropping of edge points.
#include "synthetic/synthetic.hpp"
#include "tracking/deformed_input.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"
#include "tracking/reference_stats.hpp"
#include "tracking/sequence_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel_host;

TEST(Offsets, SubsetShapesAndSearchOrder) {
    EXPECT_EQ(make_subset_offsets(5, SubsetShape::square).size(), 25u);
    const auto circle = make_subset_offsets(5, SubsetShape::circle);  // 1 + 3 + 5 + 3 + 1
    ASSERT_EQ(circle.size(), 13u);
    EXPECT_EQ(circle[0].dx, -2);
    EXPECT_EQ(circle[0].dy, 0);
    EXPECT_EQ(circle[1].dx, -1);
    EXPECT_EQ(circle[1].dy, -1);

    const auto search = make_search_offsets(1);
    const int expect[9][2] = {{0, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    ASSERT_EQ(search.size(), 9u);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(search[k].dx, expect[k][0]) << k;
        EXPECT_EQ(search[k].dy, expect[k][1]) << k;
    }
}

TEST(ReferenceStats, MeanAndDeviationNormOfTheSubset) {
    Image im;
    im.rows = im.cols = 5;
    for (int v = 0; v < 25; ++v) im.pixels.push_back(v);  // pixel (x, y) = 5x + y
    const auto stats = compute_reference_stats(im, {{2, 2}, {1, 3}}, make_subset_offsets(3, SubsetShape::square));
    ASSERT_EQ(stats.size(), 18u);
    // Subset of (2, 2): 6 7 8 11 12 13 16 17 18, mean 12, squares 156.
    EXPECT_EQ(stats[8], 12.0);
    EXPECT_EQ(stats[7], std::sqrt(156.0));
    for (int k = 0; k < 7; ++k) EXPECT_EQ(stats[k], 0.0);
    EXPECT_EQ(stats[9 + 8], 8.0);  // subset of (1, 3): 2 3 4 7 8 9 12 13 14
}

TEST(DeformedInput, BilinearCellNumbers) {
    Image im;
    im.rows = im.cols = 2;
    im.pixels = {1, 2, 5, 11};  // f00 = 1, f01 = 2, f10 = 5, f11 = 11
    const DeformedInput in = prepare_deformed_input(im, InterpMode::bilinear_table, 1);
    EXPECT_EQ(in.coef_stride, 4);
    EXPECT_EQ(in.interp_kind, 2);
    EXPECT_EQ(in.image_form, 6);
    EXPECT_EQ(in.data[0], 1.0);
    EXPECT_EQ(in.data[1], 4.0);
    EXPECT_EQ(in.data[2], 1.0);
    EXPECT_EQ(in.data[3], 5.0);  // ((1 + 11) - 5) - 2
    EXPECT_EQ(in.data[4], 2.0);  // last column: the value, then zeros
    EXPECT_EQ(in.data[5], 0.0);
}

TEST(Grid, CentredNodesInsideRegionAndMask) {
    EXPECT_EQ(make_grid(10, 10, 4, std::nullopt, nullptr).size(), 9u);  // rows 0 4 8
    Image mask;
    mask.rows = mask.cols = 10;
    mask.pixels.assign(100, 0.0);
    mask.at(5, 5) = 1;
    mask.at(5, 8) = 1;
    mask.at(4, 4) = 1;
    const auto g = make_grid(10, 10, 3, Roi{2, 2, 9, 9}, &mask);  // nodes 2 5 8 along both
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].x, 5);
    EXPECT_EQ(g[0].y, 5);
    EXPECT_EQ(g[1].y, 8);
}

TEST(SequenceTracker, DropsPointsWhoseReferenceSubsetLeavesTheImage) {
    const SpecklePattern pattern(64, 64, 4.0, 7);
    const Image ref = render_speckle(pattern, 64, 64, AffineMotion{});
    // Grid rows/cols 3 11 ... 59; a subset of 21 inside the image needs
    // 10 <= x <= 53. The search area does not count: a point near the edge
    // is tracked from its start with no search, or lost at the edge in a
    // frame that takes its subset off the image.
    const auto grid = make_grid(64, 64, 8, std::nullopt, nullptr);
    ASSERT_EQ(grid.size(), 64u);
    TrackSettings wide;
    wide.search_radius = 10;
    SequenceTracker tracker(ref, grid, wide);
    EXPECT_EQ(tracker.points().size(), 36u);
    EXPECT_EQ(tracker.dropped_count(), 28);
    EXPECT_EQ(tracker.points()[0].x, 11);
    EXPECT_EQ(tracker.points().back().x, 51);
    // Without motion the points at 11 (subsets reaching row or column 1)
    // cannot be read 2 px inside the image: lost at the edge; those at 51
    // reach 61 = 64 - 1 - 2, just inside.
    const FrameResult f = tracker.track(ref);
    for (size_t i = 0; i < tracker.points().size(); ++i) {
        const GridPoint p = tracker.points()[i];
        const bool ring = p.x == 11 || p.y == 11;
        EXPECT_EQ(f.status[i], ring ? PointStatus::lost_edge : PointStatus::valid) << p.x << "," << p.y;
    }
}

TEST(SequenceTracker, TableModesMatchTheirPixelModes) {
    const SpecklePattern pattern(80, 80, 6.0, 11);
    AffineMotion m;
    m.tx = 0.4;
    m.ty = -1.3;
    m.dux_dx = 0.01;
    m.cx = m.cy = 40;
    const Image ref = render_speckle(pattern, 80, 80, AffineMotion{});
    const Image def = render_speckle(pattern, 80, 80, m);
    const auto grid = make_grid(80, 80, 7, std::nullopt, nullptr);
    auto run = [&](InterpMode mode) {
        TrackSettings s;
        s.mode = mode;
        s.threads = 2;
        SequenceTracker t(ref, grid, s);
        return t.track(def).records;
    };
    const auto bicubic = run(InterpMode::bicubic_table);
    EXPECT_EQ(bicubic, run(InterpMode::bicubic_pixel));
    EXPECT_EQ(run(InterpMode::bilinear_table), run(InterpMode::bilinear_pixel));
    ASSERT_GT(bicubic.size(), 0u);
    EXPECT_NEAR(bicubic[1], -1.3, 0.02);  // and the run did track something
}
