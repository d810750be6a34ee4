// inv3x3 and inv2x3: Cramer's rule with the Sarrus expansion, read-only
// inputs, and inv2x3 leaving the first component alone.
#include "bits.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace {

using foundation_test::bits;
using foundation_test::same_bits;

using Mat3 = std::array<double, 9>;
using Vec3 = std::array<double, 3>;

// The Sarrus expansion written out: each term row-0 factor times row-1
// factor first, then the row-2 factor; combined strictly left to right.
double sarrus(const Mat3 &m) {
    auto e = [&](int r, int c) { return m[3 * r + c]; };
    double d = (e(0, 0) * e(1, 1)) * e(2, 2);
    d = d + (e(0, 1) * e(1, 2)) * e(2, 0);
    d = d + (e(0, 2) * e(1, 0)) * e(2, 1);
    d = d - (e(0, 2) * e(1, 1)) * e(2, 0);
    d = d - (e(0, 0) * e(1, 2)) * e(2, 1);
    d = d - (e(0, 1) * e(1, 0)) * e(2, 2);
    return d;
}

Vec3 reference_cramer(const Mat3 &a, const Vec3 &b) {
    const double d = sarrus(a);
    Vec3 x;
    for (int c = 0; c < 3; ++c) {
        Mat3 m = a;
        for (int r = 0; r < 3; ++r) m[3 * r + c] = b[r];
        x[c] = sarrus(m) / d;
    }
    return x;
}

constexpr double kSentinel = -4.5e-300;

// Runs both solvers on copies and checks that neither writes its inputs and
// that inv2x3 keeps element 0 and agrees with inv3x3 on elements 1 and 2.
Vec3 solve_checked(const Mat3 &a, const Vec3 &b) {
    Mat3 a_copy = a;
    Vec3 b_copy = b;
    Vec3 full{kSentinel, kSentinel, kSentinel};
    inv3x3(a_copy.data(), b_copy.data(), full.data());
    EXPECT_TRUE(same_bits(a.data(), a_copy.data(), 9)) << "inv3x3 wrote matrix";
    EXPECT_TRUE(same_bits(b.data(), b_copy.data(), 3)) << "inv3x3 wrote rhs";

    Vec3 part{kSentinel, kSentinel, kSentinel};
    inv2x3(a_copy.data(), b_copy.data(), part.data());
    EXPECT_TRUE(same_bits(a.data(), a_copy.data(), 9)) << "inv2x3 wrote matrix";
    EXPECT_TRUE(same_bits(b.data(), b_copy.data(), 3)) << "inv2x3 wrote rhs";
    EXPECT_EQ(bits(kSentinel), bits(part[0])) << "inv2x3 wrote element 0";
    EXPECT_TRUE(same_bits(full.data() + 1, part.data() + 1, 2)) << "inv2x3 differs from inv3x3";
    return full;
}

TEST(ThreeSolvers, HandWorkedSystems) {
    struct Case {
        const char *what;
        Mat3 a;
        Vec3 b, expected;
    };
    const Case cases[] = {
        {"D = 18, numerators 6, 6, 12",
         {2, 1, 0, 1, 3, 1, 0, 1, 4},
         {1, 2, 3},
         {6.0 / 18.0, 6.0 / 18.0, 12.0 / 18.0}},
        // Read by columns this system would give (1/2, 1/2, 0).
        {"D = 10, numerators -38, 1, 17",
         {2, 1, 5, 0, 3, 1, 1, 0, 4},
         {1, 2, 3},
         {-38.0 / 10.0, 1.0 / 10.0, 17.0 / 10.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 x = solve_checked(c.a, c.b);
        EXPECT_TRUE(same_bits(c.expected.data(), x.data(), 3));
    }
    // The nearest doubles to the exact fractions.
    EXPECT_EQ(1.0 / 3.0, 6.0 / 18.0);
    EXPECT_EQ(-19.0 / 5.0, -38.0 / 10.0);
}

TEST(ThreeSolvers, SingularSystemGivesNaNAndLeavesInputs) {
    const Vec3 x = solve_checked({1, 2, 3, 2, 4, 6, 1, 1, 1}, {1, 2, 3});
    for (double v : x) EXPECT_TRUE(std::isnan(v)) << v;
}

TEST(ThreeSolvers, MatchSlowCramerBitForBit) {
    std::mt19937_64 rng(33);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> scale_exp(-6, 6);
    for (int trial = 0; trial < 500; ++trial) {
        Mat3 a;
        Vec3 b;
        for (double &v : a) v = std::ldexp(u(rng), scale_exp(rng));
        for (double &v : b) v = u(rng) * 10.0;
        if (trial % 50 == 0) a[trial % 9] = std::numeric_limits<double>::quiet_NaN();
        SCOPED_TRACE(trial);
        const Vec3 expected = reference_cramer(a, b);
        const Vec3 x = solve_checked(a, b);
        ASSERT_TRUE(same_bits(expected.data(), x.data(), 3));
    }
}

} // namespace
