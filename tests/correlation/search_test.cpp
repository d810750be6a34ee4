// The integer-pixel search, seen through the "cp" trace line of point 0:
// tie-break, offsets added to the integer start, the stride of per-cell
// numbers, and the scores of linear intensity changes.
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace engine_test {
namespace {

constexpr int kSize = 48;

struct SearchOutcome {
    int u = 99, v = 99;
    double c = NAN;
};

SearchOutcome searched(Problem &p) {
    p.settings.verbose = 1;
    p.settings.min_correlation = -INFINITY;
    const std::string out = capture_stdout([&] { p.run(); });
    SearchOutcome o;
    const std::size_t at = out.find("\tcp, ");
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at, "\tcp, ux = %d, uy = %d, c = %lf,", &o.u, &o.v, &o.c);
    return o;
}

const Speckle &pattern() {
    static const Speckle speckle(kSize, kSize);
    return speckle;
}

Problem speckle_problem(const std::function<double(double, double)> &deformed) {
    Problem p;
    p.rows = p.cols = kSize;
    p.reference = sample_image(kSize, kSize, pattern());
    p.deformed = sample_image(kSize, kSize, deformed);
    p.subset = square(4);
    return p;
}

// A deformed image periodic along y with period 3: offsets 3 apart along y
// score exactly alike, and the earlier one in the list wins.
TEST(EngineSearch, EqualScoresGoToTheEarlierOffset) {
    struct Case {
        std::vector<pixel_offset> search;
        int u, v;
    };
    const Case cases[] = {
        {{{0, 3}, {0, 0}}, 1, 2},
        {{{0, 0}, {0, 3}}, 1, -1},
        {{{0, -3}, {0, 0}, {0, 3}}, 1, -4},
    };
    for (const Case &c : cases) {
        Problem p = speckle_problem(
            [](double x, double y) { return pattern()(x, 20 + std::fmod(y, 3.0)); });
        p.search = c.search;
        p.add_point(22, 24, 1.5, -1.5);
        const SearchOutcome o = searched(p);
        EXPECT_EQ(o.u, c.u);
        EXPECT_EQ(o.v, c.v);
    }
}

// The deformed image is the reference shifted by (3, -2). From the integer
// start (2, -1) the best offset is (1, -1), and the search hands on
// (gu + dx, gv + dy), also through per-cell numbers read with their stride.
TEST(EngineSearch, BestOffsetIsAddedToTheIntegerStartInEveryLayout) {
    struct Case {
        Mode mode;
        int stride;
        std::vector<pixel_offset> search;
    };
    const Case cases[] = {
        {Mode::BicubicPixel, 1, square(2)},
        {Mode::BilinearPixel, 1, {{1, -1}}},
        {Mode::BicubicTable, 16, square(2)},
        {Mode::BilinearTable, 4, square(2)},
        {Mode::BilinearTable, 7, square(2)}, // three NaNs after the four numbers
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << mode_name(c.mode) << " stride " << c.stride);
        Problem p = speckle_problem([](double, double) { return 0.0; });
        const std::vector<double> raw =
            sample_image(kSize, kSize, [](double x, double y) { return pattern()(x - 3, y + 2); });
        p.use_mode(c.mode, raw, c.stride);
        if (c.mode == Mode::BilinearTable)
            p.deformed = bilinear_table(raw, kSize, kSize, c.stride, NAN);
        p.search = c.search;
        p.add_point(22, 24, 2.5, -1.5);
        const SearchOutcome o = searched(p);
        EXPECT_EQ(o.u, 3);
        EXPECT_EQ(o.v, -2);
        EXPECT_NEAR(o.c, 1.0, 1e-12);
        EXPECT_NEAR(p.record(0)[0], 3.0, 1e-9);
        EXPECT_NEAR(p.record(0)[1], -2.0, 1e-9);
    }
}

// a·r + b scores 1 for a > 0 and 0 for a < 0.
TEST(EngineSearch, LinearIntensityChangesScoreOneOrZero) {
    struct Case {
        double a, b, c;
    };
    for (const Case &c : {Case{2.0, 5.0, 1.0}, Case{0.5, -40.0, 1.0}, Case{-1.0, 300.0, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << "a " << c.a << " b " << c.b);
        Problem p = speckle_problem([&](double x, double y) { return c.a * pattern()(x, y) + c.b; });
        p.add_point(22, 24);
        EXPECT_NEAR(searched(p).c, c.c, 1e-4);
    }
}

// With no subset pixels (the list keeps its element 0) every candidate
// scores exactly 1, so the first one is taken.
TEST(EngineSearch, EmptySubsetTakesTheFirstOffset) {
    Problem p = speckle_problem([](double x, double y) { return pattern()(x, y); });
    p.subset = {{0, 0}};
    p.search = {{1, -1}, {0, 0}, {-1, 1}};
    p.add_point(22, 24, 2.0, 1.0);
    p.stats[7] = 1.0;
    p.settings.verbose = 1;
    p.settings.min_correlation = -INFINITY;
    problem_dims d = p.dims();
    d.num_subset_pixels = 0;
    const std::string out = capture_stdout([&] {
        vantrel(p.reference.data(), p.deformed.data(), p.coords.data(), p.search.data(),
                p.subset.data(), &d, p.stats.data(), p.result.data(), &p.settings);
    });
    EXPECT_NE(out.find("\tcp, ux =       3, uy =       0, c = 1.0000,\n"), std::string::npos) << out;
}

} // namespace
} // namespace engine_test
