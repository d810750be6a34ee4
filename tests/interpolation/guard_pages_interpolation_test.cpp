// The interpolation exports on arrays that end (or begin) at an inaccessible
// page, at every cell the callers' limits allow. A read one element outside
// the image or the table faults.
#include "guarded_array.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The fixture itself: the element just outside the array is unreadable.
TEST(GuardedArrayDeathTest, OneElementOutsideFaults) {
    // The threadsafe style re-executes the test binary for each death check, so the child does not
    // depend on the forked parent's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two five-element arrays: one guarded after its end, the other before its start.
    GuardedArray<double> after(5, Guard::After), before(5, Guard::Before);
    // The reads are volatile so they are not optimised away.
    const volatile double *past_end = after.data() + after.size();
    const volatile double *before_start = before.data() - 1;
    // An empty pattern accepts any output; only the crash is checked.
    EXPECT_DEATH((void)*past_end, "");
    EXPECT_DEATH((void)*before_start, "");
}

// Each test runs once with the guard after the arrays and once with it before.
class GuardPages : public ::testing::TestWithParam<Guard> {};

// Every pixel gets its own value, 3x + 0.25y^2 + 1; pixel (1, 2) holds 5.
std::vector<double> ramp_image(int32_t rows, int32_t cols) {
    std::vector<double> img(static_cast<size_t>(rows) * cols);
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y) img[static_cast<size_t>(x) * cols + y] = 3.0 * x + 0.25 * y * y + 1.0;
    return img;
}

// Sizes below five leave no pixel outside the band, 5 leaves one, and 6 and 9 leave more.
const int32_t kSizes[] = {1, 2, 4, 5, 6, 9};
// 0.999 keeps a position inside its cell while coming close to the next one.
const double kFractions[] = {0.0, 0.5, 0.999};

TEST_P(GuardPages, PointCubicAtEveryAllowedCell) {
    for (int32_t rows : {4, 5, 7})
        for (int32_t cols : {4, 6, 9}) {
            // The image is copied into an array whose end or start touches the guard page.
            const GuardedArray<double> image(ramp_image(rows, cols), GetParam());
            auto f = [&](int32_t x, int32_t y) { return image[static_cast<size_t>(x) * cols + y]; };
            // With cx from 1 to rows - 3, the reference stencil's reads from cx - 1 to cx + 2 stay
            // inside the image; for 4 rows only cell 1 qualifies.
            for (int32_t cx = 1; cx <= rows - 3; ++cx)
                for (int32_t cy = 1; cy <= cols - 3; ++cy)
                    for (double fx : kFractions)
                        for (double fy : kFractions) {
                            double v = 0.0, gx = 0.0, gy = 0.0;
                            interpolate_point_cubic(cx, cy, fx, fy, image.data(), &v, &gx, &gy, cols);
                            // Only zero fractions are checked: value is the pixel and the
                            // gradients are central differences.
                            if (fx == 0.0 && fy == 0.0) {
                                EXPECT_EQ(v, f(cx, cy));
                                EXPECT_EQ(gx, (f(cx + 1, cy) - f(cx - 1, cy)) * 0.5);
                                EXPECT_EQ(gy, (f(cx, cy + 1) - f(cx, cy - 1)) * 0.5);
                            }
                        }
        }
}

TEST_P(GuardPages, FrameCubicOnEveryShape) {
    // All 36 shapes, including 1 by 1 and images too narrow for any interior pixel.
    for (int32_t rows : kSizes)
        for (int32_t cols : kSizes) {
            const GuardedArray<double> image(ramp_image(rows, cols), GetParam());
            // The table is guarded on the same side as the image, so writing past either end would
            // also fault.
            GuardedArray<double> table(16 * static_cast<size_t>(rows) * cols, GetParam());
            interpolate_frame_cubic(table.data(), image.data(), rows, cols);
            for (int32_t x = 0; x < rows; ++x)
                for (int32_t y = 0; y < cols; ++y) {
                    const double *e = &table[16 * (static_cast<size_t>(x) * cols + y)];
                    // Same band rule as the frame routine: within two pixels of any edge.
                    const bool band = x < 2 || x > rows - 3 || y < 2 || y > cols - 3;
                    // Element 0 of an entry is the pixel itself.
                    EXPECT_EQ(e[0], band ? 0.0 : image[static_cast<size_t>(x) * cols + y]);
                }
        }
}

TEST_P(GuardPages, Interpolate2dAtEveryCellOfTheTable) {
    for (int32_t rows : kSizes)
        for (int32_t cols : kSizes) {
            std::vector<double> positions;
            // Nine positions per pixel, every fraction pair, covering the whole table, band
            // included.
            for (int32_t x = 0; x < rows; ++x)
                for (int32_t y = 0; y < cols; ++y)
                    for (double fx : kFractions)
                        for (double fy : kFractions) {
                            positions.push_back(x + fx);
                            positions.push_back(y + fy);
                        }
            const int32_t n = static_cast<int32_t>(positions.size() / 2);
            const GuardedArray<double> image(ramp_image(rows, cols), GetParam());
            // Each input and output array, including the sizes and settings, is guarded, so a read
            // past any of them faults.
            const GuardedArray<double> coords(positions, GetParam());
            GuardedArray<double> table(16 * static_cast<size_t>(rows) * cols, GetParam());
            GuardedArray<double> values(static_cast<size_t>(n), GetParam());
            const GuardedArray<int32_t> dims(std::vector<int32_t>{rows, cols, n}, GetParam());
            // Two threads with chunk size three.
            const GuardedArray<int32_t> settings(std::vector<int32_t>{2, 3}, GetParam());
            interpolate2d(coords.data(), values.data(), table.data(), image.data(), dims.data(),
                          settings.data());
            for (int32_t k = 0; k < n; ++k) {
                const double x = coords[2 * k], y = coords[2 * k + 1];
                // Band membership uses the continuous position: 11.5 in a 13-row image is already
                // in the band.
                const bool band = x < 2 || x >= rows - 2 || y < 2 || y >= cols - 2;
                if (band)
                    EXPECT_EQ(values[k], 0.0) << x << ", " << y;
                else if (x == std::floor(x) && y == std::floor(y))
                    EXPECT_EQ(values[k], image[static_cast<size_t>(x) * cols + static_cast<size_t>(y)]);
            }
        }
}

TEST_P(GuardPages, SolversReadAndWriteOnlyTheirArrays) {
    GuardedArray<double> rhs(std::vector<double>{1, 2, 3, 4, 5, 6}, GetParam());
    std::vector<double> identity(36, 0.0);
    // A stride of 7 puts a 1 at indices 0, 7, ..., 35, the diagonal of a row-major 6 by 6
    // identity.
    for (int k = 0; k < 6; ++k) identity[7 * k] = 1.0;
    GuardedArray<double> matrix(identity, GetParam());
    GuardedArray<double> solution(6, GetParam());
    // Both six-by-six solvers must return the right-hand side unchanged for the identity.
    for (auto solve : {inv36, inv6x6}) {
        solve(rhs.data(), matrix.data(), solution.data());
        for (int k = 0; k < 6; ++k) EXPECT_EQ(solution[k], k + 1.0);
    }

    // A symmetric tridiagonal 3 by 3 matrix with right-hand side (1, 2, 3).
    const GuardedArray<double> a(std::vector<double>{2, 1, 0, 1, 3, 1, 0, 1, 4}, GetParam());
    const GuardedArray<double> b(std::vector<double>{1, 2, 3}, GetParam());
    GuardedArray<double> x(std::vector<double>{9, 9, 9}, GetParam());
    // The solution array is prefilled with 9s; after inv2x3 the test expects x[0] to still hold 9.
    inv2x3(a.data(), b.data(), x.data());
    EXPECT_EQ(x[0], 9.0);
    inv3x3(a.data(), b.data(), x.data());
    // Checks the exact solution (1/3, 1/3, 2/3): row 1 gives 2/3 + 1/3 = 1, row 2 gives 1/3 + 1 +
    // 2/3 = 2, row 3 gives 1/3 + 8/3 = 3.
    EXPECT_EQ(x[0], 1.0 / 3.0);
    EXPECT_EQ(x[1], 1.0 / 3.0);
    EXPECT_EQ(x[2], 2.0 / 3.0);
}

// Instances are named after the guard side through guard_name.
INSTANTIATE_TEST_SUITE_P(Sides, GuardPages, ::testing::Values(Guard::After, Guard::Before),
                         [](const auto &info) { return std::string(guard_name(info.param)); });

} // namespace
