// Squares and cubes of fractions without calling pow, to the same bits.
//
// pow(x, 2) and pow(x, 3) of the math library are within a little over half
// an ulp of the exact power, so wherever the exact power lies clearly away
// from a rounding midpoint, pow returns the nearest double. We compute the
// exact power as an unevaluated sum of doubles (error-free transformations),
// round it ourselves, and return that only when the exact value is at least
// 0.02 ulp from a midpoint; otherwise, and outside [2^-64, 2^64], we call pow.
// The C library's pow (glibc 2.28 and later) is exp(y log x) with an exp
// part good to 0.509 ulp and a log part whose error adds at most
// |y log x| 1.3 2^-68 relative, under 0.006 ulp for y = 3 in that range: at
// most 0.515 ulp in all. (Measured on 3 10^8 fractions: pow differs from
// the nearest double only within 0.0087 ulp of a midpoint.)
// A call that uses these powers first checks them against pow on a fixed
// sample (powers_agree_with_pow); if one disagrees, that call uses plain pow
// throughout.
#pragma once

#include "isa.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dic::interp {
inline namespace VANTREL_ISA {

// The exact rounding error of the product p = fl(a * b): a * b = p + error,
// exactly, for operands whose product and error stay normal (our range).
VANTREL_INLINE double product_error(double a, double b, double p) {
#if defined(__FMA__)
    // A fused multiply-add is used here, and only here, because it returns
    // a * b - p with a single rounding, and that value is exactly
    // representable: it is the exact error of the product, not an
    // approximation of anything.
    return __builtin_fma(a, b, -p);
#else
    // Dekker's product: split each operand into two 26-bit halves whose
    // partial products are exact, and collect the error exactly.
    constexpr double kSplit = 134217729.0; // 2^27 + 1
    const double ta = kSplit * a, tb = kSplit * b;
    const double ah = ta - (ta - a), al = a - ah;
    const double bh = tb - (tb - b), bl = b - bh;
    return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
#endif
}

// Largest distance |exact - rounded| we accept, in ulps of the rounded
// value: 0.47998 ulp, so the exact value is more than 0.02 ulp from the
// midpoint between two doubles.
constexpr double kNearest = 983.0 / 2048.0;

// The operands whose powers we round ourselves: |x| in [kFastMin, kFastMax].
constexpr double kFastMin = 0x1p-64;
constexpr double kFastMax = 0x1p64;

// The ulp of a normal double that is not a power of two; 0 for a power of
// two (the spacing below differs from the spacing above, so those go to pow).
VANTREL_INLINE double ulp_of(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & 0x000fffffffffffffull) == 0) return 0.0;
    const uint64_t exponent = bits & 0x7ff0000000000000ull;
    const uint64_t ulp_bits = exponent - (52ull << 52);
    double ulp;
    std::memcpy(&ulp, &ulp_bits, sizeof ulp);
    return ulp;
}

// x^2 and x^3 as pow(x, 2.0) and pow(x, 3.0) give them.
VANTREL_INLINE void square_and_cube(double x, double &square, double &cube) {
    const double ax = std::fabs(x);
    if (x == 0.0) {
        // pow(+-0, 2) is +0 and pow(+-0, 3) is +-0 in any C library that
        // follows the C standard's annex F (checked with the sample).
        square = 0.0;
        cube = x;
        return;
    }
    if (!(ax >= kFastMin && ax <= kFastMax)) { // also NaN
        square = std::pow(x, 2.0);
        cube = std::pow(x, 3.0);
        return;
    }
    // x^2 = h + l exactly.
    const double h = x * x;
    const double l = product_error(x, x, h);
    square = std::fabs(l) <= kNearest * ulp_of(h) ? h : std::pow(x, 2.0);

    // x^3 = (h + l) * x = p + e1 + q + e2 exactly, with e2 the error of
    // q = fl(l x). The rounded power is s = fl(p + t), t = fl(e1 + q), and
    // r = t - (s - p) is the exact error of that sum (|t| is below an ulp of
    // p). So x^3 = s + r + e where e, the rounding errors of t and q, is
    // below 2^-50 ulp(s): the test on |r| decides within that, far inside
    // the margin pow leaves.
    const double p = h * x;
    const double e1 = product_error(h, x, p);
    const double q = l * x;
    const double t = e1 + q;
    const double s = p + t;
    const double rest = t - (s - p);
    cube = std::fabs(rest) <= kNearest * ulp_of(s) ? s : std::pow(x, 3.0);
}

// Powers 0..3 of a fraction, as the math library's pow gives them. The
// zeroth and first powers are exact under pow (1 and the fraction itself);
// with `fast` the second and third come from square_and_cube, else from pow.
VANTREL_INLINE void fraction_powers(double f, double p[4], bool fast) {
    p[0] = 1.0;
    p[1] = f;
    if (fast) {
        square_and_cube(f, p[2], p[3]);
    } else {
        p[2] = std::pow(f, 2.0);
        p[3] = std::pow(f, 3.0);
    }
}

// True when square_and_cube gives pow's bits on a fixed sample of a few
// hundred operands: zeros, short binary fractions, fractions next to 0 and
// 1, and pseudo-random fractions. Takes a few microseconds.
inline bool powers_agree_with_pow() {
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    auto agrees = [&](double x) {
        double sq, cu;
        square_and_cube(x, sq, cu);
        return same(sq, std::pow(x, 2.0)) && same(cu, std::pow(x, 3.0));
    };
    const double fixed[] = {0.0, -0.0, 0.5, 0.25, 0.75, 0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0,
                            0.9999999999999999, 1e-300, 0x1p-65, 0x1p-64, 0x1.8p-60,
                            1e-8, 0.999, 0.5000000000000001};
    for (double x : fixed)
        if (!agrees(x) || !agrees(-x)) return false;
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (int k = 0; k < 240; ++k) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double x = static_cast<double>(state >> 11) * 0x1p-53; // [0, 1)
        if (!agrees(k % 8 == 7 ? x * 0x1p-30 : x)) return false;
    }
    return true;
}

} // namespace VANTREL_ISA
} // namespace dic::interp
