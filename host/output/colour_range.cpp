// Choosing a map's colour range from its values and rule, and counting what the legend says.
#include "output/colour_range.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel_host {

ColourRange colour_range(const std::vector<double>& values, const std::vector<PointStatus>& status,
                         const MapRange& rule, double floor, double ceiling) {
    ColourRange r;
    double sum = 0, lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < values.size(); ++i) {
        // Three disjoint counts: points not valid, valid points without a finite value, and the
        // values that enter the mean, spread and range.
        if (status[i] != PointStatus::valid) {
            ++r.lost;
        } else if (!std::isfinite(values[i])) {
            ++r.no_value;
        } else {
            ++r.valid;
            sum += values[i];
            lo = std::min(lo, values[i]);
            hi = std::max(hi, values[i]);
        }
    }
    if (r.valid > 0) {
        r.mean = sum / static_cast<double>(r.valid);
        double squares = 0;
        for (size_t i = 0; i < values.size(); ++i)
            if (status[i] == PointStatus::valid && std::isfinite(values[i]))
                squares += (values[i] - r.mean) * (values[i] - r.mean);
        // Population deviation, divided by the count rather than count minus one; a single value
        // gives 0.
        r.sd = std::sqrt(squares / static_cast<double>(r.valid));
        r.min = lo;
        r.max = hi;
    }
    switch (rule.rule) {
    case RangeRule::fixed:
        r.lo = rule.lo;
        r.hi = rule.hi;
        // Only valid finite values are counted beyond the range; the fixed bounds stand however
        // many lie outside.
        for (size_t i = 0; i < values.size(); ++i)
            if (status[i] == PointStatus::valid && std::isfinite(values[i])) {
                r.below += values[i] < r.lo;
                r.above += values[i] > r.hi;
            }
        break;
    case RangeRule::symmetric: {
        // E.g. values -0.002 .. 0.005 with floor 0.01: m is 0.005, below the floor, so the range
        // is widened to -0.01 .. 0.01.
        const double m = r.valid ? std::max(std::fabs(lo), std::fabs(hi)) : 0.0;
        r.widened = m < floor;
        r.hi = std::max(m, floor);
        r.lo = -r.hi;
        break;
    }
    case RangeRule::from_zero:
        r.lo = r.valid ? std::min(lo, 0.0) : 0.0;  // a negative value (none expected) stays in the range
        // Also widened when there is no value at all, the range then being 0 .. floor.
        r.widened = !(r.valid && hi >= floor);
        r.hi = std::max(r.valid ? hi : 0.0, floor);
        break;
    case RangeRule::preset:
    // preset, which callers resolve first, is treated here as auto.
    case RangeRule::data: {
        const double centre = r.valid ? 0.5 * (lo + hi) : 0.0;
        const double reach = r.valid ? 0.5 * (hi - lo) : 0.0;
        r.widened = reach < floor;
        r.lo = centre - std::max(reach, floor);
        r.hi = centre + std::max(reach, floor);
        // E.g. values 0.8 .. 0.9, floor 0.2, ceiling 1: centre 0.85, reach 0.05, so 0.65 .. 1.05,
        // shifted down to 0.6 .. 1.
        if (r.widened && r.hi > ceiling) {
            // Widened past what the quantity can reach: held below it instead.
            r.lo -= r.hi - ceiling;
            r.hi = ceiling;
        }
        break;
    }
    }
    // Reached when lo equals hi, e.g. every value 5 under auto with floor 0: pad 0.005 gives 4.995
    // .. 5.005; all zeros get -1e-12 .. 1e-12.
    if (!(r.hi > r.lo)) {
        // One value everywhere and no floor: a narrow range around it.
        const double pad = std::max(std::fabs(r.lo) * 1e-3, 1e-12);
        r.lo -= pad;
        r.hi += pad;
        r.widened = true;
    }
    // Symmetric ranges, padded all-zero ones and a fixed range such as -1,1 all get the diverging
    // map.
    r.map = r.lo == -r.hi ? ColourMap::diverging : ColourMap::uniform;
    return r;
}

} // namespace vantrel_host
