// The bicubic cell: the 16x16 matrix, the cell coefficient step and the power
// sums. The point routine, the coefficient table, the batch routine and the
// correlation engine all go through these functions, so they cannot drift
// apart by a single bit.
#pragma once

#include <cmath>
#include <cstdint>

namespace dic::interp {

// Cell coefficient step for the cell whose origin pixel is element `origin`
// of `image` (row length `cols`): reads the 4x4 neighbourhood, forms the
// corner vector and multiplies it by bicubic_matrix, each a[r] summed from 0
// in the order m = 0..15.
void cell_coefficients(const double *image, int64_t origin, int64_t cols, double a[16]);

// Powers 0..3 of a fraction. The zeroth and first powers are exact under the
// math library's pow (1 and the fraction itself); the second and third come
// from pow.
inline void fraction_powers(double f, double p[4]) {
    p[0] = 1.0;
    p[1] = f;
    p[2] = std::pow(f, 2.0);
    p[3] = std::pow(f, 3.0);
}

// Value sum: start + sum over i (outer), j (inner) of t^j * (s^i * a[i + 4j]).
inline double value_sum(double start, const double a[16], const double ps[4],
                        const double pt[4]) {
    double v = start;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) v = v + pt[j] * (ps[i] * a[i + 4 * j]);
    return v;
}

// Derivative along x: start + sum over i = 1..3, j = 0..3 of
// t^j * ((i * a[i + 4j]) * s^(i-1)).
inline double grad_x_sum(double start, const double a[16], const double ps[4],
                         const double pt[4]) {
    double g = start;
    for (int i = 1; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            g = g + pt[j] * ((static_cast<double>(i) * a[i + 4 * j]) * ps[i - 1]);
    return g;
}

// Derivative along y: start + sum over i = 0..3, j = 1..3 of
// t^(j-1) * ((j * a[i + 4j]) * s^i).
inline double grad_y_sum(double start, const double a[16], const double ps[4],
                         const double pt[4]) {
    double g = start;
    for (int i = 0; i < 4; ++i)
        for (int j = 1; j < 4; ++j)
            g = g + pt[j - 1] * ((static_cast<double>(j) * a[i + 4 * j]) * ps[i]);
    return g;
}

// The three power sums at fractions (s, t), accumulated onto the outputs in
// the order value, grad_x, grad_y.
inline void power_sums(const double a[16], double s, double t, double *value,
                       double *grad_x, double *grad_y) {
    double ps[4], pt[4];
    fraction_powers(s, ps);
    fraction_powers(t, pt);
    *value = value_sum(*value, a, ps, pt);
    *grad_x = grad_x_sum(*grad_x, a, ps, pt);
    *grad_y = grad_y_sum(*grad_y, a, ps, pt);
}

// Width of the zero border band of a coefficient table.
constexpr int32_t kBandWidth = 2;

inline bool in_border_band(int32_t x, int32_t y, int32_t rows, int32_t cols) {
    return x < kBandWidth || x > rows - 1 - kBandWidth || y < kBandWidth ||
           y > cols - 1 - kBandWidth;
}

} // namespace dic::interp
