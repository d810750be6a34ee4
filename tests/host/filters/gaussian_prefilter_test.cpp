// The Gaussian pre-filter against a direct 2-D convolution written here, and
// its two invariants: a constant image stays constant, the sum is kept.
#include "filters/gaussian_prefilter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

using vantrel_host::gaussian_prefilter;

std::vector<double> random_image(int32_t rows, int32_t cols) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> grey(0.0, 255.0);
    std::vector<double> img(static_cast<size_t>(rows) * cols);
    for (double& v : img) v = grey(rng);
    return img;
}

// Half-sample reflection, folded as often as needed.
int32_t reflect(int32_t k, int32_t n) {
    while (k < 0 || k >= n) k = k < 0 ? -k - 1 : 2 * n - 1 - k;
    return k;
}

// The filter by definition: a 2-D sum with weights exp(-(p^2 + q^2) / 2s^2),
// truncated at R = ceil(4 s) and normalised.
std::vector<double> direct_filter(const std::vector<double>& img, int32_t rows, int32_t cols,
                                  double sigma) {
    const int32_t radius = static_cast<int32_t>(std::ceil(4.0 * sigma));
    double total = 0.0;
    for (int32_t p = -radius; p <= radius; ++p)
        for (int32_t q = -radius; q <= radius; ++q)
            total += std::exp(-(p * p + q * q) / (2.0 * sigma * sigma));
    std::vector<double> out(img.size());
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y) {
            double v = 0.0;
            for (int32_t p = -radius; p <= radius; ++p)
                for (int32_t q = -radius; q <= radius; ++q)
                    v += std::exp(-(p * p + q * q) / (2.0 * sigma * sigma)) *
                         img[reflect(x + p, rows) * cols + reflect(y + q, cols)];
            out[x * cols + y] = v / total;
        }
    return out;
}

TEST(GaussianPrefilter, MatchesTheDirectConvolution) {
    // Sizes below and above the kernel width (reflection folded twice).
    for (auto [rows, cols, sigma] : {std::tuple{17, 23, 0.8}, std::tuple{4, 9, 1.6}}) {
        const std::vector<double> img = random_image(rows, cols);
        const std::vector<double> got = gaussian_prefilter(img.data(), rows, cols, sigma);
        const std::vector<double> want = direct_filter(img, rows, cols, sigma);
        for (size_t k = 0; k < img.size(); ++k) ASSERT_NEAR(got[k], want[k], 1e-10) << k;
    }
}

TEST(GaussianPrefilter, KeepsAConstantImageAndTheMean) {
    const int32_t rows = 13, cols = 7;
    const std::vector<double> flat(rows * cols, 117.25);
    const std::vector<double> img = random_image(rows, cols);
    const double sum = std::accumulate(img.begin(), img.end(), 0.0);
    for (double sigma : {0.6, 1.0, 3.0}) {
        for (double v : gaussian_prefilter(flat.data(), rows, cols, sigma)) ASSERT_NEAR(v, 117.25, 1e-12);
        const std::vector<double> out = gaussian_prefilter(img.data(), rows, cols, sigma);
        EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), sum, 1e-9 * sum) << sigma;
    }
}

TEST(GaussianPrefilter, SigmaZeroIsOff) {
    const std::vector<double> img = random_image(5, 6);
    EXPECT_EQ(gaussian_prefilter(img.data(), 5, 6, 0.0), img);
}

} // namespace
