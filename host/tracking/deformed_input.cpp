// The deformed image in the engine's input form for each interpolation mode.
#include "tracking/deformed_input.hpp"

#include "filters/bspline_table.hpp"
#include "filters/gaussian_prefilter.hpp"

#include <vantrel.h>

#include <omp.h>

namespace vantrel_host {

// Returns the exact strings that parse_interp_mode compares against, so each mode's name parses
// back to that mode; a value outside the five enumerators falls through to "?".
const char* interp_mode_name(InterpMode mode) {
    switch (mode) {
    case InterpMode::bspline_table: return "bspline-table";
    case InterpMode::bicubic_table: return "bicubic-table";
    case InterpMode::bicubic_pixel: return "bicubic-pixel";
    case InterpMode::bilinear_pixel: return "bilinear-pixel";
    case InterpMode::bilinear_table: return "bilinear-table";
    }
    return "?";
}

std::optional<InterpMode> parse_interp_mode(const std::string& name) {
    // Tries each mode's name in turn; the comparison is exact and case-sensitive, so any other
    // spelling gives nullopt.
    for (InterpMode m : {InterpMode::bspline_table, InterpMode::bicubic_table, InterpMode::bicubic_pixel,
                         InterpMode::bilinear_pixel, InterpMode::bilinear_table})
        if (name == interp_mode_name(m)) return m;
    return std::nullopt;
}

// Cell (x, y) starts at ((x - x0) * cols + y) * 4, so table_rows must hold (x1 - x0) * cols * 4
// doubles. Pixels are read at absolute rows, so one call can fill any band. Example: f00 = 10, f10
// = 14, f01 = 12, f11 = 20 gives c = 10, 4, 2, 4, the coefficients of c0 + c1·a + c2·b + c3·a·b.
void bilinear_table_rows(const ImageView& im, double* table_rows, int32_t x0, int32_t x1) {
    const int32_t rows = im.rows, cols = im.cols;
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = 0; y < cols; ++y) {
            double* c = table_rows + (static_cast<size_t>(x - x0) * cols + y) * 4;
            const double f00 = im.at(x, y);
            c[0] = f00;
            // The last row or column has no neighbour to take a difference with, so only c0 is
            // meaningful there.
            if (x + 1 >= rows || y + 1 >= cols) {
                c[1] = c[2] = c[3] = 0.0;
                continue;
            }
            const double f10 = im.at(x + 1, y), f01 = im.at(x, y + 1), f11 = im.at(x + 1, y + 1);
            c[1] = f10 - f00;
            c[2] = f01 - f00;
            // The parentheses fix the order of the additions, and floating-point rounding depends
            // on that order.
            c[3] = ((f00 + f11) - f10) - f01;
        }
}

Image prefiltered(const Image& image, double sigma, int num_threads) {
    // The negated test also sends NaN and negative sigma down the unfiltered path, which returns a
    // copy of the input.
    if (!(sigma > 0.0)) return image;
    // The pixels are only read by the filter, never copied first.
    Image out;
    out.rows = image.rows;
    out.cols = image.cols;
    out.bit_depth = image.bit_depth;
    // The count is set just before the filter call, so that call runs with num_threads; unlike
    // prepare_deformed_input, it is not clamped here.
    omp_set_num_threads(num_threads);
    out.pixels = gaussian_prefilter(image.pixels.data(), image.rows, image.cols, sigma);
    return out;
}

void prefilter_in_place(Image& image, double sigma, int num_threads) {
    if (!(sigma > 0.0)) return;
    omp_set_num_threads(num_threads);
    gaussian_prefilter_in_place(image.pixels.data(), image.rows, image.cols, sigma);
}

// Both table modes get stride 16 and the bicubic kind, so the B-spline table is described exactly
// like the bicubic one. The pixel modes keep the defaults of stride 1 and image_form 0. For
// example, bilinear_pixel gives stride 1, kind 2, form 0.
DeformedInput deformed_input_form(InterpMode mode) {
    DeformedInput in;
    switch (mode) {
    case InterpMode::bspline_table:
    case InterpMode::bicubic_table:
        in.coef_stride = 16;
        in.interp_kind = 1;
        in.image_form = 6;
        break;
    case InterpMode::bicubic_pixel: in.interp_kind = 1; break;
    case InterpMode::bilinear_pixel: in.interp_kind = 2; break;
    case InterpMode::bilinear_table:
        in.coef_stride = 4;
        in.interp_kind = 2;
        in.image_form = 6;
        break;
    }
    return in;
}

// The data length is pixels × coef_stride, matching the form from deformed_input_form. A 100 × 200
// image in bicubic_table gives 320000 doubles.
DeformedInput prepare_deformed_input(const Image& image, InterpMode mode, int num_threads) {
    DeformedInput in = deformed_input_form(mode);
    switch (mode) {
    case InterpMode::bspline_table:
        in.data.resize(image.pixels.size() * 16);
        // A count below 1 is raised to 1 before the table builder runs.
        omp_set_num_threads(num_threads < 1 ? 1 : num_threads);
        bspline_coefficient_table(in.data.data(), image.pixels.data(), image.rows, image.cols);
        break;
    case InterpMode::bicubic_table:
        in.data.resize(image.pixels.size() * 16);
        omp_set_num_threads(num_threads < 1 ? 1 : num_threads);
        interpolate_frame_cubic(in.data.data(), image.pixels.data(), image.rows, image.cols);
        break;
    case InterpMode::bicubic_pixel:
    // The pixel modes take the pixels unchanged, one double per pixel.
    case InterpMode::bilinear_pixel: in.data = image.pixels; break;
    case InterpMode::bilinear_table:
        in.data.resize(image.pixels.size() * 4);
        // The whole image is built in one serial call, rows 0 through rows - 1.
        bilinear_table_rows(image, in.data.data(), 0, image.rows);
        break;
    }
    return in;
}

} // namespace vantrel_host
