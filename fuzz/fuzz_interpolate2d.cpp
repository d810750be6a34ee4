// interpolate2d with positions near every edge and outside the table (negative,
// past the end, not finite), every thread count and chunk the settings allow
// (values below 1 included), and non-finite pixels. A position outside the
// table or in the border band gets +0.0; one thread and the fuzzed team agree
// to the bit and leave the same table.
#include "fuzz_input.hpp"
#include "vantrel.h"

#include <cmath>
#include <vector>

using fuzzing::FuzzInput;
using fuzzing::require;
using fuzzing::same_bits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const int32_t rows = in.range(1, 20), cols = in.range(1, 20);
    const int32_t num_points = in.range(-1, 16);
    const int32_t team_settings[2] = {in.range(-1, 6), in.range(-1, 8)};
    const std::vector<double> image = in.image(rows, cols);
    const size_t points = static_cast<size_t>(num_points > 0 ? num_points : 1);
    std::vector<double> coords(2 * points);
    for (size_t n = 0; n < points; ++n) {
        coords[2 * n] = in.coordinate(0, rows - 1);
        coords[2 * n + 1] = in.coordinate(0, cols - 1);
    }

    const size_t entries = 16 * static_cast<size_t>(rows) * cols;
    std::vector<double> table_one(entries, 3.0), table_team(entries, -5.0);
    std::vector<double> one(points, 11.0), team(points, 13.0);
    const int32_t dims[3] = {rows, cols, num_points}, single[2] = {1, 1};
    interpolate2d(coords.data(), one.data(), table_one.data(), image.data(), dims, single);
    interpolate2d(coords.data(), team.data(), table_team.data(), image.data(), dims, team_settings);

    for (size_t k = 0; k < entries; ++k) require(same_bits(table_one[k], table_team[k]));
    if (num_points <= 0) {
        require(same_bits(one[0], 11.0) && same_bits(team[0], 13.0));
        return 0;
    }
    for (size_t n = 0; n < points; ++n) {
        require(same_bits(one[n], team[n]));
        const double x = coords[2 * n], y = coords[2 * n + 1];
        const bool inside = x >= 0.0 && x < rows && y >= 0.0 && y < cols;
        const bool interior = inside && std::floor(x) >= 2 && std::floor(x) <= rows - 3 &&
                              std::floor(y) >= 2 && std::floor(y) <= cols - 3;
        if (!interior) require(same_bits(one[n], 0.0));
    }
    return 0;
}
