// Grid points over the image, a region of interest or a mask.
#include "tracking/grid.hpp"

#include "error.hpp"

#include <string>

namespace vantrel_host {

std::vector<GridPoint> make_grid(int32_t rows, int32_t cols, int step,
                                 const std::optional<Roi>& roi, const Image* mask) {
    Roi r = roi.value_or(Roi{0, 0, rows, cols});
    if (r.x0 < 0 || r.y0 < 0 || r.x1 > rows || r.y1 > cols || r.x0 >= r.x1 || r.y0 >= r.y1)
        throw HostError("--roi: region " + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," +
                        std::to_string(r.x1) + "," + std::to_string(r.y1) +
                        " is empty or leaves the " + std::to_string(rows) + " x " +
                        std::to_string(cols) + " image");
    if (mask && (mask->rows != rows || mask->cols != cols))
        throw HostError("--mask: mask is " + std::to_string(mask->rows) + " x " +
                        std::to_string(mask->cols) + ", the images are " + std::to_string(rows) +
                        " x " + std::to_string(cols));
    // Centre the nodes: the leftover of the region is split on both sides.
    const int32_t ox = r.x0 + ((r.x1 - r.x0 - 1) % step) / 2;
    const int32_t oy = r.y0 + ((r.y1 - r.y0 - 1) % step) / 2;
    std::vector<GridPoint> out;
    for (int32_t x = ox; x < r.x1; x += step)
        for (int32_t y = oy; y < r.y1; y += step)
            if (!mask || mask->at(x, y) != 0.0) out.push_back({x, y});
    return out;
}

} // namespace vantrel_host
