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

// The nodes of a grid before any mask, in 64 bits: nx rows of ny nodes,
// the first at (x0, y0), `step` apart. Nothing is allocated for them.
struct GridLayout {
    int64_t x0 = 0, y0 = 0, nx = 0, ny = 0, step = 1;
    int64_t count() const { return nx * ny; }
};

// Nodes every `step` pixels over the region (the whole image when roi is
// empty), centred in it. Throws HostError naming --step or --roi when the
// step is out of range or the region is empty or leaves the image.
GridLayout grid_layout(int32_t rows, int32_t cols, int step, const std::optional<Roi>& roi);

// Calls visit(x, y) for every node for which keep(x, y) holds, row by row.
template <class Keep, class Visit>
void for_each_node(const GridLayout& g, Keep&& keep, Visit&& visit) {
    for (int64_t i = 0; i < g.nx; ++i) {
        const auto x = static_cast<int32_t>(g.x0 + i * g.step);
        for (int64_t j = 0; j < g.ny; ++j) {
            const auto y = static_cast<int32_t>(g.y0 + j * g.step);
            if (keep(x, y)) visit(x, y);
        }
    }
}

// The grid's nodes kept where the mask (same size as the image) is
// non-zero. Points are listed row by row. Throws HostError when the region
// does not fit the image, the mask's size differs (naming --roi or --mask),
// or the list would hold more than limits::max_count points.
std::vector<GridPoint> make_grid(int32_t rows, int32_t cols, int step,
                                 const std::optional<Roi>& roi, const Image* mask);

} // namespace vantrel_host
