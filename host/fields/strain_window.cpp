// Local least-squares fits of the displacement field: the strain window.
#include "fields/strain_window.hpp"

#include "fields/adaptive_window.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace vantrel_host {
namespace {

// Solves the symmetric positive system a x = b (n <= 6) by Cholesky; false
// when it is not positive definite (points that do not span the fit).
bool solve_spd(double a[6][6], double b[6], int n) {
    for (int j = 0; j < n; ++j) {
        double d = a[j][j];
        for (int k = 0; k < j; ++k) d -= a[j][k] * a[j][k];
        if (!(d > 1e-12 * (a[j][j] + 1e-300))) return false;
        a[j][j] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = a[i][j];
            for (int k = 0; k < j; ++k) s -= a[i][k] * a[j][k];
            a[i][j] = s / a[j][j];
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= a[i][k] * b[k];
        b[i] = s / a[i][i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k) s -= a[k][i] * b[k];
        b[i] = s / a[i][i];
    }
    return true;
}

} // namespace

DisplacementGradient record_gradient(const double* r) {
    // x rows, y columns in the record: u (along X = y) is uy, v is ux.
    return {r[5], r[3], r[4], r[2]};
}

std::vector<DisplacementGradient> windowed_gradients(const std::vector<GridPoint>& points,
                                                     const std::vector<double>& records,
                                                     const std::vector<uint8_t>& valid, const StrainWindow& window) {
    if (window.size == StrainWindow::adaptive) return adaptive_gradients(points, records, valid);
    const size_t n = points.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<DisplacementGradient> out(n, DisplacementGradient{nan, nan, nan, nan});
    if (window.size <= 1) {
        for (size_t i = 0; i < n; ++i)
            if (valid[i]) out[i] = record_gradient(&records[7 * i]);
        return out;
    }
    const int half = window.size / 2;
    // Buckets of the window's size: a window touches at most 3 x 3 of them.
    const int64_t cell = std::max(1, window.size);
    auto key = [](int64_t a, int64_t b) { return a * 4294967311LL + b; };
    auto bucket = [&](int32_t v) { return static_cast<int64_t>(std::floor(static_cast<double>(v) / cell)); };
    std::unordered_map<int64_t, std::vector<int32_t>> buckets;
    for (size_t i = 0; i < n; ++i)
        if (valid[i]) buckets[key(bucket(points[i].x), bucket(points[i].y))].push_back(static_cast<int32_t>(i));
    const int terms = window.fit == WindowFit::plane ? 3 : 6;
#pragma omp parallel for schedule(dynamic, 256)
    for (size_t i = 0; i < n; ++i) {
        if (!valid[i]) continue;
        // Normal equations in X (columns), Y (rows) about the point, scaled
        // by the half-width so they stay well conditioned.
        double a[6][6] = {}, bu[6] = {}, bv[6] = {};
        int count = 0;
        const int64_t bx = bucket(points[i].x), by = bucket(points[i].y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = buckets.find(key(bx + dx, by + dy));
                if (it == buckets.end()) continue;
                for (int32_t j : it->second) {
                    const int64_t ry = static_cast<int64_t>(points[j].x) - points[i].x;  // rows: Y
                    const int64_t rx = static_cast<int64_t>(points[j].y) - points[i].y;  // columns: X
                    if (rx < -half || rx > half || ry < -half || ry > half) continue;
                    const double X = static_cast<double>(rx) / half, Y = static_cast<double>(ry) / half;
                    const double f[6] = {1.0, X, Y, X * X, X * Y, Y * Y};
                    const double* r = &records[7 * static_cast<size_t>(j)];
                    for (int p = 0; p < terms; ++p) {
                        for (int q = 0; q < terms; ++q) a[p][q] += f[p] * f[q];
                        bu[p] += f[p] * r[1];  // u along X: the record's uy
                        bv[p] += f[p] * r[0];
                    }
                    ++count;
                }
            }
        if (count < std::max(window.min_points, terms)) continue;
        double a2[6][6];
        for (int p = 0; p < 6; ++p)
            for (int q = 0; q < 6; ++q) a2[p][q] = a[p][q];
        if (!solve_spd(a, bu, terms) || !solve_spd(a2, bv, terms)) continue;
        out[i] = {bu[1] / half, bu[2] / half, bv[1] / half, bv[2] / half};
    }
    return out;
}

} // namespace vantrel_host
