// vantrel with every array placed against an inaccessible page, in all four
// sampling modes and several strides, for points whose search base takes
// every position the window test lets through (and many it rejects). The
// first refinement pass of a base at the far edge samples exactly x = rows - 2
// and y = cols - 2, where the bicubic pixel mode's neighbourhood reaches one
// row or column past the image.
#include "guarded_array.hpp"
#include "sampling_modes.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kRows = 14, kCols = 13;
constexpr double kInvalid = -1e12;

double scene(double x, double y) { return 100.0 + 40.0 * std::sin(0.9 * x + 0.4) * std::cos(0.7 * y - 0.2) + 5.0 * x; }

struct Mode {
    SamplingMode sampling;
    const char *name;
};

const Mode kModes[] = {
    {kBicubicPixel, "bicubic pixel"},
    {{"", 1, 0, 3}, "bicubic pixel, stride 3"},
    {kBilinearPixel, "bilinear pixel"},
    {kBicubicTable, "bicubic table"},
    {kBilinearTable, "bilinear table"},
    {{"", 2, 6, 5}, "bilinear table, stride 5"},
};

// The scene shifted by a fraction of a pixel, in the layout the mode reads.
std::vector<double> deformed_for(const SamplingMode &m) {
    std::vector<double> raw(static_cast<size_t>(kRows) * kCols);
    for (int32_t x = 0; x < kRows; ++x)
        for (int32_t y = 0; y < kCols; ++y) raw[x * kCols + y] = scene(x - 0.3, y + 0.2);
    return deformed_layout(m, raw, kRows, kCols);
}

struct Case {
    std::vector<double> coords, stats, results;
};

// Points at every pixel whose 5x5 reference subset fits, each with integer
// starts from kStarts (so the search bases cover every position and more),
// some with a fractional coordinate and start.
const int32_t kStarts[] = {-4, -1, 0, 2, 4};
Case make_case(const std::vector<double> &ref, const std::vector<pixel_offset> &subset) {
    Case c;
    for (int32_t xp = 2; xp <= kRows - 3; ++xp)
        for (int32_t yp = 2; yp <= kCols - 3; ++yp)
            for (int32_t gu : kStarts)
                for (int32_t gv : kStarts) {
                    const bool frac = (gu + gv) % 3 == 0;
                    c.coords.push_back(xp + (frac ? 0.7 : 0.0));
                    c.coords.push_back(yp + (frac ? 0.2 : 0.0));
                    c.stats.resize(c.stats.size() + 9);
                    subset_stats(ref, kCols, xp, yp, subset, &c.stats[c.stats.size() - 9]);
                    const double nan = std::nan("");
                    const double start[7] = {gu + (frac ? 0.9 : 0.0), gv - (frac ? 0.9 : 0.0), nan, nan, nan, nan, 0.5};
                    c.results.insert(c.results.end(), start, start + 7);
                }
    return c;
}

class GuardPagesVantrel : public ::testing::TestWithParam<Guard> {};

TEST_P(GuardPagesVantrel, EveryModeAtEveryWindowPosition) {
    const Guard g = GetParam();
    std::vector<double> ref_values(static_cast<size_t>(kRows) * kCols);
    for (int32_t x = 0; x < kRows; ++x)
        for (int32_t y = 0; y < kCols; ++y) ref_values[x * kCols + y] = scene(x, y);
    std::vector<pixel_offset> subset_values;
    for (int32_t dx = -2; dx <= 2; ++dx)
        for (int32_t dy = -2; dy <= 2; ++dy) subset_values.push_back({dx, dy});
    const Case c = make_case(ref_values, subset_values);
    const int32_t points = static_cast<int32_t>(c.results.size() / 7);

    const GuardedArray<double> ref(ref_values, g);
    const GuardedArray<pixel_offset> subset(subset_values, g);
    const GuardedArray<double> coords(c.coords, g);
    const GuardedArray<double> stats(c.stats, g);
    const std::vector<std::vector<pixel_offset>> searches = {{{0, 0}}, {{-1, -1}, {0, 0}, {1, 1}, {1, -1}}};

    for (const Mode &m : kModes)
        for (const auto &search_values : searches) {
            SCOPED_TRACE(m.name);
            const SamplingMode &sm = m.sampling;
            const GuardedArray<double> def(deformed_for(sm), g);
            const GuardedArray<pixel_offset> search(search_values, g);
            problem_dims d{kRows, kCols, points, static_cast<int32_t>(search_values.size()),
                           static_cast<int32_t>(subset_values.size())};
            const GuardedArray<problem_dims> dims(std::vector<problem_dims>{d}, g);
            correlation_settings s{20, 2, 3, 0, sm.coef_stride, sm.interp_kind, sm.image_form, 1e-6, -1.0};
            const GuardedArray<correlation_settings> settings(std::vector<correlation_settings>{s}, g);
            GuardedArray<double> results(c.results, g);

            ::testing::internal::CaptureStdout(); // out-of-margin lines
            vantrel(ref.data(), def.data(), coords.data(), search.data(), subset.data(), dims.data(),
                    stats.data(), results.data(), settings.data());
            ::testing::internal::GetCapturedStdout();

            int32_t tracked = 0;
            for (int32_t i = 0; i < points; ++i) {
                const double *r = &results[7 * static_cast<size_t>(i)];
                bool invalid = true;
                for (int k = 0; k < 7; ++k) invalid = invalid && r[k] == kInvalid;
                if (invalid) continue;
                ++tracked;
                for (int k = 0; k < 6; ++k) ASSERT_TRUE(std::isfinite(r[k])) << "point " << i;
            }
            EXPECT_GT(tracked, 0); // the refinement ran, not only the gates
        }
}

INSTANTIATE_TEST_SUITE_P(Sides, GuardPagesVantrel, ::testing::Values(Guard::After, Guard::Before),
                         [](const auto &info) { return std::string(guard_name(info.param)); });

} // namespace
