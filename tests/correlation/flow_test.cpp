// The per-point flow of vantrel: the two gates, the window test, the margin
// of the sampling, the iteration counter and the stop on step size, the flat
// deformed subset and the truncation of coordinates and starting values.
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace engine_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kSize = 48;

// Point 0 at (24, 24) on a speckle shifted by (1, -1) in the deformed image,
// traced on one thread so that the "pp" line tells whether the point passed
// the gates and the window test.
Problem shifted_speckle() {
    static const Speckle speckle(kSize, kSize);
    Problem p;
    p.rows = p.cols = kSize;
    p.reference = sample_image(kSize, kSize, speckle);
    p.deformed = sample_image(kSize, kSize, [](double x, double y) { return speckle(x - 1, y + 1); });
    p.subset = square(5);
    p.search = square(2);
    p.settings.verbose = 1;
    p.settings.min_correlation = 0.5;
    return p;
}

// A value that truncates to g.
double away_from_zero(int g) { return g < 0 ? g - 0.9 : g + 0.9; }

bool passed_to_search(const std::string &trace) { return trace.find("\tpp,") != std::string::npos; }

TEST(EngineGates, CorrelationOnEntryRejectsOnlyWhenBelowTheThreshold) {
    struct Case {
        double min_correlation, c_in;
        bool passes;
    };
    const Case cases[] = {
        {0.5, 0.4, false},
        {0.5, std::nextafter(0.5, 0.0), false},
        {0.5, 0.5, true},
        {0.5, kNaN, true},
        {-1e12, -1e12, true},
        {-1e12, -std::numeric_limits<double>::infinity(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "min " << c.min_correlation << " c_in " << c.c_in);
        Problem p = shifted_speckle();
        p.settings.min_correlation = c.min_correlation;
        p.add_point(24, 24, 0, 0, c.c_in);
        const std::string out = capture_stdout([&] { p.run(); });
        EXPECT_EQ(out.rfind("    point: 0,", 0), 0u) << out; // printed before the gates
        EXPECT_EQ(passed_to_search(out), c.passes) << out;
        if (c.passes) {
            EXPECT_NEAR(p.record(0)[0], 1.0, 1e-9);
            EXPECT_NEAR(p.record(0)[1], -1.0, 1e-9);
        } else {
            EXPECT_TRUE(is_invalid(p.record(0)));
            EXPECT_EQ(count_of(out, "\n"), 1) << out;
        }
    }
}

TEST(EngineGates, ReferenceNormRejectsBelowOneHundredThousandth) {
    struct Case {
        double norm_r;
        bool passes;
    };
    const Case cases[] = {
        {1e-5, true}, {std::nextafter(1e-5, 0.0), false}, {0.0, false}, {-0.0, false},
        {-1.0, false}, {kNaN, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "norm_r " << c.norm_r);
        Problem p = shifted_speckle();
        p.settings.min_correlation = -std::numeric_limits<double>::infinity();
        p.add_point(24, 24);
        p.stats[7] = c.norm_r;
        const std::string out = capture_stdout([&] { p.run(); });
        EXPECT_EQ(passed_to_search(out), c.passes) << out;
        if (!c.passes) EXPECT_TRUE(is_invalid(p.record(0)));
    }
}

// With one-pixel search and subset lists the window is [2, rows - 2] by
// [2, cols - 2]. The one-pixel subset is flat, so a point that gets through
// ends with c = -1e12 and its parameters, accepted at min_correlation -1e12.
TEST(EngineWindow, OnePixelListsAdmitTwoToSizeMinusTwo) {
    struct Case {
        int x, y;
        bool passes;
    };
    const Case cases[] = {
        {2, 24, true},  {1, 24, false}, {kSize - 2, 24, true}, {kSize - 1, 24, false},
        {24, 2, true},  {24, 1, false}, {24, kSize - 2, true}, {24, kSize - 1, false},
        {2, 2, true},   {kSize - 2, kSize - 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "point " << c.x << "," << c.y);
        Problem p = shifted_speckle();
        p.subset = {{0, 0}};
        p.search = {{0, 0}};
        p.settings.min_correlation = -1e12;
        p.add_point(c.x, c.y);
        p.stats[7] = 1.0; // a single pixel has no spread; the gate needs one
        const std::string out = capture_stdout([&] { p.run(); });
        EXPECT_EQ(passed_to_search(out), c.passes) << out;
        const std::vector<double> expected =
            c.passes ? std::vector<double>{0, 0, 0, 0, 0, 0, -1e12} : std::vector<double>(7, -1e12);
        EXPECT_EQ(p.record_copy(0), expected);
    }
}

// Asymmetric lists: search dx in [-1, 1], dy in [-2, 3]; subset dx in [-2, 2],
// dy in [-1, 1]. The search base (bx, by) = (24 + gu, 24 + gv) must satisfy
// 5 <= bx <= rows - 5 and 5 <= by <= cols - 6.
TEST(EngineWindow, ExtentsOfBothListsAndTheIntegerStartMoveTheLimits) {
    struct Case {
        int gu, gv;
        bool passes;
    };
    const Case cases[] = {
        {5 - 24, 0, true},          {4 - 24, 0, false},         {kSize - 5 - 24, 0, true},
        {kSize - 4 - 24, 0, false}, {0, 5 - 24, true},          {0, 4 - 24, false},
        {0, kSize - 6 - 24, true},  {0, kSize - 5 - 24, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << c.gu << "," << c.gv);
        Problem p = shifted_speckle();
        p.search = {{0, 0}, {1, -2}, {-1, 3}};
        p.subset = rectangle(2, 1);
        p.settings.min_correlation = -std::numeric_limits<double>::infinity();
        p.settings.max_iterations = 1;
        p.add_point(24.7, 24.2, away_from_zero(c.gu), away_from_zero(c.gv));
        const std::string out = capture_stdout([&] { p.run(); });
        EXPECT_EQ(passed_to_search(out), c.passes) << out;
        if (c.passes) {
            EXPECT_NE(out.find(format("\tpp, ux = % 7d, uy = % 7d,", c.gu, c.gv)), std::string::npos) << out;
        } else {
            EXPECT_TRUE(is_invalid(p.record(0)));
        }
    }
}

// With an empty search list the refinement starts at the point's own pixel,
// which the window test (on the search base) does not cover: the margin test
// of the sampling admits x = 2 and x = rows - 2 and nothing beyond.
TEST(EngineMargin, SamplingAdmitsTwoToSizeMinusTwo) {
    struct Case {
        int x, y;
        const char *line; // nullptr: no out-of-margin line
    };
    const Case cases[] = {
        {2, 24, nullptr},
        {1, 24, "main 0, 1,  24,  1.0000, 24.0000\n"},
        {kSize - 2, 24, nullptr},
        {kSize - 1, 24, "main 0, 47,  24,  47.0000, 24.0000\n"},
        {24, 2, nullptr},
        {24, 1, "main 0, 24,  1,  24.0000, 1.0000\n"},
        {24, kSize - 2, nullptr},
        {24, kSize - 1, "main 0, 24,  47,  24.0000, 47.0000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "point " << c.x << "," << c.y);
        Problem p = shifted_speckle();
        p.settings.verbose = 0;
        p.subset = {{0, 0}};
        p.search = {{0, 0}};
        p.num_search = 0;
        p.settings.min_correlation = -1e12;
        p.add_point(c.x, c.y, 24 - c.x, 24 - c.y); // search base at the centre
        p.stats[7] = 1.0;
        const std::string out = capture_stdout([&] { p.run(); });
        EXPECT_EQ(out, c.line ? c.line : "");
        // Passing or not, the one-pixel subset is flat: c = -1e12 at (0, 0).
        EXPECT_EQ(p.record_copy(0), (std::vector<double>{0, 0, 0, 0, 0, 0, -1e12}));
    }
}

// Shift (0.3, -0.45): several iterations are needed, so the counter logic
// shows in the number of "in" lines.
Problem subpixel_speckle() {
    static const Speckle speckle(kSize, kSize, 3.0);
    Problem p = shifted_speckle();
    p.reference = sample_image(kSize, kSize, speckle);
    p.deformed = sample_image(kSize, kSize, [](double x, double y) { return speckle(x - 0.3, y + 0.45); });
    p.subset = square(7);
    p.add_point(24, 24);
    p.add_point(22, 25);
    return p;
}

std::string iteration_lines(const std::string &trace) {
    std::string out;
    for (std::size_t at = trace.find("iter: "); at != std::string::npos; at = trace.find("iter: ", at + 1))
        out += trace.substr(at + 6, trace.find('\n', at) - at - 6) + ";";
    return out;
}

TEST(EngineIterations, CapAndToleranceDecideHowManyIterationsRun) {
    struct Case {
        int max_iterations;
        double tolerance;
        const char *iterations;
    };
    const Case cases[] = {
        {1, 1e-6, "1;"},       {0, 1e-6, "1;"},       {-7, 1e-6, "1;"},
        {1, 0.0, "1;"},        {2, 0.0, "1;2;"},      {3, 0.0, "1;2;3;"},
        {3, -1.0, "1;2;3;"},   {4, 1e300, "1;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "max " << c.max_iterations << " tol " << c.tolerance);
        Problem p = subpixel_speckle();
        p.settings.max_iterations = c.max_iterations;
        p.settings.tolerance = c.tolerance;
        const std::string out = capture_stdout([&] { p.run(); });
        EXPECT_EQ(iteration_lines(out), c.iterations) << out;
    }
}

// Ending by the cap after k iterations and converging after k iterations
// hand back the same bits; fewer iterations hand back other values.
TEST(EngineIterations, ConvergedResultEqualsTheCappedRunOfTheSameLength) {
    Problem converged = subpixel_speckle();
    converged.settings.max_iterations = 100;
    const std::string out = capture_stdout([&] { converged.run(); });
    const int k = count_of(out, "iter: ");
    ASSERT_GE(k, 2);
    Problem capped = subpixel_speckle();
    capped.settings.max_iterations = k;
    capped.settings.tolerance = 0.0;
    capture_stdout([&] { capped.run(); });
    EXPECT_EQ(0, std::memcmp(capped.record(0), converged.record(0), 7 * sizeof(double)));
    Problem shorter = subpixel_speckle();
    shorter.settings.max_iterations = k - 1;
    shorter.settings.tolerance = 0.0;
    capture_stdout([&] { shorter.run(); });
    EXPECT_NE(shorter.record(0)[0], converged.record(0)[0]);
    EXPECT_NEAR(converged.record(0)[0], 0.3, 0.01);
    EXPECT_NEAR(converged.record(0)[1], -0.45, 0.01);
}

TEST(EngineFlat, FlatDeformedSubsetGivesUpWithMinusOneE12) {
    struct Case {
        double min_correlation;
        std::vector<double> record;
    };
    const Case cases[] = {
        {0.0, std::vector<double>(7, -1e12)},
        {-1e11, std::vector<double>(7, -1e12)},
        {-1e12, {0, 0, 0, 0, 0, 0, -1e12}},
        {-std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, -1e12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "min " << c.min_correlation);
        Problem p = shifted_speckle();
        p.deformed.assign(p.deformed.size(), 100.0);
        p.settings.min_correlation = c.min_correlation;
        p.add_point(24, 24, 2.7, -1.2); // no candidate is taken: refinement starts at (0, 0)
        const std::string out = capture_stdout([&] { p.run(); });
        EXPECT_EQ(p.record_copy(0), c.record);
        EXPECT_NE(out.find("\tcp, ux =       0, uy =       0, c = -1.0000,\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("    in,"), std::string::npos) << out;
    }
}

// Shift (0.6, 0) with the subset touching x = rows - 2 at the start: the
// first iteration samples whole pixels, the second leaves the margin. The
// line is printed with verbose = 0 and the point is still judged.
TEST(EngineMargin, LeavingTheMarginInALaterIterationStillHandsBackTheUpdate) {
    static const Speckle speckle(kSize, kSize, 3.0);
    Problem p = shifted_speckle();
    p.settings.verbose = 0;
    p.settings.min_correlation = 0.0;
    p.reference = sample_image(kSize, kSize, speckle);
    p.deformed = sample_image(kSize, kSize, [](double x, double y) { return speckle(x - 0.6, y); });
    p.subset = square(3);
    p.search = {{0, 0}};
    p.add_point(kSize - 5, 20);
    const std::string out = capture_stdout([&] { p.run(); });
    int i = -1, xp = -1, yp = -1;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "main %d, %d,  %d,  %lf, %lf\n", &i, &xp, &yp, &x, &y), 5) << out;
    EXPECT_EQ(count_of(out, "\n"), 1) << out;
    EXPECT_EQ(i, 0);
    EXPECT_EQ(xp, kSize - 5);
    EXPECT_EQ(yp, 20);
    EXPECT_GT(x, kSize - 2);
    EXPECT_FALSE(is_invalid(p.record(0)));
}

TEST(EngineFlow, TruncationOfCoordinatesAndIgnoredInputs) {
    Problem p = shifted_speckle();
    p.settings.verbose = 0;
    p.add_point(20.0, 22.0);
    p.add_point(20.9, 22.7);
    p.add_point(20.0, 22.0, 1.8, -1.6); // start (1, -1)
    p.add_point(20.0, 22.0, 1.0, -1.0);
    p.add_point(20.0, 22.0);
    for (int k = 2; k < 6; ++k) p.record(4)[k] = kNaN; // not read
    p.run();
    EXPECT_EQ(p.record_copy(0), p.record_copy(1));
    EXPECT_EQ(p.record_copy(2), p.record_copy(3));
    EXPECT_EQ(p.record_copy(0), p.record_copy(4));
    EXPECT_NEAR(p.record(0)[0], 1.0, 1e-9);

    // x = -0.5 truncates to pixel 0 (then leaves the margin at once).
    Problem q = shifted_speckle();
    q.settings.verbose = 0;
    q.subset = {{0, 0}};
    q.num_search = 0;
    q.add_point(-0.5, 24.0, 24.0, 0.0);
    q.stats[7] = 1.0;
    EXPECT_EQ(capture_stdout([&] { q.run(); }), "main 0, 0,  24,  0.0000, 24.0000\n");
}

TEST(EngineFlow, NoPointsWritesNothingAndPrintsNothing) {
    Problem p = shifted_speckle();
    p.add_point(24, 24);
    p.coords.clear();
    const std::vector<double> before = p.result;
    EXPECT_EQ(capture_stdout([&] { p.run(); }), "");
    EXPECT_EQ(p.result, before);
}

TEST(EngineFlow, SecondCallKeepsInvalidPointsInvalid) {
    Problem p = shifted_speckle();
    p.settings.verbose = 0;
    p.add_point(24, 24);
    p.add_point(24, 24, 0, 0, 0.2); // rejected by gate 1
    p.add_point(1, 24);             // rejected by the window test
    p.run();
    EXPECT_FALSE(is_invalid(p.record(0)));
    EXPECT_TRUE(is_invalid(p.record(1)));
    EXPECT_TRUE(is_invalid(p.record(2)));
    p.run();
    EXPECT_FALSE(is_invalid(p.record(0)));
    EXPECT_TRUE(is_invalid(p.record(1)));
    EXPECT_TRUE(is_invalid(p.record(2)));
}

// The pixel modes address raw pixels whatever coef_stride says (only the
// search applies it, and an empty search list reads nothing).
TEST(EngineSampling, PixelModesIgnoreTheStride) {
    for (const int kind : {1, 2}) {
        std::vector<double> records[2];
        for (const int stride : {1, 5}) {
            Problem p = subpixel_speckle();
            p.settings.verbose = 0;
            p.settings.interp_kind = kind;
            p.settings.coef_stride = stride;
            p.num_search = 0;
            p.run();
            records[stride == 5] = p.result;
        }
        EXPECT_FALSE(is_invalid(records[0].data()));
        EXPECT_EQ(0, std::memcmp(records[0].data(), records[1].data(), records[0].size() * sizeof(double)))
            << "interp_kind " << kind;
    }
}

} // namespace
} // namespace engine_test
