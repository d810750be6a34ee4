// Known deformations are recovered in every interpolation mode: whole-pixel
// shifts exactly, a sub-pixel translation and a small affine warp of a smooth
// analytic speckle to about a hundredth of a pixel.
#include "engine_support.hpp"

#include <gtest/gtest.h>

namespace engine_test {
namespace {

// Each recovery case runs once in each of these modes, bilinear and bicubic, on pixel images and
// on tables.
constexpr Mode kModes[] = {Mode::BilinearPixel, Mode::BilinearTable, Mode::BicubicPixel,
                           Mode::BicubicTable};

// A record holds the displacement in elements 0 and 1, four gradients in 2 to 5 and the
// correlation in 6. A whole-pixel shift must give the shift exactly, zero gradients and a
// correlation of 1.
TEST(EngineRecovery, WholePixelShiftGivesIntegerDisplacementAndZeroGradients) {
    const int n = 48;
    const Speckle speckle(n, n);
    struct Shift {
        int sx, sy;
    };
    for (const Shift shift : {Shift{0, 0}, Shift{2, -3}, Shift{-1, 1}, Shift{3, 3}}) {
        for (const Mode mode : kModes) {
            SCOPED_TRACE(::testing::Message() << mode_name(mode) << " shift " << shift.sx << ","
                                              << shift.sy);
            Problem p;
            p.rows = p.cols = n;
            p.reference = sample_image(n, n, speckle);
            // The deformed pixel (x, y) shows the reference at (x - sx, y - sy), so every point's
            // true displacement is (sx, sy).
            p.use_mode(mode, sample_image(n, n, [&](double x, double y) {
                           return speckle(x - shift.sx, y - shift.sy);
                       }));
            p.subset = square(7);
            p.search = square(3);
            p.add_point(20, 24);
            // The position is fractional, and the uniform shift must still give integer results
            // there.
            p.add_point(24.6, 20.3);
            p.add_point(27, 27, shift.sx, shift.sy); // starts on the answer
            p.run();
            for (std::size_t i = 0; i < 3; ++i) {
                const double *r = p.record(i);
                EXPECT_NEAR(r[0], shift.sx, 1e-9) << "point " << i;
                EXPECT_NEAR(r[1], shift.sy, 1e-9) << "point " << i;
                for (int k = 2; k < 6; ++k) EXPECT_NEAR(r[k], 0.0, 1e-9) << "point " << i;
                EXPECT_NEAR(r[6], 1.0, 1e-9) << "point " << i;
            }
        }
    }
}

// Deformed image of the map X = A·x + b applied to the reference speckle:
// the deformed pixel X shows the reference at A^-1·(X - b).
struct Affine {
    double a00, a01, a10, a11, b0, b1;
    // The displacement A·x + b - x is taken at the integer pixel, then the gradients follow in
    // record order du/dx, dv/dx, du/dy, dv/dy. For the third warp at (28, 30), u = 0.01·28 +
    // 0.006·30 + 0.35 = 0.81 and v = -0.004·28 - 0.008·30 - 0.6 = -0.952.
    std::vector<double> expected(int xp, int yp) const {
        return {(a00 - 1) * xp + a01 * yp + b0, a10 * xp + (a11 - 1) * yp + b1, a00 - 1, a10,
                a01, a11 - 1};
    }
};

TEST(EngineRecovery, SubPixelTranslationAndAffineWarpInEveryMode) {
    const int n = 64;
    const Speckle speckle(n, n, 3.0);
    const Affine warps[] = {
        {1.0, 0.0, 0.0, 1.0, 0.3, -0.45},
        {1.0, 0.0, 0.0, 1.0, -1.7, 0.62},
        {1.01, 0.006, -0.004, 0.992, 0.35, -0.6},
    };
    for (const Affine &w : warps) {
        const double det = w.a00 * w.a11 - w.a01 * w.a10;
        const std::vector<double> raw = sample_image(n, n, [&](double X, double Y) {
            const double ex = X - w.b0, ey = Y - w.b1;
            // A^-1 is applied to (X - b) as the 2x2 adjugate divided by det, so no inverse matrix
            // is formed.
            return speckle((w.a11 * ex - w.a01 * ey) / det, (-w.a10 * ex + w.a00 * ey) / det);
        });
        for (const Mode mode : kModes) {
            SCOPED_TRACE(::testing::Message() << mode_name(mode) << " warp b = " << w.b0 << ","
                                              << w.b1 << " a00 = " << w.a00);
            Problem p;
            p.rows = p.cols = n;
            p.reference = sample_image(n, n, speckle);
            p.use_mode(mode, raw);
            p.subset = square(10);
            p.search = square(2);
            p.settings.max_iterations = 40;
            p.add_point(28, 30);
            p.add_point(33.5, 35.2);
            p.add_point(36, 27);
            p.run();
            for (std::size_t i = 0; i < 3; ++i) {
                const double *r = p.record(i);
                const std::vector<double> e =
                    w.expected(static_cast<int>(p.coords[2 * i]), static_cast<int>(p.coords[2 * i + 1]));
                EXPECT_NEAR(r[0], e[0], 0.01) << "point " << i;
                EXPECT_NEAR(r[1], e[1], 0.01) << "point " << i;
                // Gradients are held to 2e-3; the displacements above are held to a hundredth of a
                // pixel.
                for (int k = 2; k < 6; ++k) EXPECT_NEAR(r[k], e[k], 2e-3) << "point " << i << " k " << k;
                EXPECT_GT(r[6], 0.99) << "point " << i;
            }
        }
    }
}

} // namespace
} // namespace engine_test
