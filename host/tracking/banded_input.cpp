// The deformed input in blocks of rows within a byte budget.
#include "tracking/banded_input.hpp"

#include <vantrel.h>

#include <omp.h>
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vantrel_host {
namespace {

// Blocks resident at once when the budget is spread over them: more blocks
// make a wave that touches a few places cheaper, fewer make each taller.
constexpr int64_t blocks_in_budget = 6;
// The library's bicubic table is made through indices below 2^31.
constexpr int64_t library_table_limit = int64_t{1} << 31;
// Rows a refinement may stray beyond the subset and the search.
constexpr int32_t stray_rows = 40;

} // namespace

int32_t input_reach(int subset_size, int search_radius) {
    // The subset's half-width, the search, the cell and its neighbours (3).
    return subset_size / 2 + search_radius + stray_rows + 3;
}

void BandedInput::reset(SmoothedImage& image, InterpMode mode, int threads, int64_t budget, int32_t reach) {
    if (!start(image, mode, threads)) return;
    divide(budget, reach, false);
    if (blocks_.blocks() > 1 && mode == InterpMode::bspline_table) {
        omp_set_num_threads(threads_);
        columns_ = ColumnCoefficients(image.view().pixels, image.rows(), image.cols(),
                                      [&image](int32_t lo, int32_t hi) { image.require(lo, hi); });
    }
}

void BandedInput::reset(SmoothedImage& image, int threads, int64_t budget, int32_t reach,
                        std::vector<double> checkpoints) {
    start(image, InterpMode::bspline_table, threads);
    divide(budget, reach, true);
    columns_ = ColumnCoefficients(image.view().pixels, image.rows(), image.cols(), std::move(checkpoints));
}

std::vector<double> BandedInput::checkpoints() const {
    if (image_ == nullptr || mode_ != InterpMode::bspline_table) return {};
    if (blocks_.blocks() > 1) return columns_.checkpoint_values();
    SmoothedImage& image = *image_;
    omp_set_num_threads(threads_);
    return ColumnCoefficients(image.view().pixels, image.rows(), image.cols(),
                              [&image](int32_t lo, int32_t hi) { image.require(lo, hi); })
        .checkpoint_values();
}

bool BandedInput::start(SmoothedImage& image, InterpMode mode, int threads) {
    image_ = &image;
    mode_ = mode;
    threads_ = std::max(1, threads);
    form_ = deformed_input_form(mode);
    made_ = 0;
    columns_ = ColumnCoefficients{};
    if (form_.image_form != 6) {
        // The engine reads the pixels themselves: nothing to make.
        blocks_.release();
        image.require_all();
        return false;
    }
    // The pages of the last frame's blocks are kept and written over: a
    // sequence does not map fresh pages for every frame.
    blocks_.shape(image.rows(), int64_t{image.cols()} * form_.coef_stride, "deformed input");
    return true;
}

void BandedInput::divide(int64_t budget, int32_t reach, bool in_blocks) {
    const int64_t stride = form_.coef_stride;
    const int32_t rows = image_->rows(), cols = image_->cols();
    const int64_t row_bytes = static_cast<int64_t>(cols) * stride * static_cast<int64_t>(sizeof(double));
    const bool library_whole = mode_ != InterpMode::bicubic_table ||
                               static_cast<int64_t>(rows) * cols * 16 < library_table_limit;
    int32_t height = rows;
    if (row_bytes > 0 && (static_cast<int64_t>(rows) * row_bytes > budget || !library_whole || in_blocks)) {
        int64_t h = std::max<int64_t>(reach, budget / (blocks_in_budget * row_bytes));
        // A block of the library's table, with the two rows it needs on
        // each side, stays within its index limit.
        if (mode_ == InterpMode::bicubic_table)
            h = std::min<int64_t>(h, std::max<int64_t>(1, library_table_limit / (16 * int64_t{cols}) - 5));
        // Blocks when asked for, each at least reach rows and at most an
        // eighth of the image: a band's points then read little beyond it.
        if (in_blocks) h = std::min<int64_t>(h, std::max<int64_t>(reach, rows / 8));
        height = static_cast<int32_t>(std::clamp<int64_t>(h, 1, std::max(1, rows)));
    }
    height = std::max(1, height);
    // At least the three blocks a call needs, at most all of them.
    const int64_t block_bytes = static_cast<int64_t>(height) * row_bytes;
    const int64_t fit = budget / std::max<int64_t>(1, block_bytes);
    blocks_.divide(height, static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(3, fit))));
}

const double* BandedInput::data() const {
    return form_.image_form == 6 ? blocks_.data() : (image_ != nullptr ? image_->view().pixels : nullptr);
}

void BandedInput::make(int32_t k) {
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t rows = blocks_.rows(), cols = image_->cols();
    const double* const pixels = image_->view().pixels;
    double* const table = blocks_.data();
    const int32_t x0 = k * blocks_.block_rows(), x1 = std::min(rows, x0 + blocks_.block_rows());
    double* out = table + static_cast<size_t>(x0) * static_cast<size_t>(cols) * 16;
    omp_set_num_threads(threads_);
    switch (mode_) {
    case InterpMode::bspline_table:
        if (blocks_.blocks() == 1) {
            image_->require_all();
            bspline_coefficient_table(table, pixels, rows, cols);
        } else {
            const int32_t lo = bspline_rows_read_first(x0), hi = bspline_rows_read_end(x1, rows);
            std::vector<double> along_x(static_cast<size_t>(hi - lo) * static_cast<size_t>(cols));
            const auto [first, end] = columns_.rows_read(lo, hi);
            image_->require(first, end);
            columns_.rows(lo, hi, along_x.data());
            bspline_table_rows(out, along_x.data(), lo, rows, cols, x0, x1);
        }
        break;
    case InterpMode::bicubic_table:
        if (blocks_.blocks() == 1) {
            image_->require_all();
            interpolate_frame_cubic(table, pixels, rows, cols);
        } else {
            // The library's table of the block and two rows on each side
            // (its own border rows are zeros), of which the block's rows.
            const int32_t a = std::max(0, x0 - 2), b = std::min(rows, x1 + 2);
            const size_t row = static_cast<size_t>(cols) * 16;
            std::vector<double> local(static_cast<size_t>(b - a) * row);
            image_->require(a, b);
            interpolate_frame_cubic(local.data(), pixels + static_cast<size_t>(a) * cols, b - a, cols);
            std::copy(local.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(x0 - a) * row),
                      local.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(x1 - a) * row), out);
        }
        break;
    case InterpMode::bilinear_table:
        image_->require(x0, int64_t{x1} + 1);
        bilinear_table_rows(image_->view(), table + static_cast<size_t>(x0) * static_cast<size_t>(cols) * 4, x0, x1);
        break;
    case InterpMode::bicubic_pixel:
    case InterpMode::bilinear_pixel: break;
    }
    ++made_;
    make_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BandedInput::release() {
    blocks_.release();
    columns_ = ColumnCoefficients{};
    form_ = DeformedInput{};
    image_ = nullptr;
}

void BandedInput::require(int32_t k) {
    if (form_.image_form != 6) return;
    blocks_.require(k - 1, k + 1, [this](int32_t j) { make(j); });
}

} // namespace vantrel_host
