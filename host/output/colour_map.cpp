// The diverging cool-warm and the uniform viridis colour maps.
#include "output/colour_map.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel_host {
namespace {

double clamp01(double t) {
    // Written as !(t > 0) so that NaN, like any value at or below 0, gives 0, the low end of
    // either map.
    if (!(t > 0.0)) return 0.0;
    return t > 1.0 ? 1.0 : t;
}

uint8_t to_byte(double v) {
    // Clamped to 0 .. 255 before rounding, so an overshooting interpolation or polynomial cannot
    // wrap the byte.
    return static_cast<uint8_t>(std::lround(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v));
}

} // namespace

Rgb diverging_colour(double t) {
    static const double table[33][3] = {
        {59, 76, 192},   {68, 90, 204},   {78, 104, 215},  {88, 117, 225},  {98, 130, 234},  {108, 142, 241},
        {119, 154, 247}, {130, 165, 251}, {141, 176, 254}, {152, 185, 255}, {163, 194, 254}, {174, 201, 253},
        {184, 208, 249}, {194, 213, 244}, {204, 217, 238}, {213, 219, 230}, {221, 221, 221}, {229, 216, 209},
        {236, 211, 198}, {241, 204, 185}, {245, 196, 173}, {247, 187, 160}, {247, 177, 148}, {247, 166, 135},
        {244, 154, 123}, {241, 141, 111}, {236, 127, 99},  {229, 112, 87},  {222, 97, 76},   {213, 80, 66},
        {203, 62, 56},   {192, 40, 47},   {180, 4, 38},
    };
    constexpr int last = 32;
    const double pos = clamp01(t) * last;
    // k stops at 31 so that k + 1 stays inside the table: t = 1 gives pos 32, k 31, f 1, the last
    // entry exactly.
    const int k = std::min(static_cast<int>(pos), last - 1);
    // f is the fraction of the way from entry k to entry k + 1; t = 0.5 gives pos 16, k 16, f 0,
    // entry 16 alone.
    const double f = pos - k;
    auto mix = [&](int c) { return to_byte(table[k][c] + (table[k + 1][c] - table[k][c]) * f); };
    return {mix(0), mix(1), mix(2)};
}

Rgb uniform_colour(double t) {
    // Coefficients c0..c6 of each channel (0..1), lowest power first.
    static const double coef[3][7] = {
        {0.2777273272234177, 0.1050930431085774, -0.3308618287255563, -4.634230498983486, 6.228269936347081,
         4.776384997670288, -5.435455855934631},
        {0.005407344544966578, 1.404613529898575, 0.214847559468213, -5.799100973351585, 14.17993336680509,
         -13.74514537774601, 4.645852612178535},
        {0.3340998053353061, 1.384590162594685, 0.09509516302823659, -19.33244095627987, 56.69055260068105,
         -65.35303263337234, 26.3124352495832},
    };
    const double x = clamp01(t);
    auto channel = [&](int c) {
        double v = 0.0;
        // Horner's rule from c6 down, v = c0 + x(c1 + x(c2 + ...)), then scaled from 0 .. 1 to 0
        // .. 255.
        for (int k = 6; k >= 0; --k) v = v * x + coef[c][k];
        return to_byte(255.0 * v);
    };
    return {channel(0), channel(1), channel(2)};
}

Rgb colour_of(ColourMap map, double t) {
    // Each map clamps t itself, so callers may pass ColourRange::position unclamped.
    return map == ColourMap::diverging ? diverging_colour(t) : uniform_colour(t);
}

} // namespace vantrel_host
