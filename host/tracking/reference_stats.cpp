// Mean and deviation norm of every point's reference subset.
#include "tracking/reference_stats.hpp"

#include <cmath>

namespace vantrel_host {

std::vector<double> compute_reference_stats(const ImageView& reference, const std::vector<GridPoint>& points,
                                            const std::vector<pixel_offset>& subset) {
    // Nine doubles per point, all starting at zero, so only elements 7 and 8 are ever written.
    std::vector<double> stats(points.size() * 9, 0.0);
    const double n = static_cast<double>(subset.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const GridPoint p = points[i];
        double sum = 0.0;
        for (const pixel_offset& o : subset) sum += reference.at(p.x + o.dx, p.y + o.dy);
        const double mean = sum / n;
        double dev = 0.0;
        // A second pass sums the squared deviations from the mean found first.
        for (const pixel_offset& o : subset) {
            const double d = reference.at(p.x + o.dx, p.y + o.dy) - mean;
            dev += d * d;
        }
        // Subset values 1, 2 and 3 give mean 2, squared deviations summing to 2, and element 7 =
        // sqrt(2).
        stats[9 * i + 7] = std::sqrt(dev);
        stats[9 * i + 8] = mean;
    }
    return stats;
}

} // namespace vantrel_host
