// The trace lines of point 0 on thread 0, byte for byte.
#include "engine_support.hpp"

#include <gtest/gtest.h>

namespace engine_test {
namespace {

constexpr int kSize = 48;

Problem traced(const std::function<double(double, double)> &deformed) {
    static const Speckle speckle(kSize, kSize);
    Problem p;
    p.rows = p.cols = kSize;
    p.reference = sample_image(kSize, kSize, speckle);
    p.deformed = sample_image(kSize, kSize, deformed);
    p.subset = square(5);
    p.search = square(3);
    p.settings.verbose = 1;
    return p;
}

TEST(EngineTrace, WholePixelShiftPrintsPointStartSearchAndOneIteration) {
    static const Speckle speckle(kSize, kSize);
    Problem p = traced([](double x, double y) { return speckle(x - 2, y + 1); });
    p.add_point(20.25, 23.5, 0.0, 0.0, 0.875);
    p.add_point(26.75, 22.0); // not traced
    const std::string out = capture_stdout([&] { p.run(); });
    const std::string expected = "    point: 0,  coord:  20.250,  23.500, 26.750, 0.875, " +
                                 format("%.3f", p.stats[7]) +
                                 "\n"
                                 "\tpp, ux =       0, uy =       0, c = 0.8750,\n"
                                 "\tcp, ux =       2, uy =      -1, c = 1.0000,\n"
                                 "    in, ux =  2.0000, uy = -1.0000, c=1.0000 iter: 1\n";
    EXPECT_EQ(out, expected);
}

// An empty search list: the search reports (0, 0) and -1, and the
// refinement starts at the point's own pixel, not at the integer start.
// With a single point the "point" line shows 0 for the x of point 1.
TEST(EngineTrace, EmptySearchListStartsTheRefinementAtThePointsPixel) {
    Problem p = traced([](double, double) { return 0.0; });
    p.deformed = p.reference;
    p.num_search = 0;
    p.add_point(24, 25, 3.5, -2.5);
    const std::string out = capture_stdout([&] { p.run(); });
    const std::string expected = "    point: 0,  coord:  24.000,  25.000, 0.000, 1.000, " +
                                 format("%.3f", p.stats[7]) +
                                 "\n"
                                 "\tpp, ux =       3, uy =      -2, c = 1.0000,\n"
                                 "\tcp, ux =       0, uy =       0, c = -1.0000,\n"
                                 "    in, ux =  0.0000, uy =  0.0000, c=1.0000 iter: 1\n";
    EXPECT_EQ(out, expected);
}

// A point that gate 1 rejects prints the "point" line and nothing else.
TEST(EngineTrace, RejectedPointPrintsOnlyThePointLine) {
    Problem p = traced([](double, double) { return 1.0; });
    p.add_point(-0.5, 25, 0.0, 0.0, -0.25); // reference subset outside: norm 1 given
    p.add_point(7.5, 30);
    const std::string out = capture_stdout([&] { p.run(); });
    EXPECT_EQ(out, "    point: 0,  coord: -0.500,  25.000, 7.500, -0.250, 1.000\n");
}

} // namespace
} // namespace engine_test
