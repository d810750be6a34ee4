// interpolate_frame_cubic: the zero border band, degenerate sizes, and every
// entry outside the band equal to the reference cell coefficients, which the
// power sums turn into exactly what interpolate_point_cubic returns.
#include "bicubic_reference.hpp"
#include "bits.hpp"
#include "images.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <random>
#include <vector>

namespace {

using foundation_test::bits;
using foundation_test::same_bits;

// Table entries are prefilled with this value so entries the routine never writes can be told from
// written zeros.
constexpr double kSentinel = -1.25e33;

// True for pixels within two of any edge; for 13 rows these are rows 0, 1, 11 and 12.
bool in_band(int x, int y, int rows, int cols) {
    return x < 2 || x > rows - 3 || y < 2 || y > cols - 3;
}

// Builds a table of 16 coefficients per pixel, prefilled with the sentinel first.
std::vector<double> table_of(const std::vector<double> &image, int rows, int cols) {
    std::vector<double> table(16 * image.size(), kSentinel);
    interpolate_frame_cubic(table.data(), image.data(), rows, cols);
    return table;
}

// Each size has a zero or negative side; the buffer is sized for a 6 by 6 image.
TEST(FrameCubic, NonPositiveSizesWriteNothing) {
    const auto image = foundation_test::speckle_image(6, 6, 1);
    const int sizes[][2] = {{0, 6}, {6, 0}, {-3, 6}, {6, -1}, {0, 0}, {-2, -2}};
    for (const auto &size : sizes) {
        std::vector<double> table(16 * 36, kSentinel);
        interpolate_frame_cubic(table.data(), image.data(), size[0], size[1]);
        // All 576 entries must still be the sentinel, so nothing was written.
        for (double v : table) ASSERT_EQ(bits(kSentinel), bits(v)) << size[0] << " x " << size[1];
    }
}

// With fewer than five rows or columns no pixel can lie outside the band; for 4 rows, 2 <= x <= 1
// has no solution.
TEST(FrameCubic, ImagesNarrowerThanFiveAreAllZero) {
    const int sizes[][2] = {{1, 1}, {4, 9}, {9, 4}, {3, 3}, {4, 4}, {2, 12}};
    for (const auto &size : sizes) {
        const auto image = foundation_test::speckle_image(size[0], size[1], 2);
        const auto table = table_of(image, size[0], size[1]);
        // Every entry must be written as zero, not left at the sentinel.
        for (double v : table) ASSERT_EQ(0.0, v) << size[0] << " x " << size[1];
    }
}

// In a 5 by 5 image only pixel (2, 2), index 12, is outside the band.
TEST(FrameCubic, FiveByFiveHasOnlyTheCentreEntry) {
    const auto image = foundation_test::speckle_image(5, 5, 3);
    const auto table = table_of(image, 5, 5);
    const auto centre = foundation_test::reference_coefficients(image.data(), 5, 2, 2);
    for (int p = 0; p < 25; ++p)
        if (p == 2 * 5 + 2)
            EXPECT_TRUE(same_bits(centre.a, &table[16 * p], 16));
        else
            for (int r = 0; r < 16; ++r) ASSERT_EQ(0.0, table[16 * p + r]) << "pixel " << p;
}

TEST(FrameCubic, ConstantImage) {
    const int rows = 7, cols = 8;
    const double c = 0.1;
    // On a constant image every central difference is zero, so an interior entry holds c as
    // coefficient 0 and zero elsewhere.
    const auto table = table_of(std::vector<double>(rows * cols, c), rows, cols);
    for (int x = 0; x < rows; ++x)
        for (int y = 0; y < cols; ++y)
            for (int r = 0; r < 16; ++r)
                ASSERT_EQ(r == 0 && !in_band(x, y, rows, cols) ? c : 0.0, table[16 * (x * cols + y) + r])
                    << x << ", " << y << ", " << r;
}

// Band zeros and reference coefficients for every pixel, whatever the
// thread count in effect.
TEST(FrameCubic, EveryEntryMatchesTheReference) {
    const int rows = 13, cols = 10;
    const auto image = foundation_test::speckle_image(rows, cols, 4);
    // The thread count in effect is saved here and restored after the loop.
    const int saved = omp_get_max_threads();
    for (int threads : {1, 2, 5}) {
        // Each thread count must give the same band zeros and reference coefficients.
        omp_set_num_threads(threads);
        const auto table = table_of(image, rows, cols);
        for (int x = 0; x < rows; ++x)
            for (int y = 0; y < cols; ++y) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, pixel " << x << ", " << y);
                const double *entry = &table[16 * (x * cols + y)];
                if (in_band(x, y, rows, cols)) {
                    for (int r = 0; r < 16; ++r) ASSERT_EQ(0.0, entry[r]);
                } else {
                    const auto ref = foundation_test::reference_coefficients(image.data(), cols, x, y);
                    // Interior entries must equal the reference coefficients bit for bit.
                    ASSERT_TRUE(same_bits(ref.a, entry, 16));
                }
            }
    }
    omp_set_num_threads(saved);
}

TEST(FrameCubic, PowerSumsOfAnEntryEqualThePointRoutine) {
    const int rows = 16, cols = 12;
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Cells are drawn only outside the band: rows 2 to 13, columns 2 to 9.
    std::uniform_int_distribution<int> cell_x(2, rows - 3), cell_y(2, cols - 3);
    for (uint64_t seed = 20; seed < 24; ++seed) {
        const auto image = foundation_test::speckle_image(rows, cols, seed);
        const auto table = table_of(image, rows, cols);
        for (int k = 0; k < 300; ++k) {
            const int cx = cell_x(rng), cy = cell_y(rng);
            // Every seventh draw forces s to 0 and every fifth forces t to 0, so the cell's edges
            // are covered.
            const double s = k % 7 == 0 ? 0.0 : unit(rng), t = k % 5 == 0 ? 0.0 : unit(rng);
            const auto from_table =
                foundation_test::reference_power_sums(&table[16 * (cx * cols + cy)], s, t);
            double v = 0, gx = 0, gy = 0;
            interpolate_point_cubic(cx, cy, s, t, image.data(), &v, &gx, &gy, cols);
            SCOPED_TRACE(::testing::Message() << "cell " << cx << ", " << cy << " at " << s << ", " << t);
            // The value and both gradients must equal the point routine's, bit for bit.
            ASSERT_EQ(bits(from_table.value), bits(v));
            ASSERT_EQ(bits(from_table.grad_x), bits(gx));
            ASSERT_EQ(bits(from_table.grad_y), bits(gy));
        }
    }
}

} // namespace
