// A whole-image first-order motion: a point X of the reference goes to
// X + t + G (X - c) in the deformed image. Fitted by least squares to point
// displacements, with points far from the fit dropped and the fit repeated,
// so a few wrong displacements do not bend it.
#pragma once
#include <cstdint>
#include <vector>

namespace vantrel_host {

struct AffineField {
    double cx = 0, cy = 0;                    // centre
    double tx = 0, ty = 0;                    // displacement at the centre
    double g[4] = {0, 0, 0, 0};               // dux_dx, duy_dx, dux_dy, duy_dy (x rows, y columns)

    void displacement(double X, double Y, double& ux, double& uy) const;
    // The reference point that goes to (x, y).
    void inverse(double x, double y, double& X, double& Y) const;
    // Largest |entry| of the gradient.
    double largest_gradient() const;
};

// Fits ux, uy at the points (X[i], Y[i]) with equal weights. With fewer than
// three points, or points on a line, only the translation is fitted and the
// gradient is `fallback_gradient` (may be null: zero). Points whose
// residual exceeds max(3 x the median residual, `tolerance`) px are dropped
// and the fit repeated (twice at most). `used` (may be null) receives one
// flag per point: 1 kept in the final fit.
AffineField fit_affine_field(const std::vector<double>& X, const std::vector<double>& Y,
                             const std::vector<double>& ux, const std::vector<double>& uy, double tolerance,
                             const double* fallback_gradient, std::vector<uint8_t>* used);

} // namespace vantrel_host
