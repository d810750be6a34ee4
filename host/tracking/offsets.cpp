// The subset and search offset lists and their extents.
#include "tracking/offsets.hpp"

#include <algorithm>

namespace vantrel_host {

std::vector<pixel_offset> make_subset_offsets(int size, SubsetShape shape) {
    // r is size / 2, so size 5 gives r = 2. The square keeps all 25 offsets, and the circle keeps
    // the 13 with dx^2 + dy^2 <= 4.
    const int r = size / 2;
    std::vector<pixel_offset> out;
    for (int dx = -r; dx <= r; ++dx)
        for (int dy = -r; dy <= r; ++dy)
            if (shape == SubsetShape::square || dx * dx + dy * dy <= r * r)
                out.push_back({dx, dy});
    return out;
}

std::vector<pixel_offset> make_search_offsets(int radius) {
    std::vector<pixel_offset> out;
    for (int dx = -radius; dx <= radius; ++dx)
        for (int dy = -radius; dy <= radius; ++dy) out.push_back({dx, dy});
    // stable_sort keeps the generation order (dx ascending, then dy) among offsets at equal
    // distance. Example, radius 1: (0,0) comes first, then (-1,0), (0,-1), (0,1), (1,0), then the
    // four corners.
    std::stable_sort(out.begin(), out.end(), [](const pixel_offset& a, const pixel_offset& b) {
        return a.dx * a.dx + a.dy * a.dy < b.dx * b.dx + b.dy * b.dy;
    });
    return out;
}

OffsetExtent offset_extent(const std::vector<pixel_offset>& offsets) {
    // The extent is seeded from the first offset, which is why the list must not be empty. Each
    // field is compared as int.
    OffsetExtent e{offsets[0].dx, offsets[0].dx, offsets[0].dy, offsets[0].dy};
    for (const pixel_offset& o : offsets) {
        e.min_dx = std::min(e.min_dx, static_cast<int>(o.dx));
        e.max_dx = std::max(e.max_dx, static_cast<int>(o.dx));
        e.min_dy = std::min(e.min_dy, static_cast<int>(o.dy));
        e.max_dy = std::max(e.max_dy, static_cast<int>(o.dy));
    }
    return e;
}

} // namespace vantrel_host
