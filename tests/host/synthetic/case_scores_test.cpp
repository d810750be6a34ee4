// A frame's score worked out by hand: four points on a 30 x 30 case moved
// 0.2 px along x, one right, one wrong, one lost, one not counted; the same
// outcomes in a blank frame and with a hole over one of them.
#include "synthetic/case_scores.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace vantrel_host;

MotionCase tiny_case(bool blank) {
    MotionCase c;
    c.reference.rows = c.reference.cols = 30;
    c.reference.pixels.assign(900, 0.0);
    AffineMotion m;
    m.tx = 0.2;
    c.frames.push_back({c.reference, m, blank});
    return c;
}

// Subset 5: the point at row 1 has its reference subset off the image.
const std::vector<GridPoint> points = {{10, 10}, {15, 15}, {20, 10}, {1, 15}};
const std::vector<PointOutcome> outcomes = {
    {true, 0.23, -0.04, 0.01, 0, 0, 0},  // off by (0.03, -0.04): 0.05 px; Exx off by 0.01 + 0.01^2/2
    {true, 0.8, 0.0, 0, 0, 0, 0},        // off by 0.6 px: wrong
    {false},                             // lost
    {true, 0.2, 0.0, 0, 0, 0, 0},        // right, but not counted
};

TEST(CaseScores, FrameScoreByHand) {
    const FrameScore s = score_frame(tiny_case(false), 0, 5, points, outcomes);
    EXPECT_EQ(s.counted, 3);
    EXPECT_EQ(s.counted_valid, 2);
    EXPECT_EQ(s.valid, 3);
    EXPECT_EQ(s.wrong_valid, 1);
    EXPECT_NEAR(s.valid_percent(), 200.0 / 3, 1e-12);
    // The larger axis: ux errors 0.03, 0.6, 0 against uy 0.04, 0, 0.
    EXPECT_NEAR(s.rms_error, std::sqrt((0.03 * 0.03 + 0.6 * 0.6) / 3), 1e-12);
    EXPECT_NEAR(s.strain_error, std::sqrt(0.01005 * 0.01005 / 3), 1e-12);
}

TEST(CaseScores, EveryValidPointOfABlankFrameIsWrong) {
    const FrameScore s = score_frame(tiny_case(true), 0, 5, points, outcomes);
    EXPECT_EQ(s.valid, 3);
    EXPECT_EQ(s.wrong_valid, 3);
    EXPECT_TRUE(std::isnan(s.rms_error));
}

TEST(CaseScores, PointsInsideTheHoleDoNotCount) {
    MotionCase c = tiny_case(false);
    c.hole = Disc{15, 15, 1.5};  // holds the wrong point's centre; touches no other subset
    const FrameScore s = score_frame(c, 0, 5, points, outcomes);
    EXPECT_EQ(s.counted, 2);
    EXPECT_EQ(s.counted_valid, 1);
    EXPECT_EQ(s.wrong_valid, 1);  // still wrong, counted or not
    EXPECT_EQ(s.clear_of_hole, 2);
    EXPECT_EQ(s.clear_of_hole_valid, 1);
}

} // namespace
