// The integer search skips candidates that a proven bound rules out; it must
// still pick exactly what scoring every candidate picks. A plain
// transcription of the three passes is the judge, on cases made to strain the
// bound: near-ties, equal peaks, two exact linear matches, flat and constant
// windows, NaN and infinite pixels, huge, tiny and offset values, misleading
// reference statistics, shuffled, repeated and sparse offset lists, in the
// pixel and the table forms. The traced point shows the search's choice and
// score (the "cp" line); untraced points, which skip scoring a lone
// survivor, must give the records the traced calls gave.
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace engine_test {
namespace {

constexpr int kSize = 44;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Pick {
    int u = 0, v = 0;
    double c = -1.0;
};

// Every candidate in list order, three passes each, as written: the first
// with the greatest correlation above -1 (a NaN is never taken).
Pick plain_search(const Problem &p, std::size_t i) {
    const int n = static_cast<int>(p.subset.size()), cols = p.cols, stride = p.settings.coef_stride;
    const int xp = static_cast<int>(p.coords[2 * i]), yp = static_cast<int>(p.coords[2 * i + 1]);
    const int gu = static_cast<int>(p.result[7 * i]), gv = static_cast<int>(p.result[7 * i + 1]);
    const double norm_r = p.stats[9 * i + 7], mean_r = p.stats[9 * i + 8];
    Pick best;
    for (const pixel_offset &o : p.search) {
        const int cx = xp + gu + o.dx, cy = yp + gv + o.dy;
        const auto d = [&](int j) {
            return p.deformed[((cx + p.subset[j].dx) * cols + (cy + p.subset[j].dy)) * stride];
        };
        const auto r = [&](int j) { return p.reference[(xp + p.subset[j].dx) * cols + (yp + p.subset[j].dy)]; };
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum = sum + d(j);
        const double mean_d = sum / n;
        double dev = 0.0;
        for (int j = 0; j < n; ++j) dev = dev + (d(j) - mean_d) * (d(j) - mean_d);
        const double norm_d = std::sqrt(dev);
        double S = 0.0;
        for (int j = 0; j < n; ++j) {
            const double e = (r(j) - mean_r) / norm_r - (d(j) - mean_d) / norm_d;
            S = S + e * e;
        }
        const double c = 1.0 - 0.5 * std::sqrt(S);
        if (c > best.c) best = {gu + o.dx, gv + o.dy, c};
    }
    return best;
}

const Speckle &pattern() {
    static const Speckle speckle(kSize, kSize, 2.0, 11);
    return speckle;
}
double f(double x, double y) { return pattern()(x, y); }

// Points on one column (case "two linear copies" splits the image there).
constexpr double kPointY = 21.0;
const double kPointX[] = {12.0, 17.0, 22.0, 27.0, 31.0};

struct Case {
    const char *name;
    std::function<double(double, double)> deformed;
    double mean_shift = 0.0, norm_scale = 1.0; // applied to the reference statistics
};

std::vector<Case> cases() {
    const auto noise = [](double x, double y) {
        const uint64_t h = (static_cast<uint64_t>(x * 977 + y * 131) * 0x9E3779B97F4A7C15ull) >> 40;
        return static_cast<double>(h % 1000);
    };
    const auto with = [](double x, double y, double at_x, double at_y, double value) {
        return x == at_x && y == at_y ? value : f(x - 1, y + 1);
    };
    return {
        {"whole-pixel shift", [](double x, double y) { return f(x - 1, y + 2); }},
        {"half-pixel shift: near-ties", [](double x, double y) { return f(x - 0.5, y + 1.5); }},
        {"period 4 along y: equal peaks", [](double x, double y) { return f(x - 1, 10 + std::fmod(y, 4.0)); }},
        {"two exact linear matches",
         [](double x, double y) { return y < kPointY ? f(x, y + 3) : 2.0 * f(x, y - 3) + 7.0; }},
        {"two exact linear matches, a third and an offset",
         [](double x, double y) { return y < kPointY ? f(x, y + 3) : f(x, y - 3) / 3.0 + 0.1; }},
        {"constant", [](double, double) { return 77.0; }},
        {"constant band over some candidates", [](double x, double y) { return y < kPointY - 1 ? 5.0 : f(x, y - 1); }},
        {"NaN at the match", [&](double x, double y) { return with(x, y, 18, kPointY - 1, kNaN); }},
        {"infinity at the match", [&](double x, double y) { return with(x, y, 23, kPointY - 1, INFINITY); }},
        {"largest finite value at the match", [&](double x, double y) { return with(x, y, 13, kPointY - 1, 1.7e308); }},
        {"huge values", [](double x, double y) { return 1e140 * f(x - 1, y + 1); }},
        {"too huge values", [](double x, double y) { return 1e152 * f(x - 1, y + 1); }},
        {"tiny values", [](double x, double y) { return 1e-160 * f(x - 1, y + 1); }},
        {"small contrast on a large offset", [](double x, double y) { return 1e7 + 1e-6 * f(x - 1, y + 1); }},
        {"whole grey levels", [](double x, double y) { return std::round(f(x - 0.3, y + 0.6)); }},
        {"uncorrelated noise", noise},
        {"misleading reference statistics", [](double x, double y) { return f(x - 1, y + 1); }, 40.0, 1e-3},
    };
}

std::vector<std::vector<pixel_offset>> search_lists() {
    std::vector<pixel_offset> shuffled = square(3);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    std::vector<pixel_offset> repeated = square(2);
    repeated.insert(repeated.begin() + 3, repeated.end() - 4, repeated.end());
    return {square(3), shuffled, repeated, {{3, -3}, {0, 0}, {-2, 1}, {0, 0}, {1, 3}}};
}

// Subsets: a square (whose sums the search forms from column sums) and a
// diamond (summed pixel by pixel).
std::vector<std::vector<pixel_offset>> subsets() {
    std::vector<pixel_offset> diamond;
    for (const pixel_offset &o : square(2))
        if (std::abs(o.dx) + std::abs(o.dy) <= 2) diamond.push_back(o);
    return {square(2), diamond};
}

Problem problem_of(const Case &c, Mode mode, const std::vector<pixel_offset> &search,
                   const std::vector<pixel_offset> &subset) {
    Problem p;
    p.rows = p.cols = kSize;
    p.reference = sample_image(kSize, kSize, pattern());
    p.use_mode(mode, sample_image(kSize, kSize, c.deformed), 5);
    p.subset = subset;
    p.search = search;
    p.settings.max_iterations = 1;
    p.settings.min_correlation = -INFINITY;
    for (double x : kPointX) {
        const std::size_t i = p.add_point(x + 0.25, kPointY + 0.5);
        p.stats[9 * i + 8] += c.mean_shift;
        p.stats[9 * i + 7] *= c.norm_scale;
    }
    return p;
}

// Point i alone, traced: what the "cp" line shows and the record.
struct Traced {
    Pick shown;
    std::string line;
    std::vector<double> record;
};
Traced traced_alone(const Problem &all, std::size_t i) {
    Problem p = all;
    p.coords = {all.coords[2 * i], all.coords[2 * i + 1]};
    p.stats.assign(all.stats.begin() + 9 * i, all.stats.begin() + 9 * i + 9);
    p.result.assign(all.result.begin() + 7 * i, all.result.begin() + 7 * i + 7);
    p.settings.verbose = 1;
    const std::string out = capture_stdout([&] { p.run(); });
    Traced t;
    const std::size_t at = out.find("\tcp, ");
    if (at != std::string::npos) {
        t.line = out.substr(at, out.find('\n', at) + 1 - at);
        std::sscanf(t.line.c_str(), "\tcp, ux = %d, uy = %d, c = %lf,", &t.shown.u, &t.shown.v, &t.shown.c);
    }
    t.record = p.record_copy(0);
    return t;
}

TEST(EngineSearchBound, PicksWhatScoringEveryCandidatePicks) {
    const Mode modes[] = {Mode::BicubicPixel, Mode::BicubicTable, Mode::BilinearTable};
    for (const Case &c : cases())
        for (Mode mode : modes)
            for (const auto &search : search_lists())
                for (const auto &subset : subsets()) {
                    SCOPED_TRACE(::testing::Message() << c.name << ", " << mode_name(mode) << ", " << search.size()
                                                      << " offsets, subset of " << subset.size());
                    Problem p = problem_of(c, mode, search, subset);
                    std::vector<double> expected;
                    for (std::size_t i = 0; i < std::size(kPointX); ++i) {
                        const Pick want = plain_search(p, i);
                        const Traced got = traced_alone(p, i);
                        EXPECT_EQ(got.line,
                                  format("\tcp, ux = % 7d, uy = % 7d, c = %2.4f,\n", want.u, want.v, want.c))
                            << "point " << i;
                        expected.insert(expected.end(), got.record.begin(), got.record.end());
                    }
                    // All points untraced in one call: the same winners, so the same records.
                    p.run();
                    EXPECT_EQ(0, std::memcmp(p.result.data(), expected.data(), expected.size() * sizeof(double)));
                }
}

// Many untraced points on two threads, where the bound usually leaves one
// survivor, taken without its exact score: the records must be those of a
// one-iteration refinement started from the plain search's choice.
TEST(EngineSearchBound, ManyPointsOnTwoThreadsMatchThePlainChoice) {
    for (Mode mode : {Mode::BicubicPixel, Mode::BicubicTable}) {
        SCOPED_TRACE(mode_name(mode));
        Problem p;
        p.rows = p.cols = kSize;
        p.reference = sample_image(kSize, kSize, pattern());
        p.use_mode(mode, sample_image(kSize, kSize, [](double x, double y) { return f(x - 1.4, y + 0.7); }));
        p.subset = square(3);
        p.search = square(3);
        p.settings.max_iterations = 1;
        p.settings.min_correlation = -INFINITY;
        p.settings.num_threads = 2;
        for (int x = 9; x <= kSize - 10; x += 3)
            for (int y = 9; y <= kSize - 10; y += 2) p.add_point(x, y);
        // The plain choice as a one-offset search from the integer start 0.
        Problem q = p;
        for (std::size_t i = 0; i < p.coords.size() / 2; ++i) {
            const Pick want = plain_search(p, i);
            q.result[7 * i] = want.u;
            q.result[7 * i + 1] = want.v;
        }
        q.search = {{0, 0}};
        p.run();
        q.run();
        EXPECT_EQ(0, std::memcmp(p.result.data(), q.result.data(), p.result.size() * sizeof(double)));
    }
}

} // namespace
} // namespace engine_test
