// The two offset lists of a run: the subset shape and the search area.
#pragma once
#include <vantrel.h>

#include <vector>

namespace vantrel_host {

enum class SubsetShape { square, circle };

// Offsets of a size x size subset (size odd), row by row (dx outer, dy
// inner); the circle keeps the offsets with dx^2 + dy^2 <= r^2, r = size/2.
// This order is the order of every sum over the subset.
std::vector<pixel_offset> make_subset_offsets(int size, SubsetShape shape);

// The (2*radius + 1)^2 offsets of a square search area, nearest first (by
// dx^2 + dy^2, then dx, then dy), so a tie goes to the smaller displacement.
std::vector<pixel_offset> make_search_offsets(int radius);

// Smallest and largest dx and dy of a list (which must not be empty).
struct OffsetExtent {
    int min_dx = 0, max_dx = 0, min_dy = 0, max_dy = 0;
};
OffsetExtent offset_extent(const std::vector<pixel_offset>& offsets);

} // namespace vantrel_host
