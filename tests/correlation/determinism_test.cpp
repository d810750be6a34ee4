// The numbers vantrel writes do not depend on the thread count or the chunk
// size, and the bicubic table mode gives the bits of the bicubic pixel mode.
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace engine_test {
namespace {

constexpr int kSize = 64;

// An affine warp of a speckle and a grid of points, some near the edges so
// that they fail the window test. With `edge_starts` the search list is empty
// and more points start at their own pixels near the edges, so that they
// leave the margin, some in their first iteration.
Problem grid_problem(Mode mode, bool interior_only, bool edge_starts = false) {
    static const Speckle speckle(kSize, kSize, 2.5);
    Problem p;
    p.rows = p.cols = kSize;
    p.reference = sample_image(kSize, kSize, speckle);
    p.use_mode(mode, sample_image(kSize, kSize, [](double X, double Y) {
                   return speckle((X - 0.6 - 0.004 * Y) / 1.012, (Y + 0.35 + 0.006 * X) / 0.993);
               }));
    p.subset = square(5);
    p.search = square(2);
    p.settings.max_iterations = 15;
    p.settings.min_correlation = 0.2;
    const int lo = interior_only ? 16 : 8, hi = interior_only ? kSize - 17 : kSize - 9;
    for (int x = lo; x <= hi; x += 4)
        for (int y = lo; y <= hi; y += 5) p.add_point(x + 0.25, y + 0.5);
    if (edge_starts) {
        p.num_search = 0;
        for (const int x : {5, 6, 7, kSize - 8, kSize - 7, kSize - 6})
            for (const int y : {6, 20, kSize - 6}) p.add_point(x, y, 32 - x, 32 - y);
    }
    return p;
}

std::vector<std::string> sorted_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(EngineDeterminism, ResultsDoNotDependOnThreadsOrChunks) {
    for (const Mode mode : {Mode::BicubicPixel, Mode::BicubicTable})
      for (const bool edge_starts : {false, true}) {
        SCOPED_TRACE(::testing::Message() << mode_name(mode) << (edge_starts ? " edge starts" : ""));
        Problem serial = grid_problem(mode, false, edge_starts);
        const std::string serial_out = capture_stdout([&] { serial.run(); });
        if (edge_starts) ASSERT_GE(count_of(serial_out, "main "), 6); // points do leave the margin
        std::size_t valid = 0;
        for (std::size_t i = 0; i < serial.result.size() / 7; ++i) valid += !is_invalid(serial.record(i));
        ASSERT_GT(valid, serial.result.size() / 14);
        for (const int threads : {1, 2, 3}) {
            for (const int chunk : {1, 3, 1000}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, chunk " << chunk);
                Problem p = grid_problem(mode, false, edge_starts);
                p.settings.num_threads = threads;
                p.settings.chunk_size = chunk;
                const std::string out = capture_stdout([&] { p.run(); });
                EXPECT_EQ(0, std::memcmp(p.result.data(), serial.result.data(),
                                         p.result.size() * sizeof(double)));
                EXPECT_EQ(sorted_lines(out), sorted_lines(serial_out));
            }
        }
    }
}

// Away from the table's border band the power sums on the table's
// coefficients are the point routine's own, bit for bit.
TEST(EngineDeterminism, BicubicTableModeEqualsPixelModeOutsideTheBorderBand) {
    Problem pixel = grid_problem(Mode::BicubicPixel, true);
    Problem table = grid_problem(Mode::BicubicTable, true);
    EXPECT_EQ(capture_stdout([&] { pixel.run(); }), "");
    EXPECT_EQ(capture_stdout([&] { table.run(); }), "");
    for (std::size_t i = 0; i < pixel.result.size() / 7; ++i) {
        EXPECT_FALSE(is_invalid(pixel.record(i))) << "point " << i;
        EXPECT_EQ(0, std::memcmp(pixel.record(i), table.record(i), 7 * sizeof(double))) << "point " << i;
    }
}

} // namespace
} // namespace engine_test
