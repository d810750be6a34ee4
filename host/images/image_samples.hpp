// An image kept as its file's samples: one byte a pixel for 8-bit gray, two
// for 16-bit gray, a double for what is not an integer (colour made luma).
// A tenth or a quarter of the doubles the libraries read, made into them a
// row at a time, with the same values.
#pragma once
#include "images/image.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel_host {

class ImageSamples {
public:
    ImageSamples() = default;
    // An image's doubles kept as they are (no bytes to save).
    explicit ImageSamples(const Image& image);
    // An empty image of this size; gray: every value is an integer sample
    // of bit_depth bits (else the values are kept as doubles).
    void start(int32_t rows, int32_t cols, int bit_depth, bool gray);
    // The next value, row after row (pixels pushed so far grow with them).
    void push(double v);
    // Room for n pixels in all.
    void reserve(size_t n);

    int32_t rows() const { return rows_; }
    int32_t cols() const { return cols_; }
    int bit_depth() const { return bit_depth_; }
    size_t bytes() const { return narrow_.size() + 2 * wide_.size() + 8 * values_.size(); }
    // Row x as doubles into out (cols values).
    void row(int32_t x, double* out) const;
    // The doubles of every pixel: the image the libraries read (the
    // samples are given up for it).
    Image to_image() &&;

private:
    int32_t rows_ = 0, cols_ = 0;
    int bit_depth_ = 8;
    std::vector<uint8_t> narrow_;
    std::vector<uint16_t> wide_;
    std::vector<double> values_;
    enum class Kind { narrow, wide, values } kind_ = Kind::values;
};

} // namespace vantrel_host
