// The B-spline coefficient table: interpolation at the pixels, exactness on
// cubic polynomials, smooth joins between cells, the border band and the
// mirror boundary of the prefilter.
#include "filters/bspline_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <omp.h>
#include <random>
#include <vector>

namespace {

using vantrel_host::bspline_coefficient_table;
using vantrel_host::bspline_coefficients;

std::vector<double> random_image(int32_t rows, int32_t cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> grey(0.0, 255.0);
    std::vector<double> img(static_cast<size_t>(rows) * cols);
    for (double& v : img) v = grey(rng);
    return img;
}

// Value and derivatives of one table entry at fractions (s, t), written out
// as the polynomial sum over i, j of a[i + 4j] s^i t^j.
struct Eval {
    double v, gx, gy;
};
Eval evaluate(const double* a, double s, double t) {
    Eval e{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double c = a[i + 4 * j];
            e.v += c * std::pow(s, i) * std::pow(t, j);
            if (i > 0) e.gx += i * c * std::pow(s, i - 1) * std::pow(t, j);
            if (j > 0) e.gy += j * c * std::pow(s, i) * std::pow(t, j - 1);
        }
    return e;
}

TEST(BsplineTable, ElementZeroIsThePixelAndTheBandIsZero) {
    const int32_t rows = 9, cols = 47; // one short line (exact start), one long
    const std::vector<double> img = random_image(rows, cols, 7);
    std::vector<double> table(16 * rows * cols, -1.0);
    bspline_coefficient_table(table.data(), img.data(), rows, cols);
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y) {
            const double* a = &table[16 * (x * cols + y)];
            const bool band = x < 2 || x > rows - 3 || y < 2 || y > cols - 3;
            if (band) {
                for (int r = 0; r < 16; ++r) ASSERT_EQ(a[r], 0.0) << x << "," << y;
            } else {
                const double pixel = img[x * cols + y];
                ASSERT_NEAR(a[0], pixel, 1e-12 * std::fabs(pixel)) << x << "," << y;
            }
        }
}

TEST(BsplineTable, CoefficientsRebuildTheImageUnderMirrorBoundaries) {
    // Independent check of the prefilter: with c(-1) = c(1) and
    // c(N) = c(N - 2) along each axis, sum c(k) B3(x - k) gives back every
    // pixel, edges included.
    for (auto [rows, cols] : {std::pair{6, 53}, std::pair{45, 2}, std::pair{3, 3}}) {
        const std::vector<double> img = random_image(rows, cols, 11);
        const std::vector<double> c = bspline_coefficients(img.data(), rows, cols);
        auto mirror = [](int32_t k, int32_t n) {
            if (n == 1) return 0;
            if (k < 0) return -k;
            if (k >= n) return 2 * n - 2 - k;
            return k;
        };
        const double w[3] = {1.0 / 6.0, 4.0 / 6.0, 1.0 / 6.0};
        for (int32_t x = 0; x < rows; ++x)
            for (int32_t y = 0; y < cols; ++y) {
                double v = 0.0;
                for (int p = -1; p <= 1; ++p)
                    for (int q = -1; q <= 1; ++q)
                        v += w[p + 1] * w[q + 1] *
                             c[mirror(x + p, rows) * cols + mirror(y + q, cols)];
                ASSERT_NEAR(v, img[x * cols + y], 1e-12 * 255.0)
                    << rows << "x" << cols << " at " << x << "," << y;
            }
    }
}

TEST(BsplineTable, ReproducesCubicPolynomialsAwayFromTheEdges) {
    // Tensor-product cubic: the spline is exact for it once the mirror
    // boundary's influence (a factor 0.268 per pixel) has died out.
    const int32_t rows = 70, cols = 64;
    auto poly = [](double x, double y) {
        const double u = x / 10.0, v = y / 10.0;
        return 3.0 - 2.0 * u + 0.5 * u * u * u + v * v - 0.25 * v * v * v + 0.7 * u * v * v * v -
               0.1 * u * u * u * v * v;
    };
    auto dpoly = [](double x, double y, double* gx, double* gy) {
        const double u = x / 10.0, v = y / 10.0;
        *gx = (-2.0 + 1.5 * u * u + 0.7 * v * v * v - 0.3 * u * u * v * v) / 10.0;
        *gy = (2.0 * v - 0.75 * v * v + 2.1 * u * v * v - 0.2 * u * u * u * v) / 10.0;
    };
    std::vector<double> img(rows * cols);
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y) img[x * cols + y] = poly(x, y);
    std::vector<double> table(16 * rows * cols);
    bspline_coefficient_table(table.data(), img.data(), rows, cols);
    for (int32_t x = 28; x <= rows - 30; x += 3)
        for (int32_t y = 28; y <= cols - 30; y += 2)
            for (double s : {0.0, 0.3, 0.75})
                for (double t : {0.1, 0.5, 0.9}) {
                    const Eval e = evaluate(&table[16 * (x * cols + y)], s, t);
                    double gx, gy;
                    dpoly(x + s, y + t, &gx, &gy);
                    ASSERT_NEAR(e.v, poly(x + s, y + t), 1e-9) << x << "," << y;
                    ASSERT_NEAR(e.gx, gx, 1e-9);
                    ASSERT_NEAR(e.gy, gy, 1e-9);
                }
}

TEST(BsplineTable, NeighbouringCellsMeetInValueAndSlope) {
    const int32_t rows = 12, cols = 13;
    const std::vector<double> img = random_image(rows, cols, 3);
    std::vector<double> table(16 * rows * cols);
    bspline_coefficient_table(table.data(), img.data(), rows, cols);
    auto entry = [&](int32_t x, int32_t y) { return &table[16 * (x * cols + y)]; };
    for (int32_t x = 2; x < rows - 3; ++x)
        for (int32_t y = 2; y < cols - 3; ++y)
            for (double f : {0.0, 0.4, 0.8}) {
                // Across the edge between cells (x, y) and (x + 1, y) ...
                Eval a = evaluate(entry(x, y), 1.0, f), b = evaluate(entry(x + 1, y), 0.0, f);
                EXPECT_NEAR(a.v, b.v, 1e-9);
                EXPECT_NEAR(a.gx, b.gx, 1e-9);
                EXPECT_NEAR(a.gy, b.gy, 1e-9);
                // ... and between cells (x, y) and (x, y + 1).
                a = evaluate(entry(x, y), f, 1.0);
                b = evaluate(entry(x, y + 1), f, 0.0);
                EXPECT_NEAR(a.v, b.v, 1e-9);
                EXPECT_NEAR(a.gx, b.gx, 1e-9);
                EXPECT_NEAR(a.gy, b.gy, 1e-9);
            }
}

TEST(BsplineTable, DoesNotDependOnTheThreadCount) {
    const int32_t rows = 31, cols = 57;
    const std::vector<double> img = random_image(rows, cols, 5);
    std::vector<double> one(16 * rows * cols), three(16 * rows * cols);
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    bspline_coefficient_table(one.data(), img.data(), rows, cols);
    omp_set_num_threads(3);
    bspline_coefficient_table(three.data(), img.data(), rows, cols);
    omp_set_num_threads(before);
    EXPECT_EQ(one, three);
}

} // namespace
