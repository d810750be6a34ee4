// vantrel with every array placed against an inaccessible page, in all four
// sampling modes and several strides, for points whose search base takes
// every position the window test lets through (and many it rejects). The
// first refinement pass of a base at the far edge samples exactly x = rows - 2
// and y = cols - 2, where the bicubic pixel mode's neighbourhood reaches one
// row or column past the image.
#include "guarded_array.hpp"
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
    const char *name;
    int32_t interp_kind, image_form, coef_stride;
};

const Mode kModes[] = {
    {"bicubic pixel", 0, 0, 1},  {"bicubic pixel, stride 3", 1, 0, 3},
    {"bilinear pixel", 2, 0, 1}, {"bicubic table", 0, 6, 16},
    {"bilinear table", 2, 6, 4}, {"bilinear table, stride 5", 2, 6, 5},
};

// The deformed image in the layout a mode reads: the scene shifted by a
// fraction of a pixel, as raw pixels, as a bicubic table, or as the four
// bilinear numbers of each cell (zeros where the cell has no far corner).
std::vector<double> deformed_for(const Mode &m) {
    std::vector<double> raw(static_cast<size_t>(kRows) * kCols);
    for (int32_t x = 0; x < kRows; ++x)
        for (int32_t y = 0; y < kCols; ++y) raw[x * kCols + y] = scene(x - 0.3, y + 0.2);
    std::vector<double> out(raw.size() * m.coef_stride, 0.0);
    if (m.image_form == 6 && m.interp_kind != 2) {
        interpolate_frame_cubic(out.data(), raw.data(), kRows, kCols);
    } else if (m.image_form == 6) {
        for (int32_t x = 0; x + 1 < kRows; ++x)
            for (int32_t y = 0; y + 1 < kCols; ++y) {
                const double f00 = raw[x * kCols + y], f10 = raw[(x + 1) * kCols + y];
                const double f01 = raw[x * kCols + y + 1], f11 = raw[(x + 1) * kCols + y + 1];
                double *c = &out[(x * kCols + y) * static_cast<size_t>(m.coef_stride)];
                c[0] = f00;
                c[1] = f10 - f00;
                c[2] = f01 - f00;
                c[3] = ((f00 + f11) - f10) - f01;
            }
    } else {
        for (size_t k = 0; k < out.size(); ++k) out[k] = raw[k % raw.size()];
    }
    return out;
}

struct Case {
    std::vector<double> coords, stats, results;
};

// Points at every pixel whose 5x5 reference subset fits, each with every
// integer start in [-4, 4]^2 and with a fractional coordinate and start.
Case make_case(const std::vector<double> &ref, const std::vector<pixel_offset> &subset) {
    Case c;
    for (int32_t xp = 2; xp <= kRows - 3; ++xp)
        for (int32_t yp = 2; yp <= kCols - 3; ++yp)
            for (int32_t gu = -4; gu <= 4; ++gu)
                for (int32_t gv = -4; gv <= 4; ++gv) {
                    const bool frac = (gu + gv) % 3 == 0;
                    c.coords.push_back(xp + (frac ? 0.7 : 0.0));
                    c.coords.push_back(yp + (frac ? 0.2 : 0.0));
                    double sum = 0.0;
                    for (const pixel_offset &o : subset) sum += ref[(xp + o.dx) * kCols + yp + o.dy];
                    const double mean = sum / static_cast<double>(subset.size());
                    double dev = 0.0;
                    for (const pixel_offset &o : subset) {
                        const double d = ref[(xp + o.dx) * kCols + yp + o.dy] - mean;
                        dev += d * d;
                    }
                    for (int k = 0; k < 7; ++k) c.stats.push_back(0.0);
                    c.stats.push_back(std::sqrt(dev));
                    c.stats.push_back(mean);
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
            const GuardedArray<double> def(deformed_for(m), g);
            const GuardedArray<pixel_offset> search(search_values, g);
            problem_dims d{kRows, kCols, points, static_cast<int32_t>(search_values.size()),
                           static_cast<int32_t>(subset_values.size())};
            const GuardedArray<problem_dims> dims(std::vector<problem_dims>{d}, g);
            correlation_settings s{20, 2, 3, 0, m.coef_stride, m.interp_kind, m.image_form, 1e-6, -1.0};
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
