// The deformed image in the form the engine reads: raw pixels or a table of
// per-cell numbers, with the three settings that describe it. Every way of
// preparing a deformed image goes through prepare_deformed_input.
#pragma once
#include "images/image.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel_host {

enum class InterpMode { bspline_table, bicubic_table, bicubic_pixel, bilinear_pixel, bilinear_table };

const char* interp_mode_name(InterpMode mode);
std::optional<InterpMode> parse_interp_mode(const std::string& name);

struct DeformedInput {
    std::vector<double> data;  // rows*cols pixels of coef_stride doubles
    int32_t coef_stride = 1;
    int32_t interp_kind = 1;   // 2 bilinear, 1 bicubic
    int32_t image_form = 0;    // 6 per-cell numbers, 0 raw pixels
};

// Builds the deformed input for a mode. The B-spline table (interpolating
// cubic B-spline cells, read through the engine's bicubic table mode) comes
// from bspline_coefficient_table, the bicubic table from
// interpolate_frame_cubic, both with num_threads OpenMP threads; the bilinear
// table holds per cell c0 = f00, c1 = f10 - f00, c2 = f01 - f00,
// c3 = ((f00 + f11) - f10) - f01 (cells on the last row or column, which the
// engine never interpolates in, keep c0 and zeros).
DeformedInput prepare_deformed_input(const Image& image, InterpMode mode, int num_threads);

// Rows x0 .. x1 - 1 of the bilinear table into table_rows (four doubles a
// pixel, row x0 first).
void bilinear_table_rows(const ImageView& image, double* table_rows, int32_t x0, int32_t x1);

// The image smoothed with a Gaussian of the given sigma on num_threads
// OpenMP threads (a copy when sigma is 0): what the engine's images are made of.
Image prefiltered(const Image& image, double sigma, int num_threads);

// The same written over the image (no second image in memory).
void prefilter_in_place(Image& image, double sigma, int num_threads);

// The three settings of a mode's deformed input, without the data.
DeformedInput deformed_input_form(InterpMode mode);

// Border kept free of reads on every side so that every mode samples only
// valid numbers (the bicubic table is zero within two pixels of the edges).
// A search window must lie within margin .. rows-1-margin.
constexpr int32_t deformed_margin = 2;

} // namespace vantrel_host
