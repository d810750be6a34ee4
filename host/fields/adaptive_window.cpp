// Adaptive strain window: plane fits over growing windows, each point's window chosen by the intersection of the fits' confidence intervals.
#include "fields/adaptive_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace vantrel_host {
namespace {

constexpr int levels = 6;            // windows of 1 .. 6 spacings from the point
constexpr double confidence = 2.5;   // half-width of a slope's interval, in standard deviations
constexpr int min_points = 6;
constexpr double slope_sd_floor = 1e-9;  // noise-free data: intervals of rounding width, not of none

// The points' spacing: the median gap between neighbouring distinct columns
// (or rows, whichever is finer); 1 for a single point.
double typical_spacing(const std::vector<GridPoint>& points) {
    auto median_gap = [&](bool rows) {
        std::vector<int32_t> v;
        v.reserve(points.size());
        for (const GridPoint& p : points) v.push_back(rows ? p.x : p.y);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        std::vector<int64_t> gaps;
        for (size_t i = 1; i < v.size(); ++i) gaps.push_back(static_cast<int64_t>(v[i]) - v[i - 1]);
        if (gaps.empty()) return 0.0;
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
        return static_cast<double>(gaps[gaps.size() / 2]);
    };
    const double across = median_gap(false), down = median_gap(true);
    if (across > 0 && down > 0) return std::min(across, down);
    return std::max({across, down, 1.0});
}

// A plane u = a + b X + c Y (and the same for v) over one window, in
// coordinates scaled by the spacing and displacements relative to the
// point's own, so that the sums stay small and well conditioned.
struct Plane {
    bool ok = false;
    int n = 0;
    DisplacementGradient g;      // per pixel
    double var_x = 0, var_y = 0;  // (A^-1) of the slopes, per unit noise, per pixel^2
    double rss_u = 0, rss_v = 0;
};

// Sums over a window: n, X, Y, XX, XY, YY, then u, Xu, Yu, uu and v, Xv, Yv, vv.
using Sums = std::array<double, 14>;

Plane solve(const Sums& s, double spacing) {
    Plane p;
    p.n = static_cast<int>(s[0]);
    if (p.n < min_points) return p;
    const double a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5];
    const double c00 = d * f - e * e, c01 = c * e - b * f, c02 = b * e - c * d;
    const double c11 = a * f - c * c, c12 = b * c - a * e, c22 = a * d - b * b;
    const double det = a * c00 + b * c01 + c * c02;
    // Points on a line (or too close to one) span no plane.
    if (!(det > 1e-9 * a * d * f)) return p;
    const double inv[3][3] = {{c00 / det, c01 / det, c02 / det}, {c01 / det, c11 / det, c12 / det},
                              {c02 / det, c12 / det, c22 / det}};
    auto fit = [&](const double* r, double rr, double& slope_x, double& slope_y, double& rss) {
        double beta[3];
        for (int k = 0; k < 3; ++k) beta[k] = inv[k][0] * r[0] + inv[k][1] * r[1] + inv[k][2] * r[2];
        slope_x = beta[1] / spacing;
        slope_y = beta[2] / spacing;
        rss = std::max(0.0, rr - (beta[0] * r[0] + beta[1] * r[1] + beta[2] * r[2]));
    };
    fit(&s[6], s[9], p.g.du_dx, p.g.du_dy, p.rss_u);
    fit(&s[10], s[13], p.g.dv_dx, p.g.dv_dy, p.rss_v);
    p.var_x = inv[1][1] / (spacing * spacing);
    p.var_y = inv[2][2] / (spacing * spacing);
    p.ok = true;
    return p;
}

class WindowFits {
public:
    WindowFits(const std::vector<GridPoint>& points, const std::vector<double>& records,
               const std::vector<uint8_t>& valid)
        : points_(points), records_(records), spacing_(typical_spacing(points)),
          cell_(std::max<int64_t>(1, static_cast<int64_t>(std::ceil(levels * spacing_)))) {
        for (size_t i = 0; i < points.size(); ++i)
            if (valid[i]) buckets_[key(bucket(points[i].x), bucket(points[i].y))].push_back(static_cast<int32_t>(i));
    }

    double spacing() const { return spacing_; }

    // The planes of point i over windows of 1 .. levels spacings (index
    // level - 1); with `up_to`, only the valid points within that many
    // spacings take part.
    std::array<Plane, levels> planes(size_t i, int up_to = levels) const {
        std::array<Sums, levels> sums{};
        const GridPoint& c = points_[i];
        const double u0 = records_[7 * i + 1], v0 = records_[7 * i];
        for_each_near(c, [&](int32_t j) {
            const double X = static_cast<double>(static_cast<int64_t>(points_[j].y) - c.y) / spacing_;
            const double Y = static_cast<double>(static_cast<int64_t>(points_[j].x) - c.x) / spacing_;
            const double reach = std::max(std::abs(X), std::abs(Y));
            const int level = std::max(1, static_cast<int>(std::ceil(reach - 1e-9)));
            if (level > up_to) return;
            const double* r = &records_[7 * static_cast<size_t>(j)];
            const double u = r[1] - u0, v = r[0] - v0;  // u along X is the record's uy
            const Sums add = {1, X, Y, X * X, X * Y, Y * Y, u, X * u, Y * u, u * u, v, X * v, Y * v, v * v};
            Sums& s = sums[static_cast<size_t>(level - 1)];
            for (size_t k = 0; k < add.size(); ++k) s[k] += add[k];
        });
        std::array<Plane, levels> out;
        for (int k = 0; k < up_to; ++k) {
            if (k > 0)
                for (size_t m = 0; m < sums[0].size(); ++m) sums[static_cast<size_t>(k)][m] += sums[static_cast<size_t>(k - 1)][m];
            out[static_cast<size_t>(k)] = solve(sums[static_cast<size_t>(k)], spacing_);
        }
        return out;
    }

    // The valid points within one spacing of point i, itself included.
    std::vector<int32_t> neighbours(size_t i) const {
        std::vector<int32_t> out;
        const GridPoint& c = points_[i];
        for_each_near(c, [&](int32_t j) {
            const double reach = std::max(std::abs(static_cast<double>(points_[j].x) - c.x),
                                          std::abs(static_cast<double>(points_[j].y) - c.y));
            if (reach <= spacing_ + 1e-9) out.push_back(j);
        });
        return out;
    }

private:
    // Calls f(j) for every valid point j in the buckets around c: a superset
    // of those within `levels` spacings.
    template <class F>
    void for_each_near(const GridPoint& c, F&& f) const {
        const int64_t bx = bucket(c.x), by = bucket(c.y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = buckets_.find(key(bx + dx, by + dy));
                if (it == buckets_.end()) continue;
                for (int32_t j : it->second) f(j);
            }
    }

    static int64_t key(int64_t a, int64_t b) { return a * 4294967311LL + b; }
    int64_t bucket(int32_t v) const {
        return static_cast<int64_t>(std::floor(static_cast<double>(v) / static_cast<double>(cell_)));
    }

    const std::vector<GridPoint>& points_;
    const std::vector<double>& records_;
    double spacing_;
    int64_t cell_;
    std::unordered_map<int64_t, std::vector<int32_t>> buckets_;
};

// Gradient components in the order du/dX, du/dY, dv/dX, dv/dY.
double component(const DisplacementGradient& g, int c) {
    return c == 0 ? g.du_dx : c == 1 ? g.du_dy : c == 2 ? g.dv_dx : g.dv_dy;
}
double component_variance(const Plane& p, int c, double noise_u, double noise_v) {
    return (c < 2 ? noise_u : noise_v) * (c % 2 == 0 ? p.var_x : p.var_y);
}

double median_of(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

std::vector<DisplacementGradient> adaptive_gradients(const std::vector<GridPoint>& points,
                                                     const std::vector<double>& records,
                                                     const std::vector<uint8_t>& valid) {
    const size_t n = points.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<DisplacementGradient> out(n, DisplacementGradient{nan, nan, nan, nan});
    const WindowFits fits(points, records, valid);

    // The displacement noise: the median over the points of what the
    // smallest windows' residuals imply (three parameters fitted).
    std::vector<double> var_u(n, nan), var_v(n, nan);
#pragma omp parallel for schedule(dynamic, 256)
    for (size_t i = 0; i < n; ++i) {
        if (!valid[i]) continue;
        const Plane p = fits.planes(i, 1)[0];
        if (!p.ok || p.n <= 3) continue;
        var_u[i] = p.rss_u / (p.n - 3);
        var_v[i] = p.rss_v / (p.n - 3);
    }
    std::vector<double> su, sv;
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(var_u[i])) su.push_back(var_u[i]), sv.push_back(var_v[i]);
    const double noise_u = median_of(su), noise_v = median_of(sv);

    // Each point's largest window, per gradient component, whose slope still
    // shares an interval with every smaller window's (0: none can serve).
    std::vector<std::array<uint8_t, 4>> pick(n, std::array<uint8_t, 4>{});
#pragma omp parallel for schedule(dynamic, 256)
    for (size_t i = 0; i < n; ++i) {
        if (!valid[i]) continue;
        const std::array<Plane, levels> planes = fits.planes(i);
        for (int c = 0; c < 4; ++c) {
            double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
            for (int k = 0; k < levels; ++k) {
                const Plane& p = planes[static_cast<size_t>(k)];
                if (!p.ok) continue;
                const double half = confidence * std::max(std::sqrt(component_variance(p, c, noise_u, noise_v)),
                                                          slope_sd_floor);
                lo = std::max(lo, component(p.g, c) - half);
                hi = std::min(hi, component(p.g, c) + half);
                if (lo > hi) break;
                pick[i][static_cast<size_t>(c)] = static_cast<uint8_t>(k + 1);
            }
        }
    }

    // Per component, the median choice of the point and its neighbours, and
    // that window's slope (or the largest smaller window's that can serve,
    // else the smallest larger one: near an edge the smallest windows may
    // hold too few points).
#pragma omp parallel for schedule(dynamic, 256)
    for (size_t i = 0; i < n; ++i) {
        if (!valid[i] || pick[i][0] == 0) continue;
        const std::vector<int32_t> near = fits.neighbours(i);
        int chosen[4] = {};
        for (size_t c = 0; c < 4; ++c) {
            std::vector<uint8_t> around;
            for (int32_t j : near)
                if (pick[static_cast<size_t>(j)][c] > 0) around.push_back(pick[static_cast<size_t>(j)][c]);
            std::sort(around.begin(), around.end());
            chosen[c] = around[around.size() / 2];
        }
        const std::array<Plane, levels> planes = fits.planes(i);
        double slope[4];
        for (int c = 0; c < 4; ++c) {
            int k = chosen[c] - 1;
            while (k >= 0 && !planes[static_cast<size_t>(k)].ok) --k;
            if (k < 0) k = chosen[c];
            while (k < levels && !planes[static_cast<size_t>(k)].ok) ++k;
            // The point's own choice proved one plane serves, so k < levels.
            slope[c] = k < levels ? component(planes[static_cast<size_t>(k)].g, c) : nan;
        }
        out[i] = {slope[0], slope[1], slope[2], slope[3]};
    }
    return out;
}

} // namespace vantrel_host
