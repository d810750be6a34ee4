// An image as its file's samples, made into doubles a row at a time.
#include "images/image_samples.hpp"

#include <algorithm>
#include <utility>

namespace vantrel_host {

// The pixels are copied from image as doubles, with its size and depth.
ImageSamples::ImageSamples(const Image& image)
    : rows_(image.rows), cols_(image.cols), bit_depth_(image.bit_depth), values_(image.pixels) {}

// Gray 8-bit samples are kept as bytes, gray 16-bit as uint16, and colour as doubles. All three
// stores are cleared, so a reused object holds only the new image. start must come before reserve
// and push.
void ImageSamples::start(int32_t rows, int32_t cols, int bit_depth, bool gray) {
    rows_ = rows;
    cols_ = cols;
    bit_depth_ = bit_depth;
    kind_ = !gray ? Kind::values : (bit_depth == 16 ? Kind::wide : Kind::narrow);
    narrow_.clear();
    wide_.clear();
    values_.clear();
}

void ImageSamples::reserve(size_t n) {
    switch (kind_) {
    case Kind::narrow: narrow_.reserve(n); break;
    case Kind::wide: wide_.reserve(n); break;
    case Kind::values: values_.reserve(n); break;
    }
}

void ImageSamples::push(double v) {
    switch (kind_) {
    // The casts truncate. The decoders here push whole numbers for gray, so nothing is lost.
    case Kind::narrow: narrow_.push_back(static_cast<uint8_t>(v)); break;
    case Kind::wide: wide_.push_back(static_cast<uint16_t>(v)); break;
    case Kind::values: values_.push_back(v); break;
    }
}

// Row x is copied as cols_ doubles into out. x must be below rows_.
void ImageSamples::row(int32_t x, double* out) const {
    const size_t at = static_cast<size_t>(x) * static_cast<size_t>(cols_);
    switch (kind_) {
    case Kind::narrow: std::copy(narrow_.begin() + static_cast<std::ptrdiff_t>(at),
                                 narrow_.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(cols_)), out);
        break;
    case Kind::wide: std::copy(wide_.begin() + static_cast<std::ptrdiff_t>(at),
                               wide_.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(cols_)), out);
        break;
    case Kind::values: std::copy(values_.begin() + static_cast<std::ptrdiff_t>(at),
                                 values_.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(cols_)), out);
        break;
    }
}

// Doubles are moved out without copying. Compact samples are widened row by row, and the compact
// stores are then emptied to free their memory. An 8-bit 1000 x 1000 image goes from 1 MB to 8 MB.
Image ImageSamples::to_image() && {
    Image image;
    image.rows = rows_;
    image.cols = cols_;
    image.bit_depth = bit_depth_;
    if (kind_ == Kind::values) {
        image.pixels = std::move(values_);
        return image;
    }
    image.pixels.resize(static_cast<size_t>(rows_) * static_cast<size_t>(cols_));
    for (int32_t x = 0; x < rows_; ++x) row(x, image.pixels.data() + static_cast<size_t>(x) * static_cast<size_t>(cols_));
    narrow_ = {};
    wide_ = {};
    return image;
}

} // namespace vantrel_host
