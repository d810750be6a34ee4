// Least-squares fit of a first-order motion to point displacements.
#include "tracking/affine_motion_fit.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel_host {

void AffineField::displacement(double X, double Y, double& ux, double& uy) const {
    // Offsets are taken from the centre, so t is the displacement at (cx, cy); with g all zero,
    // every point moves by (tx, ty).
    const double a = X - cx, b = Y - cy;
    ux = tx + g[0] * a + g[2] * b;
    uy = ty + g[1] * a + g[3] * b;
}

void AffineField::inverse(double x, double y, double& X, double& Y) const {
    // x - c - t = (I + G)(X - c)
    const double m00 = 1.0 + g[0], m01 = g[2], m10 = g[1], m11 = 1.0 + g[3];
    const double det = m00 * m11 - m01 * m10;
    const double p = x - cx - tx, q = y - cy - ty;
    X = cx + (m11 * p - m01 * q) / det;
    Y = cy + (m00 * q - m10 * p) / det;
}

double AffineField::largest_gradient() const {
    return std::max(std::max(std::fabs(g[0]), std::fabs(g[1])), std::max(std::fabs(g[2]), std::fabs(g[3])));
}

namespace {

// Solves the 3 x 3 normal equations of u = t + a (X - cx) + b (Y - cy) by
// Cramer's rule; false when they are singular (points on a line).
bool solve3(const double m[3][3], const double r[3], double out[3]) {
    auto det3 = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det3(m);
    // The test is relative to the diagonal's product, so scaling the coordinates leaves it
    // unchanged; the negated comparison also rejects a NaN determinant.
    const double scale = std::fabs(m[0][0] * m[1][1] * m[2][2]);
    if (!(std::fabs(d) > 1e-9 * scale) || !std::isfinite(d)) return false;
    for (int k = 0; k < 3; ++k) {
        double a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] = j == k ? r[i] : m[i][j];
        out[k] = det3(a) / d;
    }
    return true;
}

} // namespace

AffineField fit_affine_field(const std::vector<double>& X, const std::vector<double>& Y,
                             const std::vector<double>& ux, const std::vector<double>& uy, double tolerance,
                             const double* fallback_gradient, std::vector<uint8_t>* used) {
    const size_t n = X.size();
    // All points start kept; each round refits to the kept points and decides every point again,
    // so a dropped point can return.
    std::vector<uint8_t> keep(n, 1);
    AffineField f;
    // At most three rounds: the first fit and two refits after the kept set changes.
    for (int round = 0; round < 3; ++round) {
        double sx = 0, sy = 0, count = 0;
        for (size_t i = 0; i < n; ++i)
            if (keep[i]) sx += X[i], sy += Y[i], count += 1;
        if (count == 0) break;
        f = AffineField{};
        // Taking the centre as the kept points' mean makes m[0][1] and m[0][2] zero.
        f.cx = sx / count;
        f.cy = sy / count;
        double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, ru[3] = {0, 0, 0}, rv[3] = {0, 0, 0};
        for (size_t i = 0; i < n; ++i) {
            if (!keep[i]) continue;
            // With the basis (1, X - cx, Y - cy), m gathers the normal matrix, and ru and rv
            // gather the right sides for ux and uy.
            const double v[3] = {1.0, X[i] - f.cx, Y[i] - f.cy};
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) m[a][b] += v[a] * v[b];
                ru[a] += v[a] * ux[i];
                rv[a] += v[a] * uy[i];
            }
        }
        double cu[3], cv[3];
        // Three kept points is the fewest that can fix both translation and gradient; fewer
        // points, or collinear ones, take the fallback.
        if (count >= 3 && solve3(m, ru, cu) && solve3(m, rv, cv)) {
            f.tx = cu[0], f.g[0] = cu[1], f.g[2] = cu[2];
            f.ty = cv[0], f.g[1] = cv[1], f.g[3] = cv[2];
        } else {
            if (fallback_gradient != nullptr)
                for (int k = 0; k < 4; ++k) f.g[k] = fallback_gradient[k];
            // The translation is the mean of what the fixed gradient leaves; displacement adds tx
            // = ty = 0 here because f was just reset.
            double tu = 0, tv = 0;
            for (size_t i = 0; i < n; ++i) {
                if (!keep[i]) continue;
                double pu, pv;
                f.displacement(X[i], Y[i], pu, pv);
                tu += ux[i] - pu;
                tv += uy[i] - pv;
            }
            f.tx = tu / count;
            f.ty = tv / count;
        }
        // Residuals of every point against this fit; drop the far ones.
        std::vector<double> res(n), kept_res;
        for (size_t i = 0; i < n; ++i) {
            double pu, pv;
            f.displacement(X[i], Y[i], pu, pv);
            res[i] = std::hypot(ux[i] - pu, uy[i] - pv);
            if (keep[i]) kept_res.push_back(res[i]);
        }
        // The median of the kept residuals (the upper one for an even count); kept_res is not
        // empty, because count > 0.
        std::nth_element(kept_res.begin(), kept_res.begin() + kept_res.size() / 2, kept_res.end());
        // A median of 0.1 px with a tolerance of 0.5 gives a limit of 0.5; a median of 0.4 gives
        // 1.2.
        const double limit = std::max(3.0 * kept_res[kept_res.size() / 2], tolerance);
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t k = res[i] <= limit ? 1 : 0;
            changed |= k != keep[i];
            keep[i] = k;
        }
        // Stops once the kept set repeats, since the next fit would be the same.
        if (!changed) break;
    }
    if (used != nullptr) *used = keep;
    return f;
}

} // namespace vantrel_host
