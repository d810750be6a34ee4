// Each point's subset as the engine will see it. Without a mask every point
// uses the full subset; with a mask a subset keeps only its pixels inside
// the mask, so no subset ever reads a pixel outside it. Points whose cut
// subsets are equal share a group, and so an engine call.
#pragma once
#include "images/image.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"

#include <vantrel.h>

#include <cstdint>
#include <vector>

namespace vantrel_host {

struct SubsetGroup {
    std::vector<pixel_offset> offsets;  // in the full subset's order
    OffsetExtent extent;
};

struct PointSubsets {
    std::vector<SubsetGroup> groups;    // groups[0] is the full subset
    std::vector<int32_t> group_of;      // per point; -1: too little of it inside the mask
};

// A point keeps its cut subset when at least min_fraction of the full
// subset's pixels lie inside the mask (mask: same size as the image, non-zero
// inside; null: no mask, every point uses groups[0]).
PointSubsets cut_subsets(const std::vector<GridPoint>& points, const std::vector<pixel_offset>& full,
                         const Image* mask, double min_fraction);

} // namespace vantrel_host
