// A map with no valid point draws no colour bar (no made-up range) and says
// there is nothing to show; with valid points the bar is there.
#include "output/maps.hpp"

#include <gtest/gtest.h>

using namespace vantrel_host;

namespace {

// Pixels in columns [col0, col1) that are not gray (r, g, b not all equal).
int coloured_pixels(const Canvas& c, int32_t col0, int32_t col1) {
    int n = 0;
    for (int32_t r = 0; r < c.height; ++r)
        for (int32_t x = col0; x < col1; ++x) {
            const uint8_t* p = &c.rgb[(static_cast<size_t>(r) * c.width + x) * 3];
            n += p[0] != p[1] || p[1] != p[2];
        }
    return n;
}

} // namespace

TEST(Maps, NoValidPointDrawsNoColourBar) {
    Image reference;
    reference.rows = reference.cols = 64;
    reference.pixels.resize(64 * 64);
    for (size_t i = 0; i < reference.pixels.size(); ++i) reference.pixels[i] = static_cast<double>(i % 61);
    const std::vector<GridPoint> points = {{16, 16}, {16, 48}, {48, 16}, {48, 48}};
    const std::vector<double> values = {0.1, 0.2, 0.3, 0.4};
    struct Case {
        std::vector<uint8_t> valid;
        bool coloured;
    };
    for (const Case& c : {Case{{0, 0, 0, 0}, false}, Case{{1, 0, 1, 0}, true}}) {
        const Canvas canvas = render_map(reference, points, values, c.valid, 8, "UX PX");
        EXPECT_EQ(coloured_pixels(canvas, reference.cols, canvas.width) > 0, c.coloured);  // the panel
        EXPECT_EQ(coloured_pixels(canvas, 0, reference.cols) > 0, c.coloured);            // the blocks
    }
}
