// The bicubic cell: the 16x16 matrix, the cell coefficient step and the power
// sums. The point routine, the coefficient table, the batch routine and the
// correlation engine all go through these functions, so they cannot drift
// apart by a single bit.
#pragma once

// The four-lane vectors below never cross a build boundary (always inlined).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "bicubic_matrix.hpp"
#include "exact_powers.hpp"
#include "isa.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dic::interp {
inline namespace VANTREL_ISA {

// Four coefficients in the lanes of one vector. The product keeps them in
// four groups of rows chosen so that few columns of the matrix touch each
// group: rows 0-3 and 4-7 take four columns each, the sparse rows 8, 9, 12,
// 13 eight between them, and only the dense rows 10, 11, 14, 15 all
// sixteen.
using Quad = double __attribute__((vector_size(32)));
// The same, at any address of a double (for loads and stores).
// A typedef, not a using: clang keeps the vector's 32-byte alignment on an
// alias declaration and would store with aligned instructions.
typedef double UnalignedQuad __attribute__((vector_size(32), aligned(8)));

inline constexpr int kGroupRows[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};

// The coefficients in table order from the groups: out[b] holds a[4b .. 4b+3].
VANTREL_INLINE void coefficient_quads(const Quad acc[4], Quad out[4]) {
    out[0] = acc[0];
    out[1] = acc[1];
    out[2] = Quad{acc[2][0], acc[2][1], acc[3][0], acc[3][1]};
    out[3] = Quad{acc[2][2], acc[2][3], acc[3][2], acc[3][3]};
}

VANTREL_INLINE void store_quads(double *out, const Quad acc[4]) {
    Quad q[4];
    coefficient_quads(acc, q);
    for (int b = 0; b < 4; ++b) *reinterpret_cast<UnalignedQuad *>(out + 4 * b) = q[b];
}

// The matrix entries of group b in column m, by column.
struct GroupedColumns {
    double t[16][4][4];
};

constexpr GroupedColumns group_columns() {
    GroupedColumns out{};
    for (int m = 0; m < 16; ++m)
        for (int b = 0; b < 4; ++b)
            for (int l = 0; l < 4; ++l) out.t[m][b][l] = bicubic_matrix[kGroupRows[b][l]][m];
    return out;
}

inline constexpr GroupedColumns kGroupedColumns = group_columns();

// Whether column m has a nonzero entry in group b.
constexpr bool block_uses(int b, int m) {
    for (int l = 0; l < 4; ++l)
        if (kGroupedColumns.t[m][b][l] != 0.0) return true;
    return false;
}

VANTREL_INLINE Quad column_block(int m, int b) {
    const double *c = kGroupedColumns.t[m][b];
    return Quad{c[0], c[1], c[2], c[3]};
}

// a = bicubic_matrix * v, each a[r] summed from 0 in the order m = 0..15,
// four coefficients per vector. With a finite corner vector the products of
// zero matrix entries are zeros that cannot change a sum (a sum started at
// +0 is never -0, and adding +-0 to anything else leaves it as it is), so
// they are skipped; a corner vector with an infinity or a NaN takes every
// product, as 0 * inf must give its NaN.

// The products of P corner vectors at once (their sums side by side, so
// the processor overlaps their chains of additions); each group of each
// product still takes its columns in the order m = 0..15.
template <bool kFinite, int P>
VANTREL_INLINE void matrix_products(const double *const v[P], Quad acc[P][4]) {
#pragma GCC unroll 16
    for (int m = 0; m < 16; ++m)
#pragma GCC unroll 4
        for (int b = 0; b < 4; ++b) {
            if (kFinite && !block_uses(b, m)) continue;
            const Quad column = column_block(m, b);
#pragma GCC unroll 4
            for (int p = 0; p < P; ++p) acc[p][b] = acc[p][b] + column * v[p][m];
        }
}

template <bool kFinite> VANTREL_INLINE void matrix_product_quads(const double v[16], Quad acc[4]) {
    const double *const vs[1] = {v};
    matrix_products<kFinite, 1>(vs, reinterpret_cast<Quad(*)[4]>(acc));
}

template <bool kFinite> VANTREL_INLINE void matrix_product_of(const double v[16], double a[16]) {
    Quad acc[4] = {};
    matrix_product_quads<kFinite>(v, acc);
    store_quads(a, acc);
}

VANTREL_INLINE bool all_finite(const double *v, int count) {
    // An infinity or a NaN has all exponent bits set. Every element is
    // tested, without stopping early, so the loop runs in vector lanes.
    uint64_t special = 0;
    for (int m = 0; m < count; ++m) {
        uint64_t bits;
        std::memcpy(&bits, v + m, sizeof bits);
        special |= static_cast<uint64_t>((bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull);
    }
    return special == 0;
}

VANTREL_INLINE void matrix_product(const double v[16], double a[16]) {
    if (all_finite(v, 16))
        matrix_product_of<true>(v, a);
    else
        matrix_product_of<false>(v, a);
}

// Cell coefficient step for the cell whose origin pixel is element `origin`
// of `image` (row length `cols`): reads the 4x4 neighbourhood, forms the
// corner vector and multiplies it by bicubic_matrix, each a[r] summed from 0
// in the order m = 0..15.
VANTREL_INLINE void cell_coefficients(const double *image, int64_t origin, int64_t cols, double a[16]) {
    // f(p, q) is the pixel at offset (p, q) from the cell origin.
    auto f = [&](int p, int q) { return image[origin + p * cols + q]; };

    // Corner vector; corners in the order (0,0), (1,0), (0,1), (1,1).
    double v[16];
    constexpr int kCornerX[4] = {0, 1, 0, 1};
    constexpr int kCornerY[4] = {0, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        const int p = kCornerX[c], q = kCornerY[c];
        v[c] = f(p, q);
        v[4 + c] = (f(p + 1, q) - f(p - 1, q)) * 0.5;
        v[8 + c] = (f(p, q + 1) - f(p, q - 1)) * 0.5;
        v[12 + c] = (((f(p + 1, q + 1) - f(p + 1, q - 1)) - f(p - 1, q + 1)) + f(p - 1, q - 1)) * 0.25;
    }
    // The cross derivative at corner (1, 0) groups its terms differently.
    v[13] = (((f(2, 1) - f(0, 1)) - f(2, -1)) + f(0, -1)) * 0.25;

    matrix_product(v, a);
}

// Value sum: start + sum over i (outer), j (inner) of t^j * (s^i * a[i + 4j]).
VANTREL_INLINE double value_sum(double start, const double a[16], const double ps[4],
                        const double pt[4]) {
    double v = start;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) v = v + pt[j] * (ps[i] * a[i + 4 * j]);
    return v;
}

// Derivative along x: start + sum over i = 1..3, j = 0..3 of
// t^j * ((i * a[i + 4j]) * s^(i-1)).
VANTREL_INLINE double grad_x_sum(double start, const double a[16], const double ps[4],
                         const double pt[4]) {
    double g = start;
    for (int i = 1; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            g = g + pt[j] * ((static_cast<double>(i) * a[i + 4 * j]) * ps[i - 1]);
    return g;
}

// Derivative along y: start + sum over i = 0..3, j = 1..3 of
// t^(j-1) * ((j * a[i + 4j]) * s^i).
VANTREL_INLINE double grad_y_sum(double start, const double a[16], const double ps[4],
                         const double pt[4]) {
    double g = start;
    for (int i = 0; i < 4; ++i)
        for (int j = 1; j < 4; ++j)
            g = g + pt[j - 1] * ((static_cast<double>(j) * a[i + 4 * j]) * ps[i]);
    return g;
}

// The three power sums at fractions (s, t), accumulated onto the outputs in
// the order value, grad_x, grad_y; `fast` as in fraction_powers.
VANTREL_INLINE void power_sums(const double a[16], double s, double t, double *value,
                       double *grad_x, double *grad_y, bool fast) {
    double ps[4], pt[4];
    fraction_powers(s, ps, fast);
    fraction_powers(t, pt, fast);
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

} // namespace VANTREL_ISA
} // namespace dic::interp
