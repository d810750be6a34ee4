// The colour range of one map and the counts its legend shows. Automatic
// ranges (auto, sym, 0 to max) hold every value, so nothing is clipped, and
// reach at least the quantity's floor from their centre (0 for sym and
// 0 to max), so noise is never spread over the whole scale; a fixed range
// clips, and the values beyond it are counted. The diverging map is used
// exactly when the range is centred on zero, so its neutral colour always
// means zero; any other range takes the uniform map.
#pragma once
#include "output/colour_map.hpp"
#include "output/map_options.hpp"
#include "tracking/point_status.hpp"

#include <cstddef>
#include <limits>
#include <vector>

namespace vantrel_host {

struct ColourRange {
    double lo = 0, hi = 1;
    ColourMap map = ColourMap::uniform;
    bool widened = false;  // an automatic range held at the floor
    size_t valid = 0;      // points with a value
    size_t lost = 0;       // points the tracking lost
    size_t no_value = 0;   // valid points without this value (a strain the window could not give)
    size_t below = 0, above = 0;  // values beyond a fixed range
    // Of the valid values (NaN when there is none).
    double mean = std::numeric_limits<double>::quiet_NaN();
    double sd = mean, min = mean, max = mean;

    // t in [0, 1] of a value in the range (beyond it: clamped).
    double position(double value) const { return (value - lo) / (hi - lo); }
};

// rule: data, symmetric, from_zero or fixed (not preset); floor >= 0 and
// ceiling as map_floor and map_ceiling give them.
ColourRange colour_range(const std::vector<double>& values, const std::vector<PointStatus>& status,
                         const MapRange& rule, double floor,
                         double ceiling = std::numeric_limits<double>::infinity());

} // namespace vantrel_host
