// A grayscale image as the libraries take it: rows x cols doubles, row-major,
// pixel (x, y) at x*cols + y, x the row (slow) index, y the column.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel_host {

struct Image {
    int32_t rows = 0;
    int32_t cols = 0;
    int bit_depth = 8;           // of the file it came from: 8 or 16
    std::vector<double> pixels;  // rows*cols values, the file's own scale

    double at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(x) * cols + y]; }
    double& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(x) * cols + y]; }
};

// An image's pixels read in place, indexed as the whole image (rows that a
// banded holder has not made are not to be read).
struct ImageView {
    const double* pixels = nullptr;
    int32_t rows = 0;
    int32_t cols = 0;

    ImageView() = default;
    ImageView(const double* p, int32_t r, int32_t c) : pixels(p), rows(r), cols(c) {}
    // cppcheck-suppress noExplicitConstructor ; a whole image is read the same way
    ImageView(const Image& image) : pixels(image.pixels.data()), rows(image.rows), cols(image.cols) {}  // NOLINT(google-explicit-constructor)
    double at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(x) * cols + y]; }
};

// Size and depth of an image file, read from its header only.
struct ImageInfo {
    int32_t rows = 0;
    int32_t cols = 0;
    int bit_depth = 8;
    bool gray = true;           // one sample a pixel (colour becomes luma, kept as doubles)
    bool whole_decode = false;  // the decoder holds the whole decoded file while it reads (PNG)
};

} // namespace vantrel_host
