// A pre-filtered image held whole or made a block of rows at a time.
#include "tracking/smoothed_image.hpp"

#include "filters/gaussian_prefilter.hpp"
#include "tracking/deformed_input.hpp"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace vantrel_host {

// The image's doubles are pre-filtered where they lie, so every row is made at construction;
// rows_made_ starts at the full row count.
SmoothedImage::SmoothedImage(Image image, double sigma, int threads)
    : rows_(image.rows), cols_(image.cols), sigma_(sigma), threads_(std::max(1, threads)), whole_(std::move(image)) {
    prefilter_in_place(whole_, sigma_, threads_);
    rows_made_ = rows_;
}

// A borrowed image is neither filtered nor paged: view() reads it directly, and require() and
// give_back() do nothing for it.
SmoothedImage SmoothedImage::borrowing(const Image& image) {
    SmoothedImage s;
    s.rows_ = image.rows;
    s.cols_ = image.cols;
    s.borrowed_ = &image;
    return s;
}

// When the whole image fits in the budget it becomes one block of all its rows; otherwise blocks
// are smoothed_block_rows high, and as many fit as the budget allows (at least one, capped at the
// int32 range). For example, with 1000 columns a row is 8000 bytes, so 2000 rows (16 MB) under 1
// GiB make one 2000-row block. With a 1 MB budget each 64-row block is 512000 bytes and two fit.
// std::max(1, rows_) keeps the height non-zero for an empty image.
SmoothedImage::SmoothedImage(ImageSamples samples, double sigma, int threads, int64_t budget)
    : rows_(samples.rows()), cols_(samples.cols()), paged_(true), sigma_(sigma), threads_(std::max(1, threads)),
      samples_(std::move(samples)) {
    blocks_.shape(rows_, cols_, "smoothed image");
    const int64_t row_bytes = int64_t{cols_} * static_cast<int64_t>(sizeof(double));
    const bool fits = int64_t{rows_} * row_bytes <= budget;
    const int32_t height = fits ? std::max(1, rows_) : smoothed_block_rows;
    const int64_t capacity = std::max<int64_t>(1, budget / std::max<int64_t>(1, int64_t{height} * row_bytes));
    blocks_.divide(height, static_cast<int32_t>(std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max())));
}

// Unlike the samples constructor, this one never makes a single whole-image block, even when the
// budget would hold it.
SmoothedImage::SmoothedImage(int32_t rows, int32_t cols, RowSource source, double sigma, int threads, int64_t budget)
    : rows_(rows), cols_(cols), paged_(true), sigma_(sigma), threads_(std::max(1, threads)),
      source_(std::move(source)) {
    blocks_.shape(rows_, cols_, "smoothed image");
    const int64_t block_bytes = int64_t{smoothed_block_rows} * cols_ * static_cast<int64_t>(sizeof(double));
    const int64_t capacity = std::max<int64_t>(1, budget / std::max<int64_t>(1, block_bytes));
    blocks_.divide(smoothed_block_rows,
                   static_cast<int32_t>(std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max())));
}

ImageView SmoothedImage::view() const {
    // A paged image's block storage is indexed as the whole image; only required rows hold
    // numbers.
    if (paged_) return {blocks_.data(), rows_, cols_};
    return borrowed_ != nullptr ? ImageView(*borrowed_) : ImageView(whole_);
}

void SmoothedImage::require(int64_t lo, int64_t hi) { require(std::vector<std::pair<int64_t, int64_t>>{{lo, hi}}); }

// Each run is clamped to rows 0 .. rows_ - 1 and turned into a first and last block (inclusive);
// empty runs are dropped. For example, lo = -5 and hi = 70 with 64-row blocks gives rows 0 .. 69,
// so blocks 0 and 1. blocks_ calls make for the blocks it needs made.
void SmoothedImage::require(const std::vector<std::pair<int64_t, int64_t>>& runs) {
    if (!paged_ || rows_ <= 0) return;
    std::vector<std::pair<int32_t, int32_t>> wanted;
    for (const auto& [lo, hi] : runs) {
        const int64_t a = std::max<int64_t>(0, lo), b = std::min<int64_t>(rows_, hi);
        if (a < b) wanted.emplace_back(blocks_.block_of(a), blocks_.block_of(b - 1));
    }
    blocks_.require(wanted, [this](int32_t k) { make(k); });
}

void SmoothedImage::give_back() {
    if (paged_) blocks_.give_back();
}

void SmoothedImage::make(int32_t block) {
    const auto t0 = std::chrono::steady_clock::now();
    // The last block may be short: with 150 rows, block 2 covers rows 128 .. 149.
    const int32_t x0 = block * blocks_.block_rows(), x1 = std::min(rows_, x0 + blocks_.block_rows());
    // Sets the OpenMP thread count the pre-filter runs with.
    omp_set_num_threads(threads_);
    gaussian_prefilter_rows(
        [this](int32_t s, double* out) {
            // The filter asks for source rows by number, which may lie outside the block being
            // made; they come from source_ when it is set, else from the samples.
            if (source_)
                source_(s, out);
            else
                samples_.row(s, out);
        },
        rows_, cols_, sigma_, x0, x1,
                            blocks_.data() + static_cast<size_t>(x0) * static_cast<size_t>(cols_));
    // The count grows each time a block is made, so a block made again after give_back counts
    // again.
    rows_made_ += x1 - x0;
    make_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace vantrel_host
