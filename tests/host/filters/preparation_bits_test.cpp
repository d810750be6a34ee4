// The preparation filters give their first version's bits.
//
// The Gaussian pre-filter (also written over its input, and a band of rows
// at a time), the B-spline coefficients and the B-spline table
// (whole, and made a band of rows at a time from the checkpoints of its
// pass along x, as are the coefficients) against the plain transcription of their first version,
// bit for bit: on awkward sizes, every kernel radius the tool allows,
// signed zeros, and with one, two and three threads.
#include "filters/bspline_table.hpp"
#include "filters/gaussian_prefilter.hpp"

#include "bits.hpp"
#include "plain_preparation.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using foundation_test::same_bits;

// Grey levels, or (signed) values of all magnitudes with exact zeros of
// both signs mixed in.
std::vector<double> random_image(int32_t rows, int32_t cols, unsigned seed, bool wild) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> grey(0.0, 255.0), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 9), exponent(-30, 30);
    std::vector<double> img(static_cast<size_t>(rows) * cols);
    for (double& v : img) {
        if (!wild) {
            v = grey(rng);
            continue;
        }
        const int k = pick(rng);
        v = k == 0 ? 0.0 : k == 1 ? -0.0 : std::ldexp(unit(rng), exponent(rng));
    }
    return img;
}

const std::vector<std::pair<int32_t, int32_t>> kSizes = {
    {1, 1},  {1, 2},   {2, 1},  {1, 37},  {53, 1},  {2, 2},  {3, 3},   {2, 9},    {5, 4},    {4, 5},  {5, 5}, {6, 7}, {7, 6},
    {40, 41}, {41, 40}, {42, 43}, {37, 91}, {1000, 3}, {3, 1000}, {129, 67}, {67, 130}, {301, 257}};

const int kThreads[] = {1, 2, 3};

std::string label(int32_t rows, int32_t cols, int threads) {
    return std::to_string(rows) + " x " + std::to_string(cols) + ", " + std::to_string(threads) + " threads";
}

TEST(PreparationBits, GaussianPrefilterForEveryRadius) {
    const int before = omp_get_max_threads();
    unsigned seed = 1;
    for (auto [rows, cols] : kSizes) {
        // Every radius on a few sizes (wider and narrower than the kernel),
        // some on the others; sigma = radius / 4 gives exactly that radius,
        // and the default 0.8 gives 4.
        const bool every = (rows == 3 && cols == 3) || (rows == 1 && cols == 37) || (rows == 37 && cols == 91);
        std::vector<double> sigmas{0.8};
        for (int radius = 1; radius <= 40; ++radius)
            if (every || radius == 1 || radius == 2 || radius == 9 || radius == 40) {
                sigmas.push_back(radius / 4.0);
                sigmas.push_back(radius / 4.0 - 0.1);
            }
        for (double sigma : sigmas) {
            ++seed;
            const std::vector<double> img = random_image(rows, cols, seed, seed % 3 == 0);
            const std::vector<double> want = plain::gaussian_prefilter(img.data(), rows, cols, sigma);
            for (int threads : kThreads) {
                omp_set_num_threads(threads);
                const std::vector<double> got = vantrel_host::gaussian_prefilter(img.data(), rows, cols, sigma);
                ASSERT_EQ(got.size(), want.size());
                ASSERT_TRUE(same_bits(want.data(), got.data(), want.size()))
                    << label(rows, cols, threads) << ", sigma " << sigma;
                std::vector<double> in_place = img;
                vantrel_host::gaussian_prefilter_in_place(in_place.data(), rows, cols, sigma);
                ASSERT_TRUE(same_bits(want.data(), in_place.data(), want.size()))
                    << label(rows, cols, threads) << ", sigma " << sigma << ", in place";
                // A band of rows read a row at a time: every band edge from
                // the first row to the last, in bands of one and of seven.
                const auto read_row = [&](int32_t s, double* out) {
                    std::copy(img.begin() + static_cast<std::ptrdiff_t>(s) * cols,
                              img.begin() + static_cast<std::ptrdiff_t>(s + 1) * cols, out);
                };
                for (int32_t height : {1, 7})
                    for (int32_t x0 = 0; x0 < rows; x0 += height) {
                        const int32_t x1 = std::min(rows, x0 + height);
                        std::vector<double> band(static_cast<size_t>(x1 - x0) * cols);
                        vantrel_host::gaussian_prefilter_rows(read_row, rows, cols, sigma, x0, x1, band.data());
                        ASSERT_TRUE(same_bits(want.data() + static_cast<size_t>(x0) * cols, band.data(), band.size()))
                            << label(rows, cols, threads) << ", sigma " << sigma << ", rows " << x0 << " .. " << x1;
                    }
            }
        }
    }
    omp_set_num_threads(before);
}

TEST(PreparationBits, BsplineCoefficientsAndTable) {
    const int before = omp_get_max_threads();
    unsigned seed = 100;
    // The sizes above, and one whose table (over 64 MB) is written past the caches.
    std::vector<std::pair<int32_t, int32_t>> sizes = kSizes;
    sizes.emplace_back(725, 731);
    for (auto [rows, cols] : sizes)
        for (bool wild : {false, true}) {
            const std::vector<double> img = random_image(rows, cols, ++seed, wild);
            const size_t cells = img.size();
            const std::vector<double> want_c = plain::bspline_coefficients(img.data(), rows, cols);
            std::vector<double> want_t(16 * cells, 1.0);
            plain::bspline_coefficient_table(want_t.data(), img.data(), rows, cols);
            for (int threads : kThreads) {
                omp_set_num_threads(threads);
                const std::vector<double> c = vantrel_host::bspline_coefficients(img.data(), rows, cols);
                ASSERT_EQ(c.size(), want_c.size());
                ASSERT_TRUE(same_bits(want_c.data(), c.data(), cells)) << label(rows, cols, threads);
                // A table written over stale values: every element is set.
                std::vector<double> table(16 * cells, -7.0);
                vantrel_host::bspline_coefficient_table(table.data(), img.data(), rows, cols);
                ASSERT_TRUE(same_bits(want_t.data(), table.data(), table.size())) << label(rows, cols, threads);
            }
        }
    omp_set_num_threads(before);
}

// Bands that start and end on and next to the checkpoint rows, at the
// edges, one row tall and the whole image; images shorter than one
// checkpoint interval, one interval plus one row and several intervals.
// Every step reads only the image rows it announces (the others are NaN).
TEST(PreparationBits, BsplineTableInBandsOfRows) {
    using vantrel_host::ColumnCoefficients;
    constexpr int32_t K = ColumnCoefficients::kColumnCheckpoint;
    const int before = omp_get_max_threads();
    unsigned seed = 500;
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{1, 9},  {2, 9},      {5, 5},       {41, 40},
                                                            {K, 7},  {K + 1, 13}, {3 * K + 5, 37}, {301, 257}};
    for (auto [rows, cols] : sizes)
        for (bool wild : {false, true}) {
            const std::vector<double> img = random_image(rows, cols, ++seed, wild);
            const size_t row16 = 16 * static_cast<size_t>(cols);
            std::vector<double> want(16 * img.size(), 1.0);
            plain::bspline_coefficient_table(want.data(), img.data(), rows, cols);
            const std::vector<double> want_c = plain::bspline_coefficients(img.data(), rows, cols);
            std::vector<std::pair<int32_t, int32_t>> bands = {{0, rows}, {0, 1}, {rows - 1, rows}};
            for (int32_t a : {K - 2, K - 1, K, K + 1, 2 * K, rows / 2, rows - 3})
                for (int32_t h : {1, 2, 3, K, 2 * K + 1})
                    if (a >= 0 && a < rows) bands.emplace_back(a, std::min(rows, a + h));
            // The image as a band made on demand would hold it: only the
            // rows announced last hold numbers, every other row NaN.
            std::vector<double> shown(img.size());
            const auto show = [&](int32_t first, int32_t end) {
                std::fill(shown.begin(), shown.end(), std::nan(""));
                std::copy(img.begin() + static_cast<std::ptrdiff_t>(first) * cols,
                          img.begin() + static_cast<std::ptrdiff_t>(end) * cols,
                          shown.begin() + static_cast<std::ptrdiff_t>(first) * cols);
            };
            for (int threads : kThreads) {
                omp_set_num_threads(threads);
                const ColumnCoefficients columns(shown.data(), rows, cols, show);
                for (auto [x0, x1] : bands) {
                    const int32_t lo = vantrel_host::bspline_rows_read_first(x0);
                    const int32_t hi = vantrel_host::bspline_rows_read_end(x1, rows);
                    const auto [first, end] = columns.rows_read(lo, hi);
                    show(first, end);
                    std::vector<double> along_x(static_cast<size_t>(hi - lo) * cols);
                    columns.rows(lo, hi, along_x.data());
                    std::vector<double> table(row16 * static_cast<size_t>(x1 - x0), -7.0);
                    vantrel_host::bspline_table_rows(table.data(), along_x.data(), lo, rows, cols, x0, x1);
                    ASSERT_TRUE(same_bits(want.data() + row16 * static_cast<size_t>(x0), table.data(), table.size()))
                        << label(rows, cols, threads) << ", rows " << x0 << " .. " << x1 - 1;
                    std::vector<double> c(static_cast<size_t>(x1 - x0) * cols, -7.0);
                    const auto [c_first, c_end] = columns.rows_read(x0, x1);
                    show(c_first, c_end);
                    columns.coefficients(x0, x1, c.data());
                    ASSERT_TRUE(same_bits(want_c.data() + static_cast<size_t>(x0) * cols, c.data(), c.size()))
                        << label(rows, cols, threads) << ", coefficient rows " << x0 << " .. " << x1 - 1;
                }
            }
        }
    omp_set_num_threads(before);
}

} // namespace
