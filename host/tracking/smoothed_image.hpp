// An image as the engine reads it, pre-filtered, indexed as the whole
// image: held whole (its doubles smoothed where they lie), or kept as its
// file's samples and smoothed a block of rows at a time where readers ask
// for rows, within a byte budget. Every row made has the bits the whole
// smoothed image has there (the pre-filter reads only the rows within its
// radius), so readers get the same numbers either way.
#pragma once
#include "images/image.hpp"
#include "images/image_samples.hpp"
#include "tracking/row_blocks.hpp"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vantrel_host {

class SmoothedImage {
public:
    SmoothedImage() = default;
    // The image smoothed with sigma where it lies, held whole.
    SmoothedImage(Image image, double sigma, int threads);
    // An image read as it is (no pre-filter) where it lies: it must
    // outlive this.
    static SmoothedImage borrowing(const Image& image);
    // The samples, smoothed where rows are asked for: at most `budget` bytes
    // of rows resident besides those one require asks for (all of them,
    // made at once, when the budget holds the image).
    SmoothedImage(ImageSamples samples, double sigma, int threads, int64_t budget);
    // Rows x cols read through `source` (row, cols doubles out) where rows
    // are asked for, always a block of rows at a time: a reader that asks
    // for a band makes only the rows within the pre-filter's reach of it.
    using RowSource = std::function<void(int32_t, double*)>;
    SmoothedImage(int32_t rows, int32_t cols, RowSource source, double sigma, int threads, int64_t budget);

    int32_t rows() const { return rows_; }
    int32_t cols() const { return cols_; }
    bool whole() const { return !paged_; }
    // The pixels; only rows asked for by the last require hold numbers for certain.
    ImageView view() const;
    // Rows lo .. hi - 1 (clamped to the image) hold their numbers until the
    // next require.
    void require(int64_t lo, int64_t hi);
    // The same for several runs of rows (first, end of each) at once.
    void require(const std::vector<std::pair<int64_t, int64_t>>& runs);
    // Every row, from now on (the samples are kept).
    void require_all() { require(0, rows_); }

    // Gives back the rows made (they are made again where asked for);
    // nothing for an image held whole.
    void give_back();

    // Rows made since construction, and the seconds it took.
    int64_t rows_made() const { return rows_made_; }
    double make_seconds() const { return make_seconds_; }

private:
    void make(int32_t block);

    int32_t rows_ = 0, cols_ = 0;
    bool paged_ = false;
    double sigma_ = 0;
    int threads_ = 1;
    Image whole_;
    const Image* borrowed_ = nullptr;
    ImageSamples samples_;
    RowSource source_;                 // when set, the rows come from it rather than samples_
    RowBlocks blocks_;
    int64_t rows_made_ = 0;
    double make_seconds_ = 0;
};

// Rows of a block of a banded smoothed image.
constexpr int32_t smoothed_block_rows = 64;

} // namespace vantrel_host
