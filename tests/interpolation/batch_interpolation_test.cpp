// interpolate2d: the table it leaves, values equal to the point routine,
// border band and out-of-table positions, and independence of the thread
// count and chunk size.
#include "bits.hpp"
#include "images.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using foundation_test::bits;
using foundation_test::same_bits;

// The image is 14 rows by 12 columns, so positions with x in [2, 12) and y in [2, 10) lie outside
// the two-pixel border band and get an interpolated value; every other position is expected to
// give zero.
constexpr int kRows = 14, kCols = 12;
// Both output buffers are prefilled with this value, so any entry the routine never writes still
// reads back as it bit for bit.
constexpr double kSentinel = 3.0e99;

// Holds both outputs of one interpolate2d call: the per-point values and the table of 16
// coefficients per pixel.
struct Batch {
    std::vector<double> values, table;
};

// num_points is passed separately from the coordinate count so tests can hand in zero or negative
// counts for a non-empty coordinate list; threads and chunk go into the settings array unchanged.
Batch run_batch(const std::vector<double> &image, const std::vector<double> &coords,
                int32_t num_points, int32_t threads = 2, int32_t chunk = 3) {
    // The values buffer has one slot more than there are coordinate pairs; with the table, it
    // starts at the sentinel so a stray write shows up as a changed value.
    Batch b{std::vector<double>(coords.size() / 2 + 1, kSentinel),
            std::vector<double>(16 * image.size(), kSentinel)};
    // interpolate2d takes rows, columns and point count packed in that order.
    const int32_t dims[3] = {kRows, kCols, num_points};
    const int32_t settings[2] = {threads, chunk};
    // Argument order is coordinates, values, table, image, sizes, settings.
    interpolate2d(coords.data(), b.values.data(), b.table.data(), image.data(), dims, settings);
    return b;
}

// Interpolates every coordinate pair with the default two threads and chunk size three.
Batch run_batch(const std::vector<double> &image, const std::vector<double> &coords) {
    return run_batch(image, coords, static_cast<int32_t>(coords.size() / 2));
}

// The table is zero-initialised, not prefilled, because only its comparison with interpolate2d's
// table matters.
std::vector<double> frame_table(const std::vector<double> &image) {
    std::vector<double> table(16 * image.size());
    interpolate_frame_cubic(table.data(), image.data(), kRows, kCols);
    return table;
}

// Splits a position into its cell origin and fractions in [0, 1); for x = 6.5 the cell row is 6
// and the fraction 0.5. The gradients are discarded, and kCols is the row stride.
double point_value(const std::vector<double> &image, double x, double y) {
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    double v = 0, gx = 0, gy = 0;
    interpolate_point_cubic(cx, cy, x - cx, y - cy, image.data(), &v, &gx, &gy, kCols);
    return v;
}

// Random positions over the whole table, band included.
std::vector<double> random_positions(int n, uint64_t seed) {
    // A fixed seed makes the positions the same on every run.
    std::mt19937_64 rng(seed);
    // The ranges cover the whole image, so about half the positions fall in the border band.
    std::uniform_real_distribution<double> x(0.0, kRows), y(0.0, kCols);
    std::vector<double> coords;
    // Coordinates are stored interleaved as x, y pairs.
    for (int k = 0; k < n; ++k) coords.insert(coords.end(), {x(rng), y(rng)});
    return coords;
}

// The test body can change the OpenMP thread count, because interpolate2d leaves its own count in
// effect, so the count in effect before each test is put back afterwards.
class Batch2d : public ::testing::Test {
protected:
    void SetUp() override { saved_threads_ = omp_get_max_threads(); }
    void TearDown() override { omp_set_num_threads(saved_threads_); }
    // A fixed speckle image of the table's size, seed 17.
    const std::vector<double> image_ = foundation_test::speckle_image(kRows, kCols, 17);

private:
    int saved_threads_ = 1;
};

TEST_F(Batch2d, ResultsDoNotDependOnThreadsOrChunks) {
    const auto coords = random_positions(301, 1);
    // One thread with chunk size one is the baseline every other setting must reproduce.
    const Batch first = run_batch(image_, coords, 301, 1, 1);
    // Zero and negative thread counts and chunk sizes are included; they must still give the
    // baseline's results.
    const int settings[][2] = {{2, 1}, {3, 7}, {4, 1000}, {2, 64}, {0, 0}, {-1, -5}};
    for (const auto &s : settings) {
        SCOPED_TRACE(::testing::Message() << s[0] << " threads, chunk " << s[1]);
        const Batch b = run_batch(image_, coords, 301, s[0], s[1]);
        // Both the values and the table must match bit for bit, including the spare value slot.
        EXPECT_TRUE(same_bits(first.values.data(), b.values.data(), first.values.size()));
        EXPECT_TRUE(same_bits(first.table.data(), b.table.data(), first.table.size()));
    }
}

TEST_F(Batch2d, LeavesTheFrameTableAndMatchesThePointRoutine) {
    const auto coords = random_positions(500, 2);
    const Batch b = run_batch(image_, coords);
    const auto table = frame_table(image_);
    // The table interpolate2d leaves must equal the one interpolate_frame_cubic builds alone.
    EXPECT_TRUE(same_bits(table.data(), b.table.data(), table.size()));
    int interior = 0;
    for (int n = 0; n < 500; ++n) {
        const double x = coords[2 * n], y = coords[2 * n + 1];
        SCOPED_TRACE(::testing::Message() << "position " << x << ", " << y);
        // Same interior bounds as the band: x in [2, 12), y in [2, 10).
        if (x >= 2 && x < kRows - 2 && y >= 2 && y < kCols - 2) {
            ++interior;
            ASSERT_EQ(bits(point_value(image_, x, y)), bits(b.values[n]));
        } else {
            // Band positions must yield exactly zero, not a sentinel or an extrapolation.
            ASSERT_EQ(0.0, b.values[n]);
        }
    }
    // The interior covers (10/14) * (8/12), about 48% of the sampled area, so roughly 238 of 500
    // points are expected; at least 200 keeps the check meaningful.
    EXPECT_GT(interior, 200);
}

TEST_F(Batch2d, NoPointsStillBuildsTheTable) {
    const auto coords = random_positions(4, 3);
    // Zero and a negative count must leave every value untouched yet still fill the table.
    for (int32_t n : {0, -4}) {
        const Batch b = run_batch(image_, coords, n);
        for (double v : b.values) EXPECT_EQ(bits(kSentinel), bits(v));
        const auto table = frame_table(image_);
        EXPECT_TRUE(same_bits(table.data(), b.table.data(), table.size()));
    }
}

TEST_F(Batch2d, IntegralPositionsGiveThePixel) {
    std::vector<double> coords;
    // Rows 2 to 11 and columns 2 to 9, the 80 integral positions outside the band.
    for (int x = 2; x <= kRows - 3; ++x)
        for (int y = 2; y <= kCols - 3; ++y) coords.insert(coords.end(), {double(x), double(y)});
    const Batch b = run_batch(image_, coords);
    for (std::size_t n = 0; n < coords.size() / 2; ++n) {
        const int x = int(coords[2 * n]), y = int(coords[2 * n + 1]);
        // With both fractions zero, the value must be the pixel itself, bit for bit.
        EXPECT_EQ(bits(image_[x * kCols + y]), bits(b.values[n])) << x << ", " << y;
    }
}

TEST_F(Batch2d, BorderBandGivesZero) {
    // The largest double below 2, the last position still on the band side of the low edge.
    const double below_two = std::nextafter(2.0, 0.0);
    // Positions at and beyond 12 in x or 10 in y, below 2 on either axis, and the origin, all
    // inside the band.
    const double band[][2] = {
        {kRows - 2.0, 5.5}, {kRows - 1.5, 5.5}, {1.0, 5.5}, {1.5, 5.5}, {below_two, 5.5},
        {6.5, kCols - 2.0}, {6.5, kCols - 1.25}, {6.5, 1.0}, {6.5, below_two}, {0.0, 0.0}};
    std::vector<double> coords;
    for (const auto &p : band) coords.insert(coords.end(), {p[0], p[1]});
    // Just inside the band's edge on both sides: interpolated values.
    const double last_x = std::nextafter(kRows - 2.0, 0.0), last_y = std::nextafter(kCols - 2.0, 0.0);
    // Adds three interior points after the band points: each high edge approached from below, and
    // the corner (2, 2).
    coords.insert(coords.end(), {last_x, 5.5, 6.5, last_y, 2.0, 2.0});
    const Batch b = run_batch(image_, coords);
    const std::size_t nb = std::size(band);
    for (std::size_t n = 0; n < nb; ++n) EXPECT_EQ(0.0, b.values[n]) << band[n][0] << ", " << band[n][1];
    EXPECT_EQ(bits(point_value(image_, last_x, 5.5)), bits(b.values[nb]));
    EXPECT_EQ(bits(point_value(image_, 6.5, last_y)), bits(b.values[nb + 1]));
    // Position (2, 2) is integral, so it gives the pixel at row 2, column 2.
    EXPECT_EQ(bits(image_[2 * kCols + 2]), bits(b.values[nb + 2]));
    // These non-zero checks keep the two edge values from agreeing with the point routine merely
    // by both being zero.
    EXPECT_NE(0.0, b.values[nb]);
    EXPECT_NE(0.0, b.values[nb + 1]);
}

// The table sits between two inaccessible pages, so a read before or after
// it would fault.
TEST_F(Batch2d, PositionsOutsideTheTableGiveZeroAndReadNothing) {
    // Page size at run time, used for the guard layout below.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // 16 doubles for each of 14 * 12 pixels: 21504 bytes.
    const std::size_t table_bytes = 16 * sizeof(double) * kRows * kCols;
    // Rounded up to whole pages; with 4096-byte pages that is 24576.
    const std::size_t inner = (table_bytes + page - 1) / page * page;
    // 16 * 8 * 13 = 1664 bytes.
    ASSERT_GE(page, 16 * sizeof(double) * (kCols + 1)); // a row of entries fits in a guard page
    // Room for the rounded table plus one guard page on each side.
    void *region = mmap(nullptr, inner + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, region);
    char *base = static_cast<char *>(region);
    ASSERT_EQ(0, mprotect(base, page, PROT_NONE));
    ASSERT_EQ(0, mprotect(base + page + inner, page, PROT_NONE));
    // The table is placed so its last byte sits right against the trailing guard page.
    double *table = reinterpret_cast<double *>(base + page + inner - table_bytes);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Negative, at or past the last row or column, huge, infinite and NaN coordinates, in either
    // axis or both.
    const double outside[][2] = {
        {-0.5, 5.0},  {-1.0, 0.0},  {0.0, -0.25}, {-3.0, -3.0}, {kRows, 5.0}, {kRows + 0.5, kCols - 1.0},
        {5.0, kCols}, {kRows - 1.0, kCols + 0.5}, {1e300, 5.0}, {5.0, -1e300}, {nan, 5.0}, {5.0, nan},
        {inf, 5.0},   {-inf, 5.0},  {5.0, inf},   {nan, nan},   {kRows * 4.0, kCols * 4.0}};
    std::vector<double> coords;
    for (const auto &p : outside) coords.insert(coords.end(), {p[0], p[1]});
    // Prefilled with the sentinel so a position left unwritten fails the zero check.
    std::vector<double> values(std::size(outside), kSentinel);
    const int32_t dims[3] = {kRows, kCols, static_cast<int32_t>(std::size(outside))};
    const int32_t settings[2] = {2, 1};
    // The guarded table is passed, so interpolate2d builds it there before any position is looked
    // up.
    interpolate2d(coords.data(), values.data(), table, image_.data(), dims, settings);
    for (std::size_t n = 0; n < values.size(); ++n)
        EXPECT_EQ(0.0, values[n]) << outside[n][0] << ", " << outside[n][1];
    // Unmaps the whole region, guard pages included.
    munmap(region, inner + 2 * page);
}

TEST_F(Batch2d, LeavesItsThreadCountSet) {
    const auto coords = random_positions(8, 4);
    // Three threads with chunk size one; the returned batch is ignored.
    run_batch(image_, coords, 8, 3, 1);
    // The count set through the settings stays in effect after the call returns.
    EXPECT_EQ(3, omp_get_max_threads());
}

} // namespace
