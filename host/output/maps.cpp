// Colour maps of a frame's fields over the reference image.
#include "output/maps.hpp"

#include "error.hpp"
#include "fields/strain.hpp"
#include "images/image_io.hpp"
#include "output/colour_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel_host {
namespace {

// Lost points on every map.
constexpr Rgb lost_colour{60, 60, 60};

std::string format_value(double v) {
    char buf[32];
    const double a = std::fabs(v);
    if (a != 0.0 && (a < 1e-3 || a >= 1e5))
        std::snprintf(buf, sizeof buf, "%.2e", v);
    else
        std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

} // namespace

Canvas render_map(const Image& reference, const std::vector<GridPoint>& points,
                  const std::vector<double>& values, const std::vector<uint8_t>& valid,
                  int block, const std::string& title) {
    const int scale = std::min(reference.rows, reference.cols) >= 240 ? 2 : 1;
    const int32_t line = (font_height + 3) * scale;
    const int32_t panel = text_width("-0.0000E-00", scale) + 30 * scale;
    const int32_t height = std::max(reference.rows, 10 * line);
    Canvas canvas(reference.cols + panel, height, Rgb{255, 255, 255});

    // Background: the reference in gray, stretched to its own range.
    auto [lo_it, hi_it] = std::minmax_element(reference.pixels.begin(), reference.pixels.end());
    const double g_lo = *lo_it, g_span = std::max(*hi_it - *lo_it, 1e-12);
    for (int32_t x = 0; x < reference.rows; ++x)
        for (int32_t y = 0; y < reference.cols; ++y) {
            const auto g = static_cast<uint8_t>(std::lround(255.0 * (reference.at(x, y) - g_lo) / g_span));
            canvas.set(x, y, Rgb{g, g, g});
        }

    // Colour range: the 1st to the 99th percentile of the values shown, so
    // a few outliers do not flatten the picture; values beyond take the end
    // colours.
    std::vector<double> shown;
    for (size_t i = 0; i < points.size(); ++i)
        if (valid[i] && std::isfinite(values[i])) shown.push_back(values[i]);
    const int32_t half = block / 2;
    // Lost points: solid dark blocks, apart from every colour of the scale.
    size_t lost = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (valid[i]) continue;
        ++lost;
        canvas.fill_rect(std::max(0, points[i].x - half), std::max(0, points[i].y - half),
                         std::min(block, reference.rows - std::max(0, points[i].x - half)),
                         std::min(block, reference.cols - std::max(0, points[i].y - half)), lost_colour);
    }
    const size_t count = shown.size();
    const Rgb ink{0, 0, 0};
    const int32_t left = reference.cols + 8 * scale;
    canvas.draw_text(4 * scale, left, title, scale, ink);
    if (count == 0) {
        // No value: no colour bar with a made-up range, but words saying so.
        canvas.draw_text(2 * line, left, "NO VALID", scale, ink);
        canvas.draw_text(3 * line, left, "POINT:", scale, ink);
        canvas.draw_text(4 * line, left, "NOTHING", scale, ink);
        canvas.draw_text(5 * line, left, "TO SHOW", scale, ink);
        canvas.draw_text(height - 2 * line, left, "N 0", scale, ink);
        canvas.fill_rect(height - line, left, font_height * scale, font_height * scale, lost_colour);
        canvas.draw_text(height - line, left + (font_height + 3) * scale, "LOST " + std::to_string(lost), scale, ink);
        return canvas;
    }
    std::sort(shown.begin(), shown.end());
    double lo = shown[(count - 1) / 100];
    double hi = shown[count - 1 - (count - 1) / 100];
    if (!(hi > lo)) {
        // One value everywhere: a narrow range around it.
        const double pad = std::max(std::fabs(lo) * 1e-3, 1e-9);
        lo -= pad;
        hi += pad;
    }

    // Blocks around the valid points, blended over the gray so the speckle shows.
    for (size_t i = 0; i < points.size(); ++i) {
        if (!valid[i] || !std::isfinite(values[i])) continue;
        const Rgb c = colour_scale((values[i] - lo) / (hi - lo));
        for (int32_t x = points[i].x - half; x < points[i].x - half + block; ++x)
            for (int32_t y = points[i].y - half; y < points[i].y - half + block; ++y) {
                if (x < 0 || y < 0 || x >= reference.rows || y >= reference.cols) continue;
                uint8_t* p = &canvas.rgb[(static_cast<size_t>(x) * canvas.width + y) * 3];
                p[0] = static_cast<uint8_t>((p[0] * 3 + c.r * 7) / 10);
                p[1] = static_cast<uint8_t>((p[1] * 3 + c.g * 7) / 10);
                p[2] = static_cast<uint8_t>((p[2] * 3 + c.b * 7) / 10);
            }
    }

    // Panel: colour bar with its range, the points shown and the points lost.
    const int32_t bar_top = 2 * line, bar_bottom = height - 3 * line;
    const int32_t bar_w = 12 * scale;
    for (int32_t r = bar_top; r < bar_bottom; ++r)
        canvas.fill_rect(r, left, 1, bar_w, colour_scale(double(bar_bottom - 1 - r) / std::max(1, bar_bottom - bar_top - 1)));
    const int32_t label = left + bar_w + 4 * scale;
    canvas.draw_text(bar_top, label, format_value(hi), scale, ink);
    canvas.draw_text((bar_top + bar_bottom) / 2 - line / 2, label, format_value(0.5 * (lo + hi)), scale, ink);
    canvas.draw_text(bar_bottom - font_height * scale, label, format_value(lo), scale, ink);
    canvas.draw_text(height - 2 * line, left, "N " + std::to_string(count), scale, ink);
    canvas.fill_rect(height - line, left, font_height * scale, font_height * scale, lost_colour);
    canvas.draw_text(height - line, left + (font_height + 3) * scale, "LOST " + std::to_string(lost), scale, ink);
    return canvas;
}

namespace {

constexpr const char* map_fields[] = {"ux", "uy", "umag", "corr", "exx", "eyy", "exy"};

} // namespace

std::vector<std::string> frame_map_paths(const std::string& prefix) {
    std::vector<std::string> paths;
    for (const char* f : map_fields) paths.push_back(prefix + "_" + f + ".png");
    return paths;
}

std::vector<std::string> write_frame_maps(const std::string& prefix, const Image& reference,
                                          const std::vector<GridPoint>& points, const FrameResult& frame,
                                          int block) {
    const size_t n = points.size();
    // In the order of map_fields.
    struct Field {
        const char* title;
        std::vector<double> v;
    };
    std::vector<Field> fields = {{"UX PX", {}}, {"UY PX", {}}, {"|U| PX", {}}, {"CORR", {}},
                                 {"EXX", {}},   {"EYY", {}},   {"EXY", {}}};
    for (Field& f : fields) f.v.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        if (!frame.valid[i]) continue;
        const double* r = &frame.records[7 * i];
        const Strain e = green_lagrange(r[2], r[3], r[4], r[5]);
        fields[0].v[i] = r[0];
        fields[1].v[i] = r[1];
        fields[2].v[i] = std::sqrt(r[0] * r[0] + r[1] * r[1]);
        fields[3].v[i] = r[6];
        fields[4].v[i] = e.exx;
        fields[5].v[i] = e.eyy;
        fields[6].v[i] = e.exy;
    }
    // The seven pictures are independent: draw and write them in parallel,
    // carrying the first error out of the parallel region.
    std::vector<std::string> names = frame_map_paths(prefix);
    std::vector<std::string> errors(fields.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (size_t k = 0; k < fields.size(); ++k) {
        try {
            const Canvas c = render_map(reference, points, fields[k].v, frame.valid, block, fields[k].title);
            write_png_rgb(names[k], c.width, c.height, c.rgb);
        } catch (const std::exception& e) {
            errors[k] = e.what();
        }
    }
    for (const std::string& e : errors)
        if (!e.empty()) throw HostError(e);
    return names;
}

} // namespace vantrel_host
