// Green-Lagrange, engineering and logarithmic strain, principal values and
// the von Mises equivalent.
#include "fields/strain_measures.hpp"

#include <cmath>
#include <limits>

namespace vantrel_host {
namespace {

// Eigenvalues l1 >= l2 of the symmetric [[a, b], [b, c]] and the angle of
// l1's eigenvector from the first axis.
void eigen(double a, double b, double c, double& l1, double& l2, double& angle) {
    const double mean = 0.5 * (a + c), half = 0.5 * (a - c);
    const double r = std::hypot(half, b);
    l1 = mean + r;
    l2 = mean - r;
    angle = 0.5 * std::atan2(2.0 * b, a - c);
}

} // namespace

const char* strain_measure_name(StrainMeasure m) {
    switch (m) {
    case StrainMeasure::green_lagrange: return "green-lagrange";
    case StrainMeasure::engineering: return "engineering";
    case StrainMeasure::logarithmic: return "logarithmic";
    }
    return "?";
}

std::optional<StrainMeasure> parse_strain_measure(const std::string& name) {
    for (StrainMeasure m : {StrainMeasure::green_lagrange, StrainMeasure::engineering, StrainMeasure::logarithmic})
        if (name == strain_measure_name(m)) return m;
    return std::nullopt;
}

StrainTensor strain_of(const DisplacementGradient& g, StrainMeasure measure) {
    StrainTensor t;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!(std::isfinite(g.du_dx) && std::isfinite(g.du_dy) && std::isfinite(g.dv_dx) && std::isfinite(g.dv_dy)))
        return {nan, nan, nan, nan, nan, nan, nan};
    // C = F^T F with F = [[1 + du_dx, du_dy], [dv_dx, 1 + dv_dy]].
    const double f00 = 1.0 + g.du_dx, f01 = g.du_dy, f10 = g.dv_dx, f11 = 1.0 + g.dv_dy;
    const double cxx = f00 * f00 + f10 * f10, cyy = f01 * f01 + f11 * f11, cxy = f00 * f01 + f10 * f11;
    switch (measure) {
    case StrainMeasure::green_lagrange:
        t.exx = 0.5 * (cxx - 1.0);
        t.eyy = 0.5 * (cyy - 1.0);
        t.exy = 0.5 * cxy;
        break;
    case StrainMeasure::engineering:
        t.exx = g.du_dx;
        t.eyy = g.dv_dy;
        t.exy = 0.5 * (g.du_dy + g.dv_dx);
        break;
    case StrainMeasure::logarithmic: {
        if (!(f00 * f11 - f01 * f10 > 0.0)) return {nan, nan, nan, nan, nan, nan, nan};
        // ln C / 2 through C's eigen-decomposition: the principal stretches.
        double l1, l2, a;
        eigen(cxx, cxy, cyy, l1, l2, a);
        const double h1 = 0.5 * std::log(l1), h2 = 0.5 * std::log(l2);
        const double c = std::cos(a), s = std::sin(a);
        t.exx = h1 * c * c + h2 * s * s;
        t.eyy = h1 * s * s + h2 * c * c;
        t.exy = (h1 - h2) * c * s;
        break;
    }
    }
    eigen(t.exx, t.exy, t.eyy, t.e1, t.e2, t.angle);
    t.von_mises = 2.0 / std::sqrt(3.0) * std::sqrt(t.e1 * t.e1 + t.e1 * t.e2 + t.e2 * t.e2);
    return t;
}

} // namespace vantrel_host
