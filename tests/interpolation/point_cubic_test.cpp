// interpolate_point_cubic: corner values, reproduction of low-degree
// polynomials, smoothness across cells, accumulation, and bit-for-bit
// agreement with the slow reference.
#include "bicubic_reference.hpp"
#include "bits.hpp"
#include "images.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using foundation_test::bits;
using foundation_test::Interpolated;

// Every loop below keeps cx within 1..kRows-3 and cy within 1..kCols-3, so the rows cx-1 to cx+2
// and the columns cy-1 to cy+2 stay inside the image; with kRows = 9 the highest cell is cx = 6,
// which reads up to row 8.
constexpr int kRows = 9, kCols = 11;

// Passes `start` as the initial outputs because the function adds onto what the three pointers
// hold; the zero default yields the plain interpolated value and gradients. Row stride is kCols,
// so cx selects a row and cy a column.
Interpolated point(const std::vector<double> &image, int cx, int cy, double s, double t,
                   Interpolated start = {0.0, 0.0, 0.0}) {
    Interpolated r = start;
    interpolate_point_cubic(cx, cy, s, t, image.data(), &r.value, &r.grad_x, &r.grad_y, kCols);
    return r;
}

::testing::AssertionResult same_bits(const Interpolated &e, const Interpolated &a) {
    // Compares whole bit patterns, so +0.0 and -0.0 count as different and a NaN matches an
    // identical NaN.
    if (bits(e.value) == bits(a.value) && bits(e.grad_x) == bits(a.grad_x) &&
        bits(e.grad_y) == bits(a.grad_y))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected (" << e.value << ", " << e.grad_x << ", " << e.grad_y << "), got ("
           << a.value << ", " << a.grad_x << ", " << a.grad_y << ")";
}

TEST(PointCubic, CornersOfTheCell) {
    const auto image = foundation_test::speckle_image(kRows, kCols, 5);
    // x indexes rows and y indexes columns, matching the row-major layout with stride kCols.
    auto f = [&](int x, int y) { return image[x * kCols + y]; };
    for (int cx = 1; cx <= kRows - 3; ++cx)
        for (int cy = 1; cy <= kCols - 3; ++cy) {
            SCOPED_TRACE(::testing::Message() << "cell " << cx << ", " << cy);
            const Interpolated origin = point(image, cx, cy, 0.0, 0.0);
            EXPECT_EQ(bits(f(cx, cy)), bits(origin.value));
            // At a node the gradient must equal the central difference exactly: subtract first,
            // then multiply by 0.5, bit for bit.
            EXPECT_EQ(bits((f(cx + 1, cy) - f(cx - 1, cy)) * 0.5), bits(origin.grad_x));
            EXPECT_EQ(bits((f(cx, cy + 1) - f(cx, cy - 1)) * 0.5), bits(origin.grad_y));
            // Only the origin corner is checked bit for bit; the other three corners pass through
            // the cubic polynomial's arithmetic and pick up rounding.
            const double tol = 1e-12 * 256.0;
            EXPECT_NEAR(f(cx + 1, cy), point(image, cx, cy, 1.0, 0.0).value, tol);
            EXPECT_NEAR(f(cx, cy + 1), point(image, cx, cy, 0.0, 1.0).value, tol);
            EXPECT_NEAR(f(cx + 1, cy + 1), point(image, cx, cy, 1.0, 1.0).value, tol);
        }
}

struct Polynomial {
    const char *what;
    std::function<double(double, double)> f, fx, fy;
};

// Degree at most 2 in each axis: central differences are exact, so the
// bicubic cell reproduces value and derivatives everywhere.
TEST(PointCubic, ReproducesBiquadraticPolynomials) {
    const Polynomial polys[] = {
        {"constant", [](double, double) { return 7.5; }, [](double, double) { return 0.0; },
         [](double, double) { return 0.0; }},
        {"2x - 3y + 1", [](double x, double y) { return 2 * x - 3 * y + 1; },
         [](double, double) { return 2.0; }, [](double, double) { return -3.0; }},
        {"x^2", [](double x, double) { return x * x; }, [](double x, double) { return 2 * x; },
         [](double, double) { return 0.0; }},
        {"x*y", [](double x, double y) { return x * y; }, [](double, double y) { return y; },
         [](double x, double) { return x; }},
        {"x^2*y^2", [](double x, double y) { return x * x * y * y; },
         [](double x, double y) { return 2 * x * y * y; },
         [](double x, double y) { return 2 * x * x * y; }},
    };
    // The fractions stay below 1, so every sample remains inside its cell; 0.999 probes close to
    // the far edge.
    const double fractions[] = {0.0, 0.25, 0.5, 0.8125, 0.999};
    for (const Polynomial &p : polys) {
        SCOPED_TRACE(p.what);
        const auto image = foundation_test::formula_image(kRows, kCols, p.f);
        // Steps of 2 and 3 sample cx = 1, 3, 5 and cy = 1, 4, 7 instead of every cell.
        for (int cx = 1; cx <= kRows - 3; cx += 2)
            for (int cy = 1; cy <= kCols - 3; cy += 3)
                for (double s : fractions)
                    for (double t : fractions) {
                        const double x = cx + s, y = cy + t;
                        // Relative tolerance. For x^2*y^2 at (5.999, 7.999), f is about 2302.6, so
                        // tol is about 2.3e-8.
                        const double tol = 1e-11 * (1.0 + std::fabs(p.f(x, y)));
                        const Interpolated r = point(image, cx, cy, s, t);
                        ASSERT_NEAR(p.f(x, y), r.value, tol) << x << ", " << y;
                        ASSERT_NEAR(p.fx(x, y), r.grad_x, tol) << x << ", " << y;
                        ASSERT_NEAR(p.fy(x, y), r.grad_y, tol) << x << ", " << y;
                    }
    }
}

TEST(PointCubic, DoesNotReproduceACubic) {
    const auto image = foundation_test::formula_image(kRows, kCols, [](double x, double) { return x * x * x; });
    // Central differences give 3x^2 + 1 at the nodes, and the cell's
    // Hermite polynomial is off by 3/32 a quarter of the way in.
    const Interpolated node = point(image, 3, 4, 0.0, 0.0);
    // The central difference at x = 3 is (4^3 - 2^3) / 2 = 28 = 3*9 + 1. It is an exact integer,
    // so plain equality holds.
    EXPECT_EQ(3 * 9.0 + 1, node.grad_x);
    const Interpolated quarter = point(image, 3, 4, 0.25, 0.0);
    // 3.25^3 = 34.328125, so the interpolated value should be about 34.421875.
    EXPECT_NEAR(3.25 * 3.25 * 3.25 + 3.0 / 32.0, quarter.value, 1e-12);
}

TEST(PointCubic, ContinuousAcrossCellBorders) {
    const auto image = foundation_test::speckle_image(kRows, kCols, 9);
    const double tol = 1e-10;
    const double along[] = {0.0, 0.3, 0.71, 1.0};
    // cx stops at kRows-4 so that the neighbouring cell cx+1 is still a valid cell.
    for (int cx = 1; cx <= kRows - 4; ++cx)
        for (int cy = 1; cy <= kCols - 3; ++cy)
            for (double t : along) {
                // The far edge (s = 1) of one cell must meet the near edge (s = 0) of the next in
                // value and in both gradients.
                const Interpolated end = point(image, cx, cy, 1.0, t);
                const Interpolated next = point(image, cx + 1, cy, 0.0, t);
                EXPECT_NEAR(next.value, end.value, tol);
                EXPECT_NEAR(next.grad_x, end.grad_x, tol);
                EXPECT_NEAR(next.grad_y, end.grad_y, tol);
            }
    // The same check across column borders; here cy stops at kCols-4.
    for (int cx = 1; cx <= kRows - 3; ++cx)
        for (int cy = 1; cy <= kCols - 4; ++cy)
            for (double s : along) {
                const Interpolated end = point(image, cx, cy, s, 1.0);
                const Interpolated next = point(image, cx, cy + 1, s, 0.0);
                EXPECT_NEAR(next.value, end.value, tol);
                EXPECT_NEAR(next.grad_x, end.grad_x, tol);
                EXPECT_NEAR(next.grad_y, end.grad_y, tol);
            }
}

TEST(PointCubic, AddsOntoTheOutputs) {
    const auto image = foundation_test::speckle_image(kRows, kCols, 13);
    const Interpolated once = point(image, 3, 5, 0.375, 0.625);
    // `once` is fed back in as the starting content, so each output should become roughly twice
    // its first value. The value tolerance is relative; the gradient tolerances are absolute.
    const Interpolated twice = point(image, 3, 5, 0.375, 0.625, once);
    EXPECT_NEAR(2 * once.value, twice.value, 1e-12 * std::fabs(once.value));
    EXPECT_NEAR(2 * once.grad_x, twice.grad_x, 1e-10);
    EXPECT_NEAR(2 * once.grad_y, twice.grad_y, 1e-10);
    // Each sum starts from the prior content, term by term.
    const Interpolated start{100.0, -3.5, 0.125};
    // Bit equality with a nonzero start pins down the order of additions, not just the final sum.
    EXPECT_TRUE(same_bits(foundation_test::reference_point(image.data(), kCols, 3, 5, 0.375, 0.625, start),
                          point(image, 3, 5, 0.375, 0.625, start)));
}

TEST(PointCubic, MatchesSlowReferenceBitForBit) {
    // The fixed seed makes every run draw the same cells and fractions.
    std::mt19937_64 rng(404);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> cell_x(1, kRows - 3), cell_y(1, kCols - 3);
    // The special fractions are the nodes, the midpoint, a tiny offset, and the largest double
    // below 1.
    const double special[] = {0.0, 0.5, 1.0, 0x1p-30, 1.0 - 0x1p-53};
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        const auto image = foundation_test::speckle_image(kRows, kCols, seed);
        for (int k = 0; k < 200; ++k) {
            const int cx = cell_x(rng), cy = cell_y(rng);
            // For k = 0..24, s = special[k % 5] and t = special[k / 5] cover all 25 pairs of
            // special fractions once; the remaining 175 draws are uniform.
            const double s = k < 25 ? special[k % 5] : unit(rng);
            const double t = k < 25 ? special[k / 5] : unit(rng);
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " cell " << cx << ", " << cy
                                              << " fractions " << s << ", " << t);
            ASSERT_TRUE(same_bits(foundation_test::reference_point(image.data(), kCols, cx, cy, s, t),
                                  point(image, cx, cy, s, t)));
        }
    }
}

} // namespace
