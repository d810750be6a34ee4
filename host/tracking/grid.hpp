// The points of a run: a regular grid over the image, a region of interest,
// or the non-zero pixels of a mask.
#pragma once
#include "images/image.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel_host {

struct GridPoint {
    int32_t x = 0;  // row
    int32_t y = 0;  // column
};

// Half-open rectangle: rows x0 .. x1-1, columns y0 .. y1-1.
struct Roi {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Grid nodes every `step` pixels over the region (the whole image when roi
// is empty), centred in it, kept where the mask (same size as the image) is
// non-zero. Points are listed row by row. Throws HostError when the region
// does not fit the image or the mask's size differs (naming --roi or --mask).
std::vector<GridPoint> make_grid(int32_t rows, int32_t cols, int step,
                                 const std::optional<Roi>& roi, const Image* mask);

} // namespace vantrel_host
