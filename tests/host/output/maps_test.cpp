// The maps: colour maps' ends and centre, colour ranges and their counts,
// the picture size rule, lost and value-less points drawn apart from the
// scale, the no-valid-point picture, and the file names.
#include "output/colour_range.hpp"
#include "output/map_picture.hpp"
#include "output/maps.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace vantrel_host;

namespace {

const double none = std::numeric_limits<double>::quiet_NaN();  // no value
constexpr PointStatus ok = PointStatus::valid, lost = PointStatus::lost_correlation;

bool same(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

Rgb pixel(const Canvas& c, int32_t row, int32_t col) {
    const uint8_t* p = &c.rgb[(static_cast<size_t>(row) * c.width + col) * 3];
    return {p[0], p[1], p[2]};
}

// Pixels in columns [col0, col1) that are not gray (r, g, b not all equal).
int coloured_pixels(const Canvas& c, int32_t col0, int32_t col1) {
    int n = 0;
    for (int32_t r = 0; r < c.height; ++r)
        for (int32_t x = col0; x < col1; ++x) {
            const Rgb p = pixel(c, r, x);
            n += p.r != p.g || p.g != p.b;
        }
    return n;
}

// Four points on a 64 x 64 speckle-like reference, 32 px apart, in pixels.
struct Frame {
    Image reference;
    std::vector<GridPoint> points = {{16, 16}, {16, 48}, {48, 16}, {48, 48}};
    FrameFields fields;
    Frame(const std::vector<double>& e1, const std::vector<PointStatus>& status) {
        reference.rows = reference.cols = 64;
        reference.pixels.resize(64 * 64);
        for (size_t i = 0; i < reference.pixels.size(); ++i) reference.pixels[i] = static_cast<double>(i * 37 % 61);
        for (auto* v : {&fields.X, &fields.Y, &fields.u, &fields.v, &fields.exx, &fields.eyy, &fields.exy,
                        &fields.e2, &fields.von_mises, &fields.correlation, &fields.uncertainty})
            v->assign(4, none);
        for (size_t i = 0; i < 4; ++i) {
            fields.X[i] = points[i].y;
            fields.Y[i] = points[i].x;
            if (status[i] != ok) continue;
            fields.u[i] = fields.v[i] = fields.uncertainty[i] = 0.1;
            fields.exx[i] = fields.eyy[i] = fields.exy[i] = fields.e2[i] = fields.von_mises[i] = 0.001;
            fields.correlation[i] = 0.99;
        }
        fields.e1 = e1;
        fields.status = status;
    }
};

} // namespace

TEST(Maps, ColourMapsEndsAndCentre) {
    struct Case {
        double t;
        ColourMap map;
        Rgb expected;
    };
    const ColourMap div = ColourMap::diverging, uni = ColourMap::uniform;
    const Case cases[] = {
        {0.0, div, {59, 76, 192}},  {0.5, div, {221, 221, 221}},  // zero: the neutral centre
        {1.0, div, {180, 4, 38}},   {-2.0, div, {59, 76, 192}},   // clamped
        {0.0, uni, {71, 1, 85}},    {1.0, uni, {252, 231, 33}},   // the viridis fit's ends
        {0.5, uni, {31, 144, 139}}, {none, uni, {71, 1, 85}},
    };
    for (const Case& c : cases) {
        const Rgb got = colour_of(c.map, c.t);
        EXPECT_TRUE(same(got, c.expected)) << c.t << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
    // No colour of either scale is gray but the diverging map's about its
    // centre, and none is a gray of lost or value-less points.
    for (int k = 0; k <= 1000; ++k) {
        const Rgb d = diverging_colour(k / 1000.0), u = uniform_colour(k / 1000.0);
        EXPECT_FALSE(u.r == u.g && u.g == u.b) << k;
        if (std::abs(k - 500) > 5) EXPECT_FALSE(d.r == d.g && d.g == d.b) << k;
        for (const Rgb gray : {lost_hatch_dark, lost_hatch_light, no_value_gray})
            EXPECT_FALSE(same(d, gray) || same(u, gray)) << k;
    }
}

TEST(Maps, RangesHoldTheValuesOrCountWhatTheyClip) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> values;
        MapRange rule;
        double floor, ceiling;
        double lo, hi;
        ColourMap map;
        bool widened;
        size_t below, above;
    };
    const MapRange sym{RangeRule::symmetric}, data{RangeRule::data}, zero{RangeRule::from_zero};
    const ColourMap div = ColourMap::diverging, uni = ColourMap::uniform;
    const Case cases[] = {
        {"sym holds the largest magnitude", {0.1, -0.3, 0.2}, sym, 0.05, inf, -0.3, 0.3, div, false, 0, 0},
        {"sym on noise stays at its floor", {0.01, -0.02}, sym, 0.05, inf, -0.05, 0.05, div, true, 0, 0},
        {"auto is the data range", {0.1, 0.3}, data, 0.05, inf, 0.1, 0.3, uni, false, 0, 0},
        {"auto on a narrow spread widens about its middle", {0.1, 0.12}, data, 0.05, inf, 0.06, 0.16, uni, true, 0, 0},
        {"auto widened stays under the ceiling", {0.99, 0.995}, data, 0.025, 1.0, 0.95, 1.0, uni, true, 0, 0},
        {"a magnitude starts at zero", {0.1, 0.12}, zero, 0.05, inf, 0.0, 0.12, uni, false, 0, 0},
        {"a small magnitude reaches the floor", {0.01}, zero, 0.05, inf, 0.0, 0.05, uni, true, 0, 0},
        {"fixed clips and counts", {-0.5, 0.2, 0.7, 1.5, 2}, {RangeRule::fixed, 0, 1}, 0.05, inf, 0, 1, uni, false, 1, 2},
        {"fixed about zero is diverging", {0.5}, {RangeRule::fixed, -1, 1}, 0.05, inf, -1, 1, div, false, 0, 0},
    };
    for (const Case& c : cases) {
        const ColourRange r = colour_range(c.values, std::vector<PointStatus>(c.values.size(), ok), c.rule, c.floor,
                                           c.ceiling);
        EXPECT_NEAR(r.lo, c.lo, 1e-12) << c.name;
        EXPECT_NEAR(r.hi, c.hi, 1e-12) << c.name;
        EXPECT_EQ(r.map, c.map) << c.name;
        EXPECT_EQ(r.widened, c.widened) << c.name;
        EXPECT_EQ(r.below, c.below) << c.name;
        EXPECT_EQ(r.above, c.above) << c.name;
        EXPECT_EQ(r.valid, c.values.size()) << c.name;
    }
    // Lost points (whatever their value) and valid points without a value
    // are counted apart and take no part in the range or the statistics.
    const ColourRange r = colour_range({none, 100.0, none, 0.2, -0.1}, {lost, lost, ok, ok, ok}, sym, 0.05);
    EXPECT_EQ(r.lost, 2u);
    EXPECT_EQ(r.no_value, 1u);
    EXPECT_EQ(r.valid, 2u);
    EXPECT_DOUBLE_EQ(r.hi, 0.2);
    EXPECT_DOUBLE_EQ(r.mean, 0.05);
    EXPECT_DOUBLE_EQ(r.sd, 0.15);
    EXPECT_DOUBLE_EQ(r.min, -0.1);
    EXPECT_DOUBLE_EQ(r.max, 0.2);
}

TEST(Maps, PictureSizeFollowsTheLongerSideNeverEnlarged) {
    struct Case {
        int32_t rows, cols;
        int32_t width, height;
        int font;
    };
    const Case cases[] = {
        {512, 512, 512, 512, 2},     {4096, 4096, 1600, 1600, 4},  {589, 2048, 1600, 460, 4},
        {5000, 300, 96, 1600, 4},    {1000, 1000, 1000, 1000, 3},  {64, 48, 48, 64, 2},
    };
    for (const Case& c : cases) {
        const MapArea a = map_area(c.rows, c.cols);
        EXPECT_EQ(a.width, c.width) << c.rows << "x" << c.cols;
        EXPECT_EQ(a.height, c.height) << c.rows << "x" << c.cols;
        EXPECT_EQ(map_font_scale(a), c.font) << c.rows << "x" << c.cols;
    }
    EXPECT_EQ(grid_spacing(make_grid(100, 120, 7, std::nullopt, nullptr), 100, 120), 7);
    EXPECT_EQ(grid_spacing({{50, 50}}, 100, 120), 6);  // a single point: the longer side / 20
}

// Each cell takes its value's colour; a lost point is hatched in two grays,
// a valid point without a value is plain gray; neither is a scale colour.
TEST(Maps, LostAndValuelessPointsAreDrawnApartFromTheScale) {
    const Frame f({none, none, 0.002, -0.001}, {lost, ok, ok, ok});
    const MapBase base = map_base(f.reference, f.points);
    ASSERT_EQ(base.spacing, 32);
    const Canvas c = render_map(base, f.fields, MapField::e1, {RangeRule::symmetric});
    // The area's top-left corner: find the first pixel of the lost cell's hatch.
    int32_t top = -1, left = -1;
    for (int32_t r = 0; r < c.height && top < 0; ++r)
        for (int32_t k = 0; k < c.width; ++k)
            if (same(pixel(c, r, k), lost_hatch_dark) || same(pixel(c, r, k), lost_hatch_light)) {
                top = r;
                left = k;
                break;
            }
    ASSERT_GE(top, 0);
    const Rgb hi = diverging_colour(1.0), lo_quarter = diverging_colour(0.25);  // 0.002 of +-0.002, -0.001
    struct Cell {
        int32_t row, col;  // inside the area, away from the cell's edges
        bool hatched;
        Rgb colour;
    };
    // The cells around (16, 16), (16, 48), (48, 16), (48, 48) span 0..32 and 32..64.
    const Cell cells[] = {{8, 8, true, {}}, {8, 40, false, no_value_gray}, {40, 8, false, hi}, {40, 40, false, lo_quarter}};
    for (const Cell& cell : cells) {
        int dark = 0, light = 0, other = 0;
        for (int32_t r = cell.row; r < cell.row + 16; ++r)
            for (int32_t k = cell.col; k < cell.col + 16; ++k) {
                const Rgb p = pixel(c, top + r, left + k);
                if (cell.hatched) {
                    dark += same(p, lost_hatch_dark);
                    light += same(p, lost_hatch_light);
                    other += !same(p, lost_hatch_dark) && !same(p, lost_hatch_light);
                } else {
                    other += !same(p, cell.colour);
                }
            }
        EXPECT_EQ(other, 0) << cell.row << "," << cell.col;
        if (cell.hatched) EXPECT_TRUE(dark > 0 && light > 0);
    }
}

// A map with no valid point draws no colour bar (no made-up range) and says
// there is nothing to show; with valid points the bar is there.
TEST(Maps, NoValidPointDrawsNoColourBar) {
    struct Case {
        std::vector<PointStatus> status;
        bool coloured;
    };
    for (const Case& c : {Case{{lost, lost, lost, lost}, false}, Case{{ok, lost, ok, lost}, true}}) {
        const Frame f({0.1, 0.2, 0.3, 0.4}, c.status);
        const MapBase base = map_base(f.reference, f.points);
        const Canvas canvas = render_map(base, f.fields, MapField::u, {RangeRule::symmetric});
        EXPECT_EQ(coloured_pixels(canvas, 0, canvas.width) > 0, c.coloured);
    }
}

TEST(Maps, WrittenFilesAreTheNamedOnes) {
    const std::string dir = scratch_file("maps");
    std::filesystem::create_directories(dir);
    const Frame f({0.001, 0.002, none, 0.0}, {ok, ok, ok, lost});
    for (const std::vector<MapField>& fields : {default_map_fields(), all_map_fields(), std::vector<MapField>{}}) {
        MapOptions options;
        options.fields = fields;
        const std::vector<std::string> named = frame_map_paths(dir + "/frame_0001", options);
        EXPECT_EQ(named.size(), fields.size());
        EXPECT_EQ(write_frame_maps(dir + "/frame_0001", f.reference, f.points, f.fields, options), named);
        for (const std::string& p : named) EXPECT_TRUE(std::filesystem::exists(p)) << p;
    }
    EXPECT_EQ(frame_map_paths("out/frame_0002", MapOptions{})[0], "out/frame_0002_umag.png");
}
