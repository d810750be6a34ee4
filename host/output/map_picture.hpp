// One map as a picture a person reads at a glance: the image area scaled to
// a sensible size, each point a cell of the grid spacing coloured by its
// value, the reference in faded gray where no point is, lost points
// hatched in gray and points without a value in plain gray (neither is a
// colour of the scale), axes arrows (X to the right, Y down) and a legend:
// title with the unit or strain measure, what the quantity is, a colour bar
// with labelled ticks, the range rule (and whether it was widened to its
// floor), mean, spread and extremes, and the counts of valid, lost,
// value-less and clipped points. Labels grow with the picture.
#pragma once
#include "fields/frame_fields.hpp"
#include "images/image.hpp"
#include "images/image_samples.hpp"
#include "output/canvas.hpp"
#include "output/map_options.hpp"
#include "tracking/grid.hpp"

#include <cstdint>
#include <vector>

namespace vantrel_host {

// The longest side a map's image area gets: an image larger than that is
// scaled down to it; a smaller one keeps its size (never enlarged).
constexpr int32_t map_long_side = 1600;

struct MapArea {
    int32_t width = 0, height = 0;
    double scale = 1.0;  // picture pixels per image pixel
};

MapArea map_area(int32_t rows, int32_t cols);

// The font scale (font pixels per picture pixel) of a picture whose image
// area is that large: one per 400 px of its longer side, at least 2 (4 at
// 1600 px, so a 4096-px image's map fitted to a screen stays readable).
int map_font_scale(const MapArea& area);

// The grid spacing of the points in pixels: the smallest gap between two
// distinct row or column positions (the longer image side / 20 for a single point).
int32_t grid_spacing(const std::vector<GridPoint>& points, int32_t rows, int32_t cols);

// What every map of a frame shares: the area, each point's cell in it and
// the faded reference.
struct MapBase {
    MapArea area;
    int32_t rows = 0, cols = 0;       // the image's
    int32_t spacing = 0;
    struct Cell {
        int32_t row0, row1, col0, col1;  // half-open, inside the area
    };
    std::vector<Cell> cells;          // one per point
    std::vector<uint8_t> background;  // width*height gray levels
};

MapBase map_base(const Image& reference, const std::vector<GridPoint>& points);
// The same in two steps: the background from the reference (before the
// run takes the reference over), then the points' cells.
MapBase map_background(const Image& reference);
MapBase map_background(const ImageSamples& reference);
void place_cells(MapBase& base, const std::vector<GridPoint>& points);

// Colours that mark points without a value on every map.
constexpr Rgb lost_hatch_dark{96, 96, 96}, lost_hatch_light{150, 150, 150};
constexpr Rgb no_value_gray{175, 175, 175};

// The map of one field. With no valid value the picture has no colour bar
// and says there is nothing to show.
Canvas render_map(const MapBase& base, const FrameFields& fields, MapField field, const MapRange& range);

} // namespace vantrel_host
