// Green-Lagrange strains from the four displacement gradients of a point
// (x the row index, y the column index):
//   Exx = dux_dx + (dux_dx^2 + duy_dx^2) / 2
//   Eyy = duy_dy + (dux_dy^2 + duy_dy^2) / 2
//   Exy = (dux_dy + duy_dx + dux_dx*dux_dy + duy_dx*duy_dy) / 2
#pragma once

namespace vantrel_host {

struct Strain {
    double exx = 0, eyy = 0, exy = 0;
};

inline Strain green_lagrange(double dux_dx, double duy_dx, double dux_dy, double duy_dy) {
    Strain e;
    e.exx = dux_dx + 0.5 * (dux_dx * dux_dx + duy_dx * duy_dx);
    e.eyy = duy_dy + 0.5 * (dux_dy * dux_dy + duy_dy * duy_dy);
    e.exy = 0.5 * (dux_dy + duy_dx + dux_dx * dux_dy + duy_dx * duy_dy);
    return e;
}

} // namespace vantrel_host
