// The rainbow-like colour scale of the maps.
#include "output/colour_map.hpp"

#include <cmath>

namespace vantrel_host {

Rgb colour_scale(double t) {
    static const double stops[][3] = {
        {48, 18, 59},   {67, 85, 196},  {62, 154, 254}, {26, 214, 205}, {70, 248, 132},
        {164, 252, 60}, {225, 220, 55}, {254, 155, 45}, {228, 76, 20},  {122, 4, 3},
    };
    constexpr int last = 9;
    if (!(t > 0.0)) t = 0.0;
    if (t > 1.0) t = 1.0;
    const double pos = t * last;
    int k = static_cast<int>(std::floor(pos));
    if (k >= last) k = last - 1;
    const double f = pos - k;
    auto mix = [&](int c) {
        return static_cast<uint8_t>(std::lround(stops[k][c] + (stops[k + 1][c] - stops[k][c]) * f));
    };
    return {mix(0), mix(1), mix(2)};
}

} // namespace vantrel_host
