// An 8-bit RGB picture to draw maps on, with a tiny built-in 5 x 7 bitmap
// font for labels (digits, letters and the signs -+.,:|/()%=[]_<>; the
// tails of g, j, p, q and y reach two rows below the 7); other characters
// are left blank.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel_host {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

struct Canvas {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // height*width*3

    Canvas(int32_t w, int32_t h, Rgb fill);
    void set(int32_t row, int32_t col, Rgb c);
    void fill_rect(int32_t row0, int32_t col0, int32_t rows, int32_t cols, Rgb c);
    // Text with its top-left corner at (row, col), each font pixel drawn as
    // scale x scale pixels. Returns the width drawn.
    int32_t draw_text(int32_t row, int32_t col, const std::string& text, int scale, Rgb c);
};

// Width in pixels of text drawn at a scale.
int32_t text_width(const std::string& text, int scale);
constexpr int font_height = 7;

} // namespace vantrel_host
