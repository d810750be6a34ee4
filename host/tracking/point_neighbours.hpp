// Who is next to whom among the tracked points: for each point, the points
// within 1.5 grid spacings (at most eight, nearest first), the spacing being
// the median distance from a point to its nearest other point. On a regular
// grid these are the eight surrounding nodes.
#pragma once
#include "tracking/grid.hpp"

#include <cstdint>
#include <vector>

namespace vantrel_host {

struct PointNeighbours {
    double spacing = 0;                    // 0 when there are fewer than two points
    std::vector<int32_t> offsets;          // neighbours of point i: list[offsets[i] .. offsets[i+1])
    std::vector<int32_t> list;

    int32_t count(size_t i) const { return offsets[i + 1] - offsets[i]; }
    const int32_t* begin(size_t i) const { return list.data() + offsets[i]; }
    const int32_t* end(size_t i) const { return list.data() + offsets[i + 1]; }
};

PointNeighbours find_neighbours(const std::vector<GridPoint>& points);

} // namespace vantrel_host
