// The bias curves of an accuracy series drawn as a PNG.
#include "synthetic/accuracy_plot.hpp"

#include "images/image_io.hpp"
#include "output/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel_host {
namespace {

// Pixel layout of one panel: a 380 x 240 plot area, a left margin for the three value labels, a
// top margin for the title, a bottom margin for the shift labels, and a gap between the two
// columns.
constexpr int32_t panel_w = 380, panel_h = 240, margin_l = 70, margin_t = 30, margin_b = 30, gap = 20;

// Eight colours: the ninth curve of a panel starts over at the first, since the index is taken
// modulo the palette size.
const Rgb palette[] = {{31, 119, 180}, {255, 127, 14}, {44, 160, 44}, {214, 39, 40},
                       {148, 103, 189}, {140, 86, 75}, {227, 119, 194}, {127, 127, 127}};

// Stamps a thick x thick square at evenly spaced rounded points, with at least one step per pixel
// of the longer extent so the line has no holes. For example, (0,0) to (3,10) gives steps = 11 and
// 12 stamps less than a pixel apart. The thick/2 offset centres the square: for thick 3 it covers
// -1..+1 around the point.
void line(Canvas& c, double r0, double c0, double r1, double c1, Rgb colour, int thick) {
    const int steps = static_cast<int>(std::max(std::fabs(r1 - r0), std::fabs(c1 - c0))) + 1;
    for (int k = 0; k <= steps; ++k) {
        const double f = static_cast<double>(k) / steps;
        const int32_t r = static_cast<int32_t>(std::lround(r0 + f * (r1 - r0)));
        const int32_t col = static_cast<int32_t>(std::lround(c0 + f * (c1 - c0)));
        c.fill_rect(r - thick / 2, col - thick / 2, thick, thick, colour);
    }
}

// The sign is always printed, with three decimals: 0.0123 gives "+0.012" and 0 gives "+0.000".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.3f", v);
    return buf;
}

} // namespace

// The canvas holds two panel columns (axis 0 on the left, axis 1 on the right) with a gap, one row
// of cells per noise level, and the legend strip below them.
void write_accuracy_plot(const std::string& path, const AccuracySeries& s, const AccuracyChoice* highlight) {
    const size_t levels = s.noise_levels.size();
    size_t per_level = 0;
    // Curves with noise_index 0 are counted as the number of choices. Each gets a 14 px legend
    // row, and 20 px more are added.
    for (const AccuracyCurve& k : s.curves) per_level += k.noise_index == 0 ? 1 : 0;
    const int32_t cell_w = margin_l + panel_w + gap, cell_h = margin_t + panel_h + margin_b;
    const int32_t legend_h = 14 * static_cast<int32_t>(per_level) + 20;
    Canvas c(2 * cell_w + gap, static_cast<int32_t>(levels) * cell_h + legend_h, Rgb{255, 255, 255});
    const Rgb black{0, 0, 0}, grey{200, 200, 200};

    for (size_t ni = 0; ni < levels; ++ni)
        for (int axis = 0; axis < 2; ++axis) {
            // A symmetric range around zero that holds every curve of the panel.
            double range = 1e-3;
            // Starting at 1e-3 keeps the scale finite when every curve of the panel is flat at
            // zero.
            for (const AccuracyCurve& k : s.curves)
                if (k.noise_index == ni) range = std::max(range, k.max_abs_bias(axis));
            // 10 % headroom keeps the extreme points inside the frame. For example, a largest bias
            // of 0.05 gives a range of 0.055, so 0.05 is drawn about 11 px below the top.
            range *= 1.1;
            const int32_t top = static_cast<int32_t>(ni) * cell_h + margin_t;
            const int32_t left = axis * cell_w + margin_l;
            // Maps +range to the panel's top, 0 to its middle and -range to its bottom.
            auto row_of = [&](double v) { return top + panel_h / 2.0 - v / range * (panel_h / 2.0); };
            // Shifts run from 0 to 1 px, so 1.0 lands on the right edge.
            auto col_of = [&](double shift) { return left + shift * panel_w; };
            char title[96];
            std::snprintf(title, sizeof title, "NOISE %g - SHIFT ALONG %s: MEAN ERROR (PX)", s.noise_levels[ni],
                          shift_axis_name(axis));
            c.draw_text(top - 20, left, title, 1, black);
            // Vertical grid lines at quarter-pixel shifts, each labelled below the panel.
            for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                line(c, top, col_of(f), top + panel_h, col_of(f), grey, 1);
                char lab[16];
                std::snprintf(lab, sizeof lab, "%.2f", f);
                c.draw_text(top + panel_h + 6, static_cast<int32_t>(col_of(f)) - 10, lab, 1, black);
            }
            line(c, row_of(0), left, row_of(0), left + panel_w, grey, 1);
            c.draw_text(top, left - 62, number(range), 1, black);
            c.draw_text(static_cast<int32_t>(row_of(0)) - 3, left - 62, number(0), 1, black);
            c.draw_text(top + panel_h - 7, left - 62, number(-range), 1, black);
            // Frame.
            line(c, top, left, top, left + panel_w, black, 1);
            line(c, top + panel_h, left, top + panel_h, left + panel_w, black, 1);
            line(c, top, left, top + panel_h, left, black, 1);
            line(c, top, left + panel_w, top + panel_h, left + panel_w, black, 1);
            // The colour index restarts in every panel. Because run_accuracy_series stores each
            // level's curves in choice order, a choice keeps the same colour in every panel and in
            // the legend.
            size_t ci = 0;
            for (const AccuracyCurve& k : s.curves) {
                if (k.noise_index != ni) continue;
                const Rgb colour = palette[ci++ % std::size(palette)];
                // A curve is highlighted only when its mode and pre-filter sigma equal the
                // highlight's exactly.
                const bool bold = highlight && highlight->mode == k.choice.mode &&
                                  highlight->prefilter == k.choice.prefilter;
                const auto& pts = k.along[axis];
                // Writing p + 1 < size keeps an empty curve from wrapping the unsigned index.
                for (size_t p = 0; p + 1 < pts.size(); ++p)
                    line(c, row_of(pts[p].mean), col_of(pts[p].shift), row_of(pts[p + 1].mean),
                         col_of(pts[p + 1].shift), colour, bold ? 3 : 1);
                // A 5 x 5 marker centred on each measured shift.
                for (const ShiftError& e : pts)
                    c.fill_rect(static_cast<int32_t>(row_of(e.mean)) - 2, static_cast<int32_t>(col_of(e.shift)) - 2,
                                5, 5, colour);
            }
        }
    // Legend.
    int32_t row = static_cast<int32_t>(levels) * cell_h + 6;
    size_t ci = 0;
    // Only the first noise level's curves are listed, one per choice, in the same colour order as
    // the panels.
    for (const AccuracyCurve& k : s.curves) {
        if (k.noise_index != 0) continue;
        const Rgb colour = palette[ci++ % std::size(palette)];
        c.fill_rect(row, margin_l, 7, 20, colour);
        std::string label = choice_label(k.choice);
        if (highlight && highlight->mode == k.choice.mode && highlight->prefilter == k.choice.prefilter)
            label += " (DEFAULT)";
        c.draw_text(row, margin_l + 28, label, 1, black);
        row += 14;
    }
    write_png_rgb(path, c.width, c.height, c.rgb);
}

} // namespace vantrel_host
