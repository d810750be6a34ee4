// The 16x16 bicubic matrix derived from its definition, independently of the
// library's table: A maps the coefficients a[i + 4j] of
// p(s, t) = sum a[i + 4j] s^i t^j to the corner vector (values, d/ds, d/dt,
// d2/dsdt at the corners (0,0), (1,0), (0,1), (1,1)); the matrix is A's
// inverse, found by Gauss-Jordan elimination in exact rational arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <numeric>
#include <stdexcept>

namespace foundation_test {

struct Rational {
    int64_t num = 0, den = 1;

    Rational() = default;
    Rational(int64_t n, int64_t d = 1) : num(n), den(d) {
        if (den < 0) num = -num, den = -den;
        const int64_t g = std::gcd(num, den);
        if (g > 1) num /= g, den /= g;
    }
    friend Rational operator-(Rational a, Rational b) {
        return Rational(a.num * b.den - b.num * a.den, a.den * b.den);
    }
    friend Rational operator*(Rational a, Rational b) {
        return Rational(a.num * b.num, a.den * b.den);
    }
    friend Rational operator/(Rational a, Rational b) {
        return Rational(a.num * b.den, a.den * b.num);
    }
    bool is_zero() const { return num == 0; }
};

using Matrix16 = std::array<std::array<Rational, 16>, 16>;

// c^e with 0^0 = 1, for a corner coordinate c in {0, 1}.
inline int64_t corner_power(int c, int e) { return e == 0 ? 1 : c; }

// A[m][i + 4j]: the quantity of corner-vector entry m applied to s^i t^j.
inline Matrix16 corner_map() {
    static constexpr int kCornerS[4] = {0, 1, 0, 1};
    static constexpr int kCornerT[4] = {0, 0, 1, 1};
    Matrix16 a{};
    for (int m = 0; m < 16; ++m) {
        const int cs = kCornerS[m % 4], ct = kCornerT[m % 4], kind = m / 4;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                int64_t v = 0;
                switch (kind) {
                case 0: v = corner_power(cs, i) * corner_power(ct, j); break;
                case 1: v = i == 0 ? 0 : i * corner_power(cs, i - 1) * corner_power(ct, j); break;
                case 2: v = j == 0 ? 0 : j * corner_power(cs, i) * corner_power(ct, j - 1); break;
                default:
                    v = (i == 0 || j == 0)
                            ? 0
                            : i * j * corner_power(cs, i - 1) * corner_power(ct, j - 1);
                }
                a[m][i + 4 * j] = Rational(v);
            }
    }
    return a;
}

// Exact inverse by Gauss-Jordan elimination (any non-zero pivot will do).
inline Matrix16 exact_inverse(Matrix16 a) {
    Matrix16 inv{};
    for (int r = 0; r < 16; ++r) inv[r][r] = Rational(1);
    for (int k = 0; k < 16; ++k) {
        int p = k;
        while (p < 16 && a[p][k].is_zero()) ++p;
        if (p == 16) throw std::runtime_error("corner map is singular");
        std::swap(a[k], a[p]);
        std::swap(inv[k], inv[p]);
        const Rational pivot = a[k][k];
        for (int j = 0; j < 16; ++j) a[k][j] = a[k][j] / pivot, inv[k][j] = inv[k][j] / pivot;
        for (int i = 0; i < 16; ++i) {
            if (i == k || a[i][k].is_zero()) continue;
            const Rational f = a[i][k];
            for (int j = 0; j < 16; ++j) {
                a[i][j] = a[i][j] - f * a[k][j];
                inv[i][j] = inv[i][j] - f * inv[k][j];
            }
        }
    }
    return inv;
}

// The derived matrix as doubles (every entry is an integer). Row r yields
// coefficient a[r], column m weights corner-vector entry m.
inline const std::array<std::array<double, 16>, 16> &derived_bicubic_matrix() {
    static const auto matrix = [] {
        const Matrix16 inv = exact_inverse(corner_map());
        std::array<std::array<double, 16>, 16> out{};
        for (int r = 0; r < 16; ++r)
            for (int m = 0; m < 16; ++m) {
                if (inv[r][m].den != 1) throw std::runtime_error("non-integral entry");
                out[r][m] = static_cast<double>(inv[r][m].num);
            }
        return out;
    }();
    return matrix;
}

} // namespace foundation_test
