// interpolate_point_cubic at every cell the limits allow (1 <= cell_x <=
// rows - 3, 1 <= cell_y <= cols - 3) on an exactly sized image, with any
// fractions and starting outputs. Where the cell lies outside the table's
// border band, the value must match interpolate2d's to the bit.
#include "fuzz_input.hpp"
#include "vantrel.h"

#include <cmath>
#include <vector>

using fuzzing::FuzzInput;
using fuzzing::require;
using fuzzing::same_bits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const int32_t rows = in.range(4, 20), cols = in.range(4, 20);
    const std::vector<double> image = in.image(rows, cols);
    const int32_t cx = in.range(1, rows - 3), cy = in.range(1, cols - 3);
    static const double fractions[] = {0.0, 0.5, 0.999999999, 1e-12, 1.0, -0.25};
    const double fx = in.flag() ? in.pick(fractions) : in.number();
    const double fy = in.flag() ? in.pick(fractions) : in.number();

    double value = in.number(), gx = in.number(), gy = in.number();
    interpolate_point_cubic(cx, cy, fx, fy, image.data(), &value, &gx, &gy, cols);

    double v0 = 0.0, gx0 = 0.0, gy0 = 0.0;
    interpolate_point_cubic(cx, cy, fx, fy, image.data(), &v0, &gx0, &gy0, cols);
    const double x = cx + fx, y = cy + fy;
    const bool same_cell = cx >= 2 && cy >= 2 && std::floor(x) == cx && std::floor(y) == cy &&
                           x - cx == fx && y - cy == fy;
    if (same_cell) {
        std::vector<double> table(16 * static_cast<size_t>(rows) * cols);
        const double position[2] = {x, y};
        double batch = 0.0;
        const int32_t dims[3] = {rows, cols, 1}, settings[2] = {1, 1};
        interpolate2d(position, &batch, table.data(), image.data(), dims, settings);
        require(same_bits(batch, v0) || (std::isnan(batch) && std::isnan(v0)));
    }
    return 0;
}
