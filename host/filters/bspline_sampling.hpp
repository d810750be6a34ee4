// Values of an image's interpolating cubic B-spline at any positions, from
// its coefficients (bspline_coefficients): single points, and a whole image
// resampled through an affine map. Outside the image the spline is mirrored
// about the edge samples, as the coefficients were.
#pragma once
#include <cstdint>
#include <vector>

namespace vantrel_host {

// The spline at (x, y), x along rows, y along columns.
double bspline_value(const double* coeffs, int32_t rows, int32_t cols, double x, double y);

// out(x, y) = spline(m[0] + m[1] x + m[2] y, m[3] + m[4] x + m[5] y) for every
// pixel of a rows x cols image. Parallel over rows; the result does not
// depend on the thread count.
std::vector<double> bspline_resample_affine(const double* coeffs, int32_t rows, int32_t cols, const double m[6]);

} // namespace vantrel_host
