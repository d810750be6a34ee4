// The motion cases carry their own truth: every frame is the speckle pattern
// seen through the stated motion (checked against SpecklePattern::value at
// material points found by hand-written inverses, so the residual is the
// camera noise alone), the truth's displacement and strain agree with the
// motion written out by hand, and the counted-points rule holds on corners
// worked out by hand.
#include "fields/strain.hpp"
#include "synthetic/motion_cases.hpp"
#include "tracking/grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace vantrel_host;

constexpr double c0 = (case_size - 1) / 2.0;  // the image centre
constexpr double pi = 3.14159265358979323846;

// Cases read by two checks, built once.
const MotionCase& rotation20() {
    static const MotionCase c = rotation_case(20, 2);
    return c;
}
const MotionCase& strain10() {
    static const MotionCase c = stretch_case(0.10, 3);
    return c;
}

// The material point seen at pixel (x, y), by hand for each motion.
using Inverse = std::function<void(double x, double y, double& X, double& Y)>;

// Residual of a frame against the pattern at the material points, sampled
// every 7 pixels at least 8 px inside the image: mean and RMS; and the
// largest miss of the truth's displacement carrying each point to its pixel.
void residual(const MotionCase& c, const CaseFrame& f, const Inverse& inverse, double& mean, double& rms,
              double& miss) {
    double sum = 0, sum2 = 0;
    miss = 0;
    int n = 0;
    for (int x = 8; x < case_size - 8; x += 7)
        for (int y = 8; y < case_size - 8; y += 7) {
            double X, Y;
            inverse(x, y, X, Y);
            // Inside the hole its grey, outside the speckle, across the rim
            // a linear ramp between them.
            double w = 1.0;
            if (c.hole) w = std::clamp((std::hypot(X - c.hole->x, Y - c.hole->y) - c.hole->radius) / hole_rim + 0.5, 0.0, 1.0);
            const double clean = w * c.pattern->value(X, Y) + (1.0 - w) * hole_grey;
            const double d = f.image.at(x, y) - clean;
            sum += d;
            sum2 += d * d;
            ++n;
            const PointTruth t = truth_at(f.motion, X, Y);
            miss = std::max({miss, std::fabs(X + t.ux - x), std::fabs(Y + t.uy - y)});
        }
    mean = sum / n;
    rms = std::sqrt(sum2 / n);
}

// Displacement gradients of the rotation and the stretch against their
// strains by hand (part of the next test, whose cases it reuses: ctest runs
// each test in a process of its own).
void truth_gradients_give_the_stated_strains() {
    const double a = 20 * pi / 180;
    const PointTruth rot = truth_at(rotation20().frames[0].motion, 100, 400);
    EXPECT_NEAR(rot.dux_dx, std::cos(a) - 1, 1e-15);
    EXPECT_NEAR(rot.dux_dy, -std::sin(a), 1e-15);
    EXPECT_NEAR(rot.duy_dx, std::sin(a), 1e-15);
    // A rotation strains nothing.
    const Strain r = green_lagrange(rot.dux_dx, rot.duy_dx, rot.dux_dy, rot.duy_dy);
    EXPECT_NEAR(r.exx, 0, 1e-15);
    EXPECT_NEAR(r.eyy, 0, 1e-15);
    EXPECT_NEAR(r.exy, 0, 1e-15);
    // 10 % stretch along y: Eyy = 0.1 + 0.1^2 / 2.
    const PointTruth st = truth_at(strain10().frames[0].motion, 300, 20);
    const Strain e = green_lagrange(st.dux_dx, st.duy_dx, st.dux_dy, st.duy_dy);
    EXPECT_NEAR(e.eyy, 0.105, 1e-15);
    EXPECT_EQ(e.exx, 0.0);
    EXPECT_EQ(e.exy, 0.0);
    EXPECT_NEAR(st.uy, 0.10 * (20 - c0), 1e-12);
}

TEST(MotionCases, FramesAndTruthFollowTheStatedMotion) {
    const double a = 20 * pi / 180;
    const struct {
        std::string what;
        std::function<MotionCase()> make;
        size_t frame;
        Inverse inverse;
    } cases[] = {
        {"rigid 15.3 px", [] { return rigid_shift_case(15.3, 1); }, 0,
         [](double x, double y, double& X, double& Y) { X = x - 12.24, Y = y + 9.18; }},
        {"rotation 20", rotation20, 0,
         [a](double x, double y, double& X, double& Y) {
             // x - c = R (X - c), R = [[cos, -sin], [sin, cos]]: X - c = R^T (x - c).
             X = c0 + std::cos(a) * (x - c0) + std::sin(a) * (y - c0);
             Y = c0 - std::sin(a) * (x - c0) + std::cos(a) * (y - c0);
         }},
        {"strain 10 %", strain10, 0,
         [](double x, double y, double& X, double& Y) { X = x, Y = c0 + (y - c0) / 1.10; }},
        {"2 frames x 3 %, frame 2", [] { return stretch_sequence_case(2, 0.03, 4); }, 1,
         [](double x, double y, double& X, double& Y) { X = x, Y = c0 + (y - c0) / 1.06; }},
        {"flat hole", [] { return flat_hole_case(5); }, 0,
         [](double x, double y, double& X, double& Y) {
             // small_motion(1): u = (0.31, -0.47) + G (X - c), G = [[0.0012, 0.0006], [-0.0004, -0.0009]].
             const double m00 = 1.0012, m01 = 0.0006, m10 = -0.0004, m11 = 0.9991;
             const double p = x - c0 - 0.31, q = y - c0 + 0.47, det = m00 * m11 - m01 * m10;
             X = c0 + (m11 * p - m01 * q) / det;
             Y = c0 + (m00 * q - m10 * p) / det;
         }},
    };
    const Inverse identity = [](double x, double y, double& X, double& Y) { X = x, Y = y; };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        const MotionCase c = tc.make();
        ASSERT_EQ(c.reference.rows, case_size);
        ASSERT_EQ(c.reference.cols, case_size);
        ASSERT_GT(c.frames.size(), tc.frame);
        double mean, rms, miss;
        // Noise of 2 grey levels plus rounding: RMS sqrt(4 + 1/12) = 2.02.
        for (const auto& [frame, inverse] :
             {std::pair{CaseFrame{c.reference, AffineMotion{}, false}, identity}, std::pair{c.frames[tc.frame], tc.inverse}}) {
            residual(c, frame, inverse, mean, rms, miss);
            EXPECT_NEAR(mean, 0.0, 0.15);
            EXPECT_NEAR(rms, 2.02, 0.2);
            EXPECT_LT(miss, 1e-9);
        }
    }
    truth_gradients_give_the_stated_strains();
}

TEST(MotionCases, BlackFrameIsTheSecondOfFiveAndTheOthersCountTheSamePoints) {
    const MotionCase c = black_frame_case(8);
    ASSERT_EQ(c.frames.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(c.frames[k].blank, k == 1);
        double largest = 0;
        for (double v : c.frames[k].image.pixels) largest = std::max(largest, v);
        EXPECT_EQ(largest == 0.0, k == 1) << "frame " << k + 1;
    }
    // Frame k moves k times as far as frame 1.
    EXPECT_NEAR(c.frames[4].motion.tx, 5 * c.frames[0].motion.tx, 1e-15);
    // So that "frames 3-5 as frame 1" compares the same points.
    for (size_t k : {2, 3, 4})
        for (const GridPoint& p : make_grid(case_size, case_size, 10, std::nullopt, nullptr))
            EXPECT_EQ(point_counts(c.frames[k].motion, p.x, p.y, 21, case_size, case_size),
                      point_counts(c.frames[0].motion, p.x, p.y, 21, case_size, case_size))
                << "frame " << k + 1 << " point " << p.x << "," << p.y;
}

TEST(MotionCases, CountedPointsKeepTheirDeformedSubsetThreePixelsInside) {
    // A 20 x 20 image, subset 5 (corners at +-2): a corner must map into
    // 3 .. 16 and the reference subset lie in 0 .. 19.
    AffineMotion down4;  // rigid shift of 4 rows
    down4.tx = 4;
    AffineMotion stretch;  // y doubled about column 9.5
    stretch.duy_dy = 1.0;
    stretch.cx = stretch.cy = 9.5;
    const struct {
        const AffineMotion& motion;
        int x, y;
        bool counts;
    } cases[] = {
        {down4, 10, 10, true},   // lowest corner row 10 + 2 + 4 = 16
        {down4, 11, 10, false},  // 17
        {down4, 2, 10, true},    // reference rows 0 .. 4, deformed from 4
        {down4, 1, 10, false},   // reference subset leaves the image, though it lands at 3 .. 7
        {down4, 10, 2, false},   // columns do not move: corner column 0 < 3
        {down4, 10, 5, true},    // corner column 3
        {stretch, 9, 10, true},  // columns 8, 12 -> 6.5, 14.5
        {stretch, 9, 11, false}, // columns 9, 13 -> 8.5, 16.5
        {stretch, 9, 9, true},   // columns 7, 11 -> 4.5, 12.5
        {stretch, 9, 8, false},  // columns 6, 10 -> 2.5, 10.5
    };
    for (const auto& tc : cases)
        EXPECT_EQ(point_counts(tc.motion, tc.x, tc.y, 5, 20, 20), tc.counts) << tc.x << "," << tc.y;
}

} // namespace
