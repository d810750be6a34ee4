// interpolate_frame_cubic on exactly sized images of every small shape
// (including empty and negative extents), with 1 to 4 threads. Every entry is
// written (two builds over different prefills agree), the border band holds
// +0.0, and the thread count changes nothing.
#include "fuzz_input.hpp"
#include "vantrel.h"

#include <omp.h>

#include <limits>
#include <vector>

using fuzzing::FuzzInput;
using fuzzing::require;
using fuzzing::same_bits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const int32_t rows = in.range(-2, 24), cols = in.range(-2, 24);
    const int32_t threads = in.range(1, 4);
    if (rows <= 0 || cols <= 0) {
        std::vector<double> table(1, 42.0);
        const std::vector<double> image(1, 1.0);
        interpolate_frame_cubic(table.data(), image.data(), rows, cols);
        require(same_bits(table[0], 42.0));
        return 0;
    }
    const std::vector<double> image = in.image(rows, cols);
    const size_t entries = 16 * static_cast<size_t>(rows) * cols;
    std::vector<double> one(entries, std::numeric_limits<double>::quiet_NaN());
    std::vector<double> team(entries, -7.0);

    omp_set_num_threads(1);
    interpolate_frame_cubic(one.data(), image.data(), rows, cols);
    omp_set_num_threads(threads);
    interpolate_frame_cubic(team.data(), image.data(), rows, cols);

    for (size_t k = 0; k < entries; ++k) require(same_bits(one[k], team[k]));
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y) {
            if (x >= 2 && x <= rows - 3 && y >= 2 && y <= cols - 3) continue;
            for (int r = 0; r < 16; ++r)
                require(same_bits(one[16 * (static_cast<size_t>(x) * cols + y) + r], 0.0));
        }
    return 0;
}
