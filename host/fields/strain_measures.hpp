// Strain measures from a displacement gradient, in image axes: X the column
// index (to the right), Y the row index (down), u along X, v along Y, and
// G = [[du/dX, du/dY], [dv/dX, dv/dY]], F = I + G.
//   green-lagrange: E = (F^T F - I) / 2
//   engineering:    e = (G + G^T) / 2 (small strain)
//   logarithmic:    H = ln(F^T F) / 2 (Hencky, in the reference axes)
// Each gives exx, eyy, exy (the tensor's shear component, not the
// engineering shear angle), its principal values e1 >= e2 with the angle of
// e1 from X (radians, towards +Y), and the von Mises equivalent strain
// (2 / sqrt 3) sqrt(e1^2 + e1 e2 + e2^2), which assumes a volume-preserving
// material for the out-of-plane strain.
#pragma once
#include <optional>
#include <string>

namespace vantrel_host {

enum class StrainMeasure { green_lagrange, engineering, logarithmic };

const char* strain_measure_name(StrainMeasure m);  // "green-lagrange", "engineering", "logarithmic"
std::optional<StrainMeasure> parse_strain_measure(const std::string& name);

struct DisplacementGradient {
    double du_dx = 0, du_dy = 0, dv_dx = 0, dv_dy = 0;  // X columns, Y rows
};

struct StrainTensor {
    double exx = 0, eyy = 0, exy = 0;
    double e1 = 0, e2 = 0, angle = 0;  // principal values and the angle of e1
    double von_mises = 0;
};

// NaN everywhere for a gradient with a non-finite entry, or (logarithmic)
// one that folds the material over (det F <= 0).
StrainTensor strain_of(const DisplacementGradient& g, StrainMeasure measure);

} // namespace vantrel_host
