// The tracker's first stage and whole-image motion: the affine fit against
// planted outliers, and the FFT patch matcher against exact synthetic shifts
// and turns.
#include "synthetic/synthetic.hpp"
#include "tracking/affine_motion_fit.hpp"
#include "tracking/patch_matcher.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel_host;

TEST(AffineMotionFit, RecoversTheMotionPastPlantedOutliers) {
    AffineField truth;
    truth.cx = 40;
    truth.cy = 60;
    truth.tx = 3.5;
    truth.ty = -7.25;
    const double g[4] = {0.02, -0.05, 0.04, 0.01};
    std::copy(g, g + 4, truth.g);
    std::vector<double> X, Y, U, V;
    for (int x = 0; x < 80; x += 10)
        for (int y = 0; y < 120; y += 10) {
            double u, v;
            truth.displacement(x, y, u, v);
            X.push_back(x), Y.push_back(y), U.push_back(u), V.push_back(v);
        }
    U[5] += 9.0;
    V[40] -= 4.0;
    std::vector<uint8_t> used;
    const AffineField f = fit_affine_field(X, Y, U, V, 1.0, nullptr, &used);
    EXPECT_EQ(used[5], 0);
    EXPECT_EQ(used[40], 0);
    EXPECT_EQ(std::count(used.begin(), used.end(), 1), static_cast<long>(X.size()) - 2);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.g[k], g[k], 1e-12);
    double u, v, x, y;
    f.displacement(10, 20, u, v);
    truth.displacement(10, 20, x, y);
    EXPECT_NEAR(u, x, 1e-10);
    EXPECT_NEAR(v, y, 1e-10);
    // inverse() undoes the motion.
    f.inverse(10 + u, 20 + v, x, y);
    EXPECT_NEAR(x, 10, 1e-10);
    EXPECT_NEAR(y, 20, 1e-10);
    // Two points cannot show a gradient: the fallback's is used.
    const AffineField two = fit_affine_field({0, 10}, {0, 0}, {1, 1}, {2, 2}, 1.0, g, nullptr);
    EXPECT_EQ(two.g[1], g[1]);
}

// The patch is found 30.4 px away (the nearest whole pixel), and under a
// 20 degree turn only with a turned pose, which the sweep supplies.
TEST(PatchMatcher, FindsFarShiftsAndTurnsWithTheSweep) {
    const int32_t n = 160;
    const SpecklePattern pattern(n, n, 60.0, 21);
    const Image ref = render_speckle(pattern, n, n, AffineMotion{});
    AffineMotion shift;
    shift.tx = 30.4;
    shift.ty = -21.6;
    const Image moved = render_speckle(pattern, n, n, shift);
    SmoothedImage held = SmoothedImage::borrowing(ref);
    const PatchMatcher matcher(held, 16, 40);
    const PatchMatch m = matcher.match(moved, 60, 90, {PatchPose{}});
    EXPECT_GT(m.ncc, 0.9);
    EXPECT_EQ(m.ux, 30.0);
    EXPECT_EQ(m.uy, -22.0);

    AffineMotion turn;
    const double a = 20.0 * M_PI / 180.0;
    turn.dux_dx = std::cos(a) - 1, turn.duy_dx = std::sin(a), turn.dux_dy = -std::sin(a), turn.duy_dy = std::cos(a) - 1;
    turn.cx = turn.cy = 80;
    const Image turned = render_speckle(pattern, n, n, turn);
    const PatchMatch plain = matcher.match(turned, 70, 95, {PatchPose{}});
    const PatchMatch swept = matcher.match(turned, 70, 95, PatchMatcher::pose_sweep(PatchPose{}));
    EXPECT_LT(plain.ncc, 0.6);
    EXPECT_GT(swept.ncc, 0.85);
    EXPECT_NEAR(swept.pose.angle, a, 5.1 * M_PI / 180.0);
    double u, v;
    turn.displacement(70, 95, u, v);
    EXPECT_LE(std::fabs(swept.ux - u), 1.0);
    EXPECT_LE(std::fabs(swept.uy - v), 1.0);
    // A flat image matches nothing.
    Image flat = ref;
    std::fill(flat.pixels.begin(), flat.pixels.end(), 100.0);
    EXPECT_EQ(matcher.match(flat, 60, 90, {PatchPose{}}).ncc, -1.0);
}
