// The strain window and the strain measures against hand values: a linear
// field is recovered exactly at every point, also where the window is cut by
// the grid's edge or by lost points; too few points give no gradient; the
// adaptive window follows a fast strain and smooths a slow one; each
// measure of a stretch and of a rotation by hand.
#include "fields/strain_measures.hpp"
#include "fields/strain_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vantrel_host;

namespace {

// Records (x rows, y columns) of u = 0.3 + 0.01 X - 0.02 Y, v = -0.1 + 0.03 X
// + 0.005 Y in image axes (X columns, Y rows), on a 9 x 9 grid every 10 px,
// with a curve v += 1e-4 (X - 40)^2 when `curved`.
std::vector<double> field_records(const std::vector<GridPoint>& g, bool curved) {
    std::vector<double> r;
    for (const GridPoint& p : g) {
        const double X = p.y, Y = p.x;
        const double u = 0.3 + 0.01 * X - 0.02 * Y;
        const double v = -0.1 + 0.03 * X + 0.005 * Y + (curved ? 1e-4 * (X - 40) * (X - 40) : 0.0);
        // Record order: ux (rows: v), uy (columns: u), then gradients the
        // window does not read.
        r.insert(r.end(), {v, u, 0, 0, 0, 0, 0.99});
    }
    return r;
}

} // namespace

TEST(StrainWindow, RecoversALinearFieldEverywhereAndRefusesTooFewPoints) {
    std::vector<GridPoint> g;
    for (int32_t x = 0; x < 9; ++x)
        for (int32_t y = 0; y < 9; ++y) g.push_back({10 * x, 10 * y});
    std::vector<uint8_t> valid(g.size(), 1);
    valid[40] = 0;  // the centre lost
    valid[41] = 0;
    const std::vector<double> r = field_records(g, false);
    const auto grad = windowed_gradients(g, r, valid, StrainWindow{41});
    for (size_t i = 0; i < g.size(); ++i) {
        if (!valid[i]) {
            EXPECT_TRUE(std::isnan(grad[i].du_dx)) << i;
            continue;
        }
        EXPECT_NEAR(grad[i].du_dx, 0.01, 1e-12) << i;
        EXPECT_NEAR(grad[i].du_dy, -0.02, 1e-12) << i;
        EXPECT_NEAR(grad[i].dv_dx, 0.03, 1e-12) << i;
        EXPECT_NEAR(grad[i].dv_dy, 0.005, 1e-12) << i;
    }
    // A window of 11 px on a 10 px grid holds the point alone: fewer than
    // the six a fit needs.
    const auto small = windowed_gradients(g, r, valid, StrainWindow{11});
    EXPECT_TRUE(std::isnan(small[10].du_dx));
    // Window 0: each record's own gradient, in image axes.
    std::vector<double> own = r;
    own[2] = 0.1, own[3] = 0.2, own[4] = 0.3, own[5] = 0.4;  // dux_dx, duy_dx, dux_dy, duy_dy
    const auto raw = windowed_gradients(g, own, valid, StrainWindow{0});
    EXPECT_EQ(raw[0].du_dx, 0.4);  // d(uy)/d(y)
    EXPECT_EQ(raw[0].du_dy, 0.2);  // d(uy)/d(x)
    EXPECT_EQ(raw[0].dv_dx, 0.3);
    EXPECT_EQ(raw[0].dv_dy, 0.1);
    // A curved field: a symmetric window still gives the slope at its centre.
    const auto curved = windowed_gradients(g, field_records(g, true), std::vector<uint8_t>(g.size(), 1),
                                           StrainWindow{41});
    EXPECT_NEAR(curved[4 * 9 + 2].dv_dx, 0.03 + 2e-4 * (20 - 40), 1e-12);
}

// u = 0.002 X everywhere plus 0.1 px sin(2 pi (X - 400) / 65) right of X =
// 400 (a strain of up to 9,700 microstrain that changes within 65 px), v =
// 0, on a grid every 10 px, with Gaussian noise of `noise` px on u and v.
struct FastAndSlowField {
    std::vector<GridPoint> grid;
    std::vector<double> records;
    static double du_dX(double X) {
        return 0.002 + (X > 400 ? 0.1 * 2 * M_PI / 65 * std::cos(2 * M_PI * (X - 400) / 65) : 0.0);
    }
    explicit FastAndSlowField(double noise) {
        std::mt19937_64 rng(7);
        std::normal_distribution<double> n(0.0, noise);
        for (int32_t x = 0; x <= 120; x += 10)
            for (int32_t y = 0; y <= 790; y += 10) {
                grid.push_back({x, y});
                const double u = 0.002 * y + (y > 400 ? 0.1 * std::sin(2 * M_PI * (y - 400) / 65) : 0.0);
                records.insert(records.end(), {n(rng), u + n(rng), 0, 0, 0, 0, 0.99});
            }
    }
    // RMS error of du/dX over the points with lo <= X < hi that have a
    // gradient (a 21 px window has too few points at a corner).
    double rms_error(const std::vector<DisplacementGradient>& g, int lo, int hi) const {
        double sum = 0;
        int count = 0;
        for (size_t i = 0; i < grid.size(); ++i) {
            if (grid[i].y < lo || grid[i].y >= hi || !std::isfinite(g[i].du_dx)) continue;
            const double e = g[i].du_dx - du_dX(grid[i].y);
            sum += e * e, ++count;
        }
        return std::sqrt(sum / count);
    }
};

TEST(StrainWindow, AdaptiveWindowFollowsAFastStrainAndSmoothsASlowOne) {
    const FastAndSlowField f(0.008);
    const std::vector<uint8_t> valid(f.grid.size(), 1);
    const auto fixed_small = windowed_gradients(f.grid, f.records, valid, StrainWindow{21});
    const auto fixed_large = windowed_gradients(f.grid, f.records, valid, StrainWindow{81});
    const auto adaptive = windowed_gradients(f.grid, f.records, valid, StrainWindow{StrainWindow::adaptive});
    for (const DisplacementGradient& d : adaptive) EXPECT_TRUE(std::isfinite(d.du_dx));  // corners too
    const double slow[3] = {f.rms_error(fixed_small, 0, 300), f.rms_error(fixed_large, 0, 300),
                            f.rms_error(adaptive, 0, 300)};
    const double fast[3] = {f.rms_error(fixed_small, 500, 800), f.rms_error(fixed_large, 500, 800),
                            f.rms_error(adaptive, 500, 800)};
    EXPECT_LT(slow[2], 0.5 * slow[0]);  // where the strain is constant, the noise is smoothed
    EXPECT_LT(fast[2], 0.5 * fast[1]);  // where it changes fast, it is followed

    // Without noise a linear field is recovered exactly, edges included.
    std::vector<GridPoint> g;
    for (int32_t x = 0; x < 9; ++x)
        for (int32_t y = 0; y < 9; ++y) g.push_back({10 * x, 10 * y});
    const auto exact = windowed_gradients(g, field_records(g, false), std::vector<uint8_t>(g.size(), 1),
                                          StrainWindow{StrainWindow::adaptive});
    for (size_t i = 0; i < g.size(); ++i) {
        EXPECT_NEAR(exact[i].du_dx, 0.01, 1e-12) << i;
        EXPECT_NEAR(exact[i].du_dy, -0.02, 1e-12) << i;
        EXPECT_NEAR(exact[i].dv_dx, 0.03, 1e-12) << i;
        EXPECT_NEAR(exact[i].dv_dy, 0.005, 1e-12) << i;
    }
    // A point with too few valid neighbours for any plane has no gradient.
    std::vector<uint8_t> sparse(g.size(), 0);
    sparse[0] = sparse[1] = sparse[9] = 1;
    EXPECT_TRUE(std::isnan(windowed_gradients(g, field_records(g, false), sparse,
                                              StrainWindow{StrainWindow::adaptive})[0].du_dx));
}

TEST(StrainMeasures, StretchAndRotationByHand) {
    // Stretch by 10 % along X.
    const DisplacementGradient stretch{0.1, 0, 0, 0};
    EXPECT_NEAR(strain_of(stretch, StrainMeasure::green_lagrange).exx, (1.1 * 1.1 - 1) / 2, 1e-15);
    EXPECT_NEAR(strain_of(stretch, StrainMeasure::engineering).exx, 0.1, 1e-15);
    EXPECT_NEAR(strain_of(stretch, StrainMeasure::logarithmic).exx, std::log(1.1), 1e-15);
    const StrainTensor s = strain_of(stretch, StrainMeasure::engineering);
    EXPECT_NEAR(s.e1, 0.1, 1e-15);
    EXPECT_NEAR(s.e2, 0.0, 1e-15);
    EXPECT_NEAR(s.angle, 0.0, 1e-15);
    EXPECT_NEAR(s.von_mises, 2.0 / std::sqrt(3.0) * 0.1, 1e-15);
    // A rotation by 30 degrees strains nothing in the finite measures.
    const double c = std::cos(M_PI / 6), n = std::sin(M_PI / 6);
    const DisplacementGradient turn{c - 1, -n, n, c - 1};
    for (StrainMeasure m : {StrainMeasure::green_lagrange, StrainMeasure::logarithmic}) {
        const StrainTensor t = strain_of(turn, m);
        EXPECT_NEAR(t.exx, 0.0, 1e-15) << strain_measure_name(m);
        EXPECT_NEAR(t.eyy, 0.0, 1e-15);
        EXPECT_NEAR(t.exy, 0.0, 1e-15);
    }
    // Pure shear: principal strains +-g at 45 degrees.
    const StrainTensor shear = strain_of({0, 0.02, 0.02, 0}, StrainMeasure::engineering);
    EXPECT_NEAR(shear.e1, 0.02, 1e-15);
    EXPECT_NEAR(shear.e2, -0.02, 1e-15);
    EXPECT_NEAR(shear.angle, M_PI / 4, 1e-12);
    // A gradient that folds the material has no logarithm.
    EXPECT_TRUE(std::isnan(strain_of({-1.5, 0, 0, 0}, StrainMeasure::logarithmic).exx));
    EXPECT_EQ(parse_strain_measure("logarithmic"), StrainMeasure::logarithmic);
    EXPECT_FALSE(parse_strain_measure("true"));
}
