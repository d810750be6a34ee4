// Subsets cut by a mask, grouped by their shape.
#include "tracking/subset_groups.hpp"

#include <map>

namespace vantrel_host {

PointSubsets cut_subsets(const std::vector<GridPoint>& points, const std::vector<pixel_offset>& full,
                         const Image* mask, double min_fraction) {
    // Group 0 is always the full subset, and every point starts in it, which is the whole answer
    // without a mask.
    PointSubsets ps;
    ps.groups.push_back({full, offset_extent(full)});
    ps.group_of.assign(points.size(), 0);
    if (mask == nullptr) return ps;
    // Groups by the bit pattern of kept offsets.
    std::map<std::vector<bool>, int32_t> index;
    // Maps the all-kept pattern to group 0, so points whose subsets lie wholly inside the mask
    // share the full subset rather than making a copy.
    index[std::vector<bool>(full.size(), true)] = 0;
    std::vector<bool> kept(full.size());
    for (size_t i = 0; i < points.size(); ++i) {
        size_t inside = 0;
        for (size_t k = 0; k < full.size(); ++k) {
            const long long x = static_cast<long long>(points[i].x) + full[k].dx;
            const long long y = static_cast<long long>(points[i].y) + full[k].dy;
            // x is the row index and is checked against rows; y is checked against cols. Pixels
            // outside the image count as outside the mask.
            kept[k] = x >= 0 && y >= 0 && x < mask->rows && y < mask->cols &&
                      mask->at(static_cast<int32_t>(x), static_cast<int32_t>(y)) != 0.0;
            inside += kept[k] ? 1 : 0;
        }
        // Points with no pixel inside are dropped even when min_fraction is 0. With 441 pixels and
        // min_fraction 0.5 the bar is 220.5, so 220 inside is dropped and 221 is kept.
        if (inside == 0 || static_cast<double>(inside) < min_fraction * static_cast<double>(full.size())) {
            ps.group_of[i] = -1;
            continue;
        }
        // emplace inserts only a pattern not seen yet, giving it the next group number; otherwise
        // the existing group is reused.
        auto [it, added] = index.emplace(kept, static_cast<int32_t>(ps.groups.size()));
        if (added) {
            SubsetGroup g;
            for (size_t k = 0; k < full.size(); ++k)
                if (kept[k]) g.offsets.push_back(full[k]);
            g.extent = offset_extent(g.offsets);
            ps.groups.push_back(std::move(g));
        }
        ps.group_of[i] = it->second;
    }
    return ps;
}

} // namespace vantrel_host
