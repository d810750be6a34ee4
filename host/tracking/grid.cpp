// Grid points over the image, a region of interest or a mask, counted in 64 bits.
#include "tracking/grid.hpp"

#include "error.hpp"
#include "limits.hpp"

#include <string>

namespace vantrel_host {

// The region is checked as rows x0..x1 against `rows` and columns y0..y1 against `cols`. A region
// that is empty, or reaches past the image on either axis, is refused before any node is placed.
GridLayout grid_layout(int32_t rows, int32_t cols, int step, const std::optional<Roi>& roi) {
    const std::string step_fault = limits::step_fault(step);
    if (!step_fault.empty()) throw HostError("--step: " + step_fault);
    const Roi r = roi.value_or(Roi{0, 0, rows, cols});
    if (r.x0 < 0 || r.y0 < 0 || r.x1 > rows || r.y1 > cols || r.x0 >= r.x1 || r.y0 >= r.y1)
        throw HostError("--roi: region " + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," +
                        std::to_string(r.x1) + "," + std::to_string(r.y1) +
                        " is empty or leaves the " + std::to_string(rows) + " x " +
                        std::to_string(cols) + " image");
    // Centre the nodes: the leftover of the region is split on both sides.
    GridLayout g;
    g.step = step;
    const int64_t height = static_cast<int64_t>(r.x1) - r.x0, width = static_cast<int64_t>(r.y1) - r.y0;
    // The spare rows beyond whole steps, (height - 1) % step, are halved for the first offset.
    // Example: height 11, step 4 gives (10 % 4) / 2 = 1, so nodes fall on rows 1, 5 and 9, leaving
    // one row before the first node and one after the last.
    g.x0 = r.x0 + ((height - 1) % step) / 2;
    g.y0 = r.y0 + ((width - 1) % step) / 2;
    // nx is the ceiling of (x1 - x0) / step, so the last node x0 + (nx - 1) * step stays at or
    // before x1 - 1. In the example, (11 - 1 + 3) / 4 = 3 nodes.
    g.nx = (r.x1 - g.x0 + step - 1) / step;
    g.ny = (r.y1 - g.y0 + step - 1) / step;
    return g;
}

std::vector<GridPoint> make_grid(int32_t rows, int32_t cols, int step,
                                 const std::optional<Roi>& roi, const Image* mask) {
    const GridLayout g = grid_layout(rows, cols, step, roi);
    if (mask && (mask->rows != rows || mask->cols != cols))
        throw HostError("--mask: mask is " + std::to_string(mask->rows) + " x " +
                        std::to_string(mask->cols) + ", the images are " + std::to_string(rows) +
                        " x " + std::to_string(cols));
    // Without a mask every node is kept. With one, only nodes on a non-zero mask pixel are kept.
    const auto keep = [mask](int32_t x, int32_t y) { return !mask || mask->at(x, y) != 0.0; };
    // Without a mask the count is known; with one, no larger than the mask.
    int64_t count = mask ? 0 : g.count();
    // With a mask, a first pass counts the kept nodes, so the limit check and the reserve below
    // use the exact count.
    if (mask) for_each_node(g, keep, [&count](int32_t, int32_t) { ++count; });
    // The count is checked before anything is reserved, so a tiny step on a large image fails with
    // a message instead of an allocation.
    if (count > limits::max_count)
        throw HostError("--step: " + std::to_string(step) + " gives " + std::to_string(count) +
                        " grid points, more than " + std::to_string(limits::max_count));
    std::vector<GridPoint> out;
    out.reserve(static_cast<size_t>(count));
    for_each_node(g, keep, [&out](int32_t x, int32_t y) { out.push_back({x, y}); });
    return out;
}

} // namespace vantrel_host
