// Slow reference of the bicubic cell, written literally from its definition:
// corner vector with the stated bracketing (entry 13 grouped its own way),
// the derived matrix times that vector, and the power sums with the math
// library's pow at every term.
#pragma once

#include "bicubic_derivation.hpp"

#include <cmath>

namespace foundation_test {

struct CellCoefficients {
    double a[16];
};

// Coefficients of the cell with origin (cx, cy) of an image with `cols`
// columns.
inline CellCoefficients reference_coefficients(const double *image, int cols, int cx, int cy) {
    auto f = [&](int a, int b) { return image[(cx + a) * cols + (cy + b)]; };
    double v[16];
    // Corners (0,0), (1,0), (0,1), (1,1).
    const int ca[4] = {0, 1, 0, 1}, cb[4] = {0, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        const int a = ca[c], b = cb[c];
        v[c] = f(a, b);
        v[4 + c] = (f(a + 1, b) - f(a - 1, b)) * 0.5;
        v[8 + c] = (f(a, b + 1) - f(a, b - 1)) * 0.5;
        v[12 + c] =
            (((f(a + 1, b + 1) - f(a + 1, b - 1)) - f(a - 1, b + 1)) + f(a - 1, b - 1)) * 0.25;
    }
    v[13] = (((f(2, 1) - f(0, 1)) - f(2, -1)) + f(0, -1)) * 0.25;

    const auto &matrix = derived_bicubic_matrix();
    CellCoefficients out;
    for (int r = 0; r < 16; ++r) {
        double sum = 0.0;
        for (int m = 0; m < 16; ++m) sum = sum + matrix[r][m] * v[m];
        out.a[r] = sum;
    }
    return out;
}

struct Interpolated {
    double value, grad_x, grad_y;
};

// The three power sums at fractions (s, t), each starting from `start`.
inline Interpolated reference_power_sums(const double a[16], double s, double t,
                                         Interpolated start = {0.0, 0.0, 0.0}) {
    Interpolated r = start;
    for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 3; ++j)
            r.value = r.value + std::pow(t, double(j)) * (std::pow(s, double(i)) * a[i + 4 * j]);
    for (int i = 1; i <= 3; ++i)
        for (int j = 0; j <= 3; ++j)
            r.grad_x = r.grad_x +
                       std::pow(t, double(j)) * ((double(i) * a[i + 4 * j]) * std::pow(s, double(i - 1)));
    for (int i = 0; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            r.grad_y = r.grad_y +
                       std::pow(t, double(j - 1)) * ((double(j) * a[i + 4 * j]) * std::pow(s, double(i)));
    return r;
}

inline Interpolated reference_point(const double *image, int cols, int cx, int cy, double s,
                                    double t, Interpolated start = {0.0, 0.0, 0.0}) {
    const CellCoefficients c = reference_coefficients(image, cols, cx, cy);
    return reference_power_sums(c.a, s, t, start);
}

} // namespace foundation_test
