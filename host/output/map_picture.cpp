// Drawing one map: the scaled image area, the points' cells, the axes and the legend.
#include "output/map_picture.hpp"

#include "output/colour_range.hpp"
#include "output/map_quantity.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace vantrel_host {
namespace {

// Black draws the arrows, the axis letters, the ticks and most legend text; soft_ink draws the
// frame, the description and the grid line; paper fills the whole canvas before anything else is
// drawn.
constexpr Rgb ink{0, 0, 0};
constexpr Rgb soft_ink{70, 70, 70};
constexpr Rgb paper{255, 255, 255};

std::string format_number(double v) {
    char buf[32];
    // %.4g keeps four significant digits, e.g. 12345.6 prints as "1.235e+04". The test maps -0.0
    // to 0.0, because -0.0 == 0.0, so a negative zero prints as "0" and not "-0".
    std::snprintf(buf, sizeof buf, "%.4g", v == 0.0 ? 0.0 : v);
    return buf;
}

// Tick values: multiples of 1, 2 or 5 x 10^k, about five over the range.
std::vector<double> tick_values(double lo, double hi, double& step) {
    // The step is a fifth of the span, rounded to 1, 2, 5 or 10 times a power of ten. For example,
    // with lo -0.01 and hi 0.01: raw 0.004, mag 0.001 and norm 4 give a step of 5 x 0.001 = 0.005,
    // and the ticks are -0.01, -0.005, 0, 0.005 and 0.01.
    const double raw = (hi - lo) / 5.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    step = (norm < 1.5 ? 1.0 : norm < 3.5 ? 2.0 : norm < 7.5 ? 5.0 : 10.0) * mag;
    std::vector<double> ticks;
    // The 1e-9 tolerance keeps lo itself as a tick when lo/step lands a hair above a whole number
    // through rounding. The loop below stops at hi, with the same tolerance, or after 12 ticks.
    const double first = std::ceil(lo / step - 1e-9);
    for (int n = 0; n < 12 && (first + n) * step <= hi + 1e-9 * step; ++n) ticks.push_back((first + n) * step);
    return ticks;
}

std::string tick_label(double v, double step) {
    char buf[32];
    // Values within a billionth of a step of zero, such as -1.7e-18 left by adding up steps, print
    // as a plain 0.
    if (std::fabs(v) < 1e-9 * step) v = 0.0;
    // This gives enough decimals to show the step. A step of 0.005 gives ceil(2.301) = 3, so
    // labels such as "-0.010". A step of 2 gives 0. The -1e-9 stops a step of exactly 0.1 from
    // getting a second decimal when log10 comes out slightly off.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    // More than six decimals, or a value of a million or more, switches to %.3g so that the label
    // stays short.
    if (decimals > 6 || std::fabs(v) >= 1e6)
        std::snprintf(buf, sizeof buf, "%.3g", v);
    else
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Why an automatic range is wider than the values.
std::string widened_note(RangeRule rule, double floor) {
    // A floor that is zero, negative or NaN fails this test, so the note reports a single value
    // everywhere.
    if (!(floor > 0)) return "  widened: one value everywhere";
    const std::string f = format_number(floor);
    if (rule == RangeRule::from_zero) return "  widened to its floor, 0 to " + f;
    if (rule == RangeRule::symmetric) return "  widened to its floor, +-" + f;
    // The data rule's floor is a reach from the centre, so the width is twice it. For example, the
    // correlation's floor of 0.025 prints as "0.05 wide".
    return "  widened to its floor, " + format_number(2 * floor) + " wide";
}

// Diagonal stripes: row + col is constant along each anti-diagonal, and the parity of its quotient
// by 2*scale flips every 2*scale pixels, so stripes are 4 px wide at scale 2. fill_hatched passes
// canvas coordinates, so the stripes of adjacent lost cells join up.
bool in_hatch_dark(int32_t row, int32_t col, int scale) {
    return ((row + col) / (2 * scale)) % 2 == 0;
}

void fill_hatched(Canvas& c, int32_t row0, int32_t col0, int32_t rows, int32_t cols, int scale) {
    for (int32_t r = row0; r < row0 + rows; ++r)
        for (int32_t k = col0; k < col0 + cols; ++k)
            c.set(r, k, in_hatch_dark(r, k, scale) ? lost_hatch_dark : lost_hatch_light);
}

// An arrow of `length` from (row, col) along +col (right) or +row (down).
void draw_arrow(Canvas& c, int32_t row, int32_t col, int32_t length, bool down, int scale) {
    // The shaft is half the font scale plus one thick, at least one pixel. The head is 3*scale
    // long, so at scale 4 it is 3 px thick with a 12-px head. The shaft stops where the head
    // begins.
    const int32_t thick = std::max(1, scale / 2 + 1), head = 3 * scale;
    if (down)
        c.fill_rect(row, col - thick / 2, length - head, thick, ink);
    else
        c.fill_rect(row - thick / 2, col, thick, length - head, ink);
    for (int32_t k = 0; k < head; ++k) {
        // half shrinks from head to 1, so each head line is 2*half+1 wide: from 2*head+1 at the
        // base to 3 at the tip.
        const int32_t half = head - k;  // narrowing towards the tip
        if (down)
            c.fill_rect(row + length - head + k, col - half, 1, 2 * half + 1, ink);
        else
            c.fill_rect(row - half, col + length - head + k, 2 * half + 1, 1, ink);
    }
}

} // namespace

MapArea map_area(int32_t rows, int32_t cols) {
    MapArea a;
    const int32_t longer = std::max(rows, cols);
    // Only a longer side above map_long_side shrinks the area. For example, 4096 rows x 3000 cols
    // give a scale of 0.390625, a height of 1600 and a width of lround(1171.875) = 1172.
    a.scale = longer > map_long_side ? static_cast<double>(map_long_side) / longer : 1.0;
    a.width = std::max<int32_t>(1, static_cast<int32_t>(std::lround(cols * a.scale)));
    a.height = std::max<int32_t>(1, static_cast<int32_t>(std::lround(rows * a.scale)));
    return a;
}

// This divides the longer side by 400 and rounds, at least 2: 1600 gives 4, 1000 gives lround(2.5)
// = 3, and 600 gives 2.
int map_font_scale(const MapArea& area) {
    return std::max(2, static_cast<int>(std::lround(std::max(area.width, area.height) / 400.0)));
}

// The method takes the smallest positive gap between sorted positions, over both axes. For
// example, x values 10, 30, 50 and y values 10, 26 give gaps 20, 20 and 16, so 16. Repeated
// positions give a zero gap and are skipped.
int32_t grid_spacing(const std::vector<GridPoint>& points, int32_t rows, int32_t cols) {
    int32_t best = 0;
    for (const bool along_rows : {true, false}) {
        std::vector<int32_t> v;
        v.reserve(points.size());
        for (const GridPoint& p : points) v.push_back(along_rows ? p.x : p.y);
        std::sort(v.begin(), v.end());
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i] > v[i - 1] && (best == 0 || v[i] - v[i - 1] < best)) best = v[i] - v[i - 1];
    }
    // With no positive gap, because there is a single point or all points share one position, the
    // fallback is the longer side / 20, at least 1. For example, 1000 gives 50.
    return best > 0 ? best : std::max<int32_t>(1, std::max(rows, cols) / 20);
}

namespace {

// The background of an image of rows x cols read a row at a time.
template <class ReadRow>
MapBase background_of(int32_t rows, int32_t cols, ReadRow&& read_row) {
    MapBase b;
    b.area = map_area(rows, cols);
    b.rows = rows;
    b.cols = cols;
    const MapArea& a = b.area;
    // The reference averaged over each picture pixel's block, stretched to
    // its own range and faded towards white so the cells stand out.
    std::vector<double> sum(static_cast<size_t>(a.width) * a.height, 0.0);
    std::vector<double> count(sum.size(), 0.0);
    std::vector<int32_t> col_of;
    col_of.reserve(static_cast<size_t>(cols));
    // Each image column maps to the picture column it falls in, truncated. The min keeps y*scale
    // from ever reaching width through rounding, so every sum index stays in range.
    for (int32_t y = 0; y < cols; ++y) col_of.push_back(std::min(a.width - 1, static_cast<int32_t>(y * a.scale)));
    std::vector<double> line(static_cast<size_t>(cols));
    // The global minimum and maximum over all pixels start as +inf and -inf, so the first pixel
    // sets both.
    double g_lo = std::numeric_limits<double>::infinity(), g_hi = -g_lo;
    for (int32_t x = 0; x < rows; ++x) {
        // The picture row's offset into the width*height arrays, found the same way as col_of.
        const size_t row = static_cast<size_t>(std::min(a.height - 1, static_cast<int32_t>(x * a.scale))) * a.width;
        const double* src = read_row(x, line.data());
        for (int32_t y = 0; y < cols; ++y) {
            sum[row + col_of[y]] += src[y];
            count[row + col_of[y]] += 1.0;
            g_lo = std::min(g_lo, src[y]);
            g_hi = std::max(g_hi, src[y]);
        }
    }
    // An empty image leaves the extremes infinite, so lo is set to 0 and the span to 1. The 1e-12
    // floor makes a flat image divide by a tiny number instead of zero, so every pixel gets g = 0.
    const bool empty = rows <= 0 || cols <= 0;
    if (empty) g_lo = 0.0;
    const double g_span = empty ? 1.0 : std::max(g_hi - g_lo, 1e-12);
    b.background.resize(sum.size());
    for (size_t i = 0; i < sum.size(); ++i) {
        // A picture pixel that no image pixel fell into counts as g = 1, which is white.
        const double g = count[i] > 0 ? (sum[i] / count[i] - g_lo) / g_span : 1.0;
        // The range [0, 1] maps to gray 150..255: the darkest reference pixel becomes 150 and the
        // brightest 255. A mid value, g = 0.5, gives lround(202.5) = 203.
        b.background[i] = static_cast<uint8_t>(std::lround(150.0 + 105.0 * g));
    }
    return b;
}

} // namespace

MapBase map_background(const Image& reference) {
    // An Image hands back a pointer into its own rows and leaves the buffer unused.
    return background_of(reference.rows, reference.cols, [&](int32_t x, double*) {
        return reference.pixels.data() + static_cast<size_t>(x) * static_cast<size_t>(reference.cols);
    });
}

MapBase map_background(const ImageSamples& reference) {
    // An ImageSamples copies row x into the buffer that background_of sized to cols, and hands
    // that buffer back.
    return background_of(reference.rows(), reference.cols(), [&](int32_t x, double* line) {
        reference.row(x, line);
        return static_cast<const double*>(line);
    });
}

void place_cells(MapBase& b, const std::vector<GridPoint>& points) {
    // The spacing is worked out here, from the points, and it sets the size of every cell.
    b.spacing = grid_spacing(points, b.rows, b.cols);
    const MapArea& a = b.area;
    // Each point's cell: the spacing centred on it, its edges rounded once
    // so neighbouring cells tile the area; at least a pixel.
    auto edge = [&](double image_coord, int32_t limit) {
        // Image coordinates are scaled to picture pixels, rounded, and clamped to the area. Point
        // x goes to rows and point y goes to columns, as in grid_spacing.
        return std::clamp<int32_t>(static_cast<int32_t>(std::lround(image_coord * a.scale)), 0, limit);
    };
    b.cells.clear();
    b.cells.reserve(points.size());
    for (const GridPoint& p : points) {
        MapBase::Cell c{};
        // Neighbours one spacing apart compute the same shared edge, p.x + s/2 = q.x - s/2, so
        // they round alike, with no gap or overlap. For example, spacing 20, scale 0.5 and x 100
        // give rows lround(45) = 45 to lround(55) = 55.
        c.row0 = edge(p.x - 0.5 * b.spacing, a.height);
        c.row1 = std::max(edge(p.x + 0.5 * b.spacing, a.height), std::min(c.row0 + 1, a.height));
        c.col0 = edge(p.y - 0.5 * b.spacing, a.width);
        c.col1 = std::max(edge(p.y + 0.5 * b.spacing, a.width), std::min(c.col0 + 1, a.width));
        b.cells.push_back(c);
    }
}

MapBase map_base(const Image& reference, const std::vector<GridPoint>& points) {
    MapBase b = map_background(reference);
    place_cells(b, points);
    return b;
}

Canvas render_map(const MapBase& base, const FrameFields& fields, MapField field, const MapRange& range) {
    const MapArea& a = base.area;
    const int s = map_font_scale(a);
    const int32_t line = (font_height + 4) * s;
    const int32_t margin = 3 * s;
    const std::vector<double> values = map_values(fields, field);
    // The floor and ceiling let colour_range keep an automatic range from collapsing onto noise
    // and from reaching past the largest possible value.
    const ColourRange cr =
        colour_range(values, fields.status, range, map_floor(fields, field), map_ceiling(field));

    // The legend's text under the colour bar.
    std::vector<std::string> notes;
    std::string rule = "range: " + range_rule_text(range);
    if (range.rule == RangeRule::fixed) rule += " (set)";
    notes.push_back(rule);
    // The widening note, the statistics and the clip counts only make sense with at least one
    // valid value. "valid: N" always closes the list.
    if (cr.valid > 0) {
        if (cr.widened) notes.push_back(widened_note(range.rule, map_floor(fields, field)));
        notes.push_back("mean " + format_number(cr.mean) + "  sd " + format_number(cr.sd));
        notes.push_back("min " + format_number(cr.min) + "  max " + format_number(cr.max));
        if (range.rule == RangeRule::fixed)
            notes.push_back("clipped: " + std::to_string(cr.below) + " below, " + std::to_string(cr.above) + " above");
    }
    notes.push_back("valid: " + std::to_string(cr.valid));
    const std::string lost_text = "lost: " + std::to_string(cr.lost);
    const std::string no_value_text = "no value: " + std::to_string(cr.no_value);
    const std::string grid_text = "cells: grid step " + std::to_string(base.spacing) + " px";
    const std::string title = map_title(fields, field);
    const std::string description = map_description(field);

    // Layout: the axes' band on the top and left, the area, the legend on the right.
    const int32_t top = 2 * line + margin, left = 2 * line + margin;
    const int32_t bar_w = 2 * line;
    // "-0.00000" stands in for the widest tick label beside the bar. no_value_text is measured
    // with an extra line because its text starts one line right of its swatch.
    int32_t text_w = std::max({text_width(title, s), text_width(description, s), text_width(grid_text, s),
                               text_width(no_value_text, s) + line, bar_w + 5 * s + text_width("-0.00000", s)});
    for (const std::string& n : notes) text_w = std::max(text_w, text_width(n, s));
    const int32_t panel = left + a.width + 4 * margin;
    // The legend text under the bar takes one line per note, plus three for the lost, no-value and
    // grid lines.
    const auto below_lines = static_cast<int32_t>(notes.size()) + 3;
    // The bar starts below the title and description lines, plus half a line that leaves room for
    // the upper clip triangle.
    const int32_t bar_top = top + 2 * line + line / 2;
    // The bar stretches to the area's height less the text under it, but is never shorter than
    // eight lines.
    const int32_t bar_h = std::max(8 * line, a.height - (bar_top - top) - (below_lines + 1) * line);
    // The canvas is as tall as the area or the legend, whichever reaches lower.
    const int32_t height = std::max(top + a.height + margin, bar_top + bar_h + (below_lines + 1) * line + margin);
    Canvas c(panel + text_w + 2 * margin, height, paper);

    // The area: the faded reference, then every point's cell.
    for (int32_t r = 0; r < a.height; ++r)
        for (int32_t k = 0; k < a.width; ++k) {
            const uint8_t g = base.background[static_cast<size_t>(r) * a.width + k];
            c.set(top + r, left + k, Rgb{g, g, g});
        }
    // Cell i, status[i] and values[i] belong to the same point. The status is tested first, so a
    // lost point is hatched whatever its value. A valid point whose value is NaN or infinite is
    // drawn gray.
    for (size_t i = 0; i < base.cells.size(); ++i) {
        const MapBase::Cell& cell = base.cells[i];
        const int32_t rows = cell.row1 - cell.row0, cols = cell.col1 - cell.col0;
        if (fields.status[i] != PointStatus::valid)
            fill_hatched(c, top + cell.row0, left + cell.col0, rows, cols, s);
        else if (!std::isfinite(values[i]))
            c.fill_rect(top + cell.row0, left + cell.col0, rows, cols, no_value_gray);
        else
            c.fill_rect(top + cell.row0, left + cell.col0, rows, cols, colour_of(cr.map, cr.position(values[i])));
    }
    // A thin frame around the area, and the axes: X to the right, Y down.
    c.fill_rect(top - 1, left - 1, 1, a.width + 2, soft_ink);
    c.fill_rect(top + a.height, left - 1, 1, a.width + 2, soft_ink);
    c.fill_rect(top - 1, left - 1, a.height + 2, 1, soft_ink);
    c.fill_rect(top - 1, left + a.width, a.height + 2, 1, soft_ink);
    // The arrows are a quarter of the area's shorter side, kept between 3 and 8 lines long.
    const int32_t arrow = std::min<int32_t>(8 * line, std::max<int32_t>(3 * line, std::min(a.width, a.height) / 4));
    draw_arrow(c, top - line, left, arrow, false, s);
    c.draw_text(top - line - font_height * s / 2, left + arrow + s * 2, "X", s, ink);
    draw_arrow(c, top, left - line, arrow, true, s);
    c.draw_text(top + arrow + s * 2, left - line - 2 * s, "Y", s, ink);

    // The legend.
    c.draw_text(top, panel, title, s, ink);
    c.draw_text(top + line, panel, description, s, soft_ink);
    int32_t row = bar_top;
    // If every point is lost, the words say there is no valid point. Otherwise valid points exist
    // but none has a value. Resetting notes drops the range line from the list.
    if (cr.valid == 0) {
        // No value: no colour bar with a made-up range, but words saying so.
        c.draw_text(row, panel, fields.size() == cr.lost ? "no valid point:" : "no point with a value:", s, ink);
        c.draw_text(row + line, panel, "nothing to show", s, ink);
        row += 3 * line;
        notes = {"valid: 0"};
    } else {
        // Rows are sampled at their centres with the high end on top: row 0 gets position 1 -
        // 0.5/bar_h, and the last row gets 0.5/bar_h.
        for (int32_t r = 0; r < bar_h; ++r)
            c.fill_rect(bar_top + r, panel, 1, bar_w, colour_of(cr.map, 1.0 - (r + 0.5) / bar_h));
        // Clipped ends: a triangle in the end colour beyond the bar.
        for (const bool high : {true, false}) {
            // Only ends that actually clipped values get a triangle; the counts are non-zero only
            // under a fixed range. Each triangle's narrowest row lies away from the bar, so its
            // tip points out.
            if ((high ? cr.above : cr.below) == 0) continue;
            const Rgb end = colour_of(cr.map, high ? 1.0 : 0.0);
            for (int32_t k = 0; k < line / 2; ++k) {
                const int32_t w = bar_w * (k + 1) / (line / 2);
                const int32_t r = high ? bar_top - line / 2 + k : bar_top + bar_h + line / 2 - 1 - k;
                c.fill_rect(r, panel + (bar_w - w) / 2, 1, w, end);
            }
        }
        double step = 0;
        for (const double t : tick_values(cr.lo, cr.hi, step)) {
            // Position 1 lands on bar_top and position 0 on the bar's last row, bar_top + bar_h -
            // 1.
            const auto r = static_cast<int32_t>(std::lround(bar_top + (1.0 - cr.position(t)) * (bar_h - 1)));
            c.fill_rect(r - s / 2, panel + bar_w, std::max(1, s / 2 + 1), 2 * s, ink);
            c.draw_text(r - font_height * s / 2, panel + bar_w + 5 * s, tick_label(t, step), s, ink);
        }
        row = bar_top + bar_h + line;
    }
    for (const std::string& n : notes) {
        c.draw_text(row, panel, n, s, ink);
        row += line;
    }
    // The lost swatch and line are always drawn, even at zero. The no-value pair below them
    // appears only when such points exist.
    fill_hatched(c, row, panel, font_height * s, font_height * s, s);
    c.draw_text(row, panel + line, lost_text, s, ink);
    row += line;
    if (cr.no_value > 0) {
        c.fill_rect(row, panel, font_height * s, font_height * s, no_value_gray);
        c.draw_text(row, panel + line, no_value_text, s, ink);
        row += line;
    }
    c.draw_text(row, panel, grid_text, s, soft_ink);
    return c;
}

} // namespace vantrel_host
