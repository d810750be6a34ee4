// The deformed input in blocks of rows within a byte budget.
#include "tracking/banded_input.hpp"

#include "error.hpp"
#include <vantrel.h>

#include <omp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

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

BandedInput::~BandedInput() { release(); }

BandedInput::BandedInput(BandedInput&& other) noexcept { *this = std::move(other); }

BandedInput& BandedInput::operator=(BandedInput&& other) noexcept {
    if (this == &other) return *this;
    release();
    image_ = other.image_;
    form_ = other.form_;
    mode_ = other.mode_;
    threads_ = other.threads_;
    rows_ = other.rows_;
    cols_ = other.cols_;
    block_rows_ = other.block_rows_;
    capacity_ = other.capacity_;
    table_ = std::exchange(other.table_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    columns_ = std::move(other.columns_);
    last_use_ = std::move(other.last_use_);
    valid_ = std::move(other.valid_);
    clock_ = other.clock_;
    resident_ = other.resident_;
    made_ = other.made_;
    make_seconds_ = other.make_seconds_;
    return *this;
}

void BandedInput::release() {
    if (table_ != nullptr) munmap(table_, mapped_bytes_);
    table_ = nullptr;
    mapped_bytes_ = 0;
}

void BandedInput::reset(const Image& image, InterpMode mode, int threads, int64_t budget, int32_t reach) {
    image_ = &image;
    mode_ = mode;
    threads_ = std::max(1, threads);
    form_ = deformed_input_form(mode);
    made_ = 0;
    columns_ = ColumnCoefficients{};
    if (form_.image_form != 6) {
        // The engine reads the pixels themselves: nothing to make.
        release();
        rows_ = image.rows;
        cols_ = image.cols;
        block_rows_ = std::max(1, image.rows);
        capacity_ = 1;
        last_use_.assign(1, 1);
        valid_.assign(1, 1);
        resident_ = 1;
        return;
    }
    const int64_t stride = form_.coef_stride;
    const size_t bytes = static_cast<size_t>(image.rows) * static_cast<size_t>(image.cols) *
                         static_cast<size_t>(stride) * sizeof(double);
    // The pages of the last frame's blocks are kept and written over: a
    // sequence does not map fresh pages for every frame.
    if (rows_ != image.rows || cols_ != image.cols || bytes != mapped_bytes_) {
        release();
        if (bytes > 0) {
            // An anonymous mapping takes no file: -1 is its documented descriptor.
            // cppcheck-suppress invalidFunctionArg
            void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED)
                throw MemoryError("deformed input: cannot map " + std::to_string(bytes) + " bytes of address space");
            table_ = static_cast<double*>(p);
            mapped_bytes_ = bytes;
        }
        last_use_.clear();
        resident_ = 0;
    }
    rows_ = image.rows;
    cols_ = image.cols;
    const int64_t row_bytes = static_cast<int64_t>(cols_) * stride * static_cast<int64_t>(sizeof(double));
    const bool library_whole = mode != InterpMode::bicubic_table ||
                               static_cast<int64_t>(rows_) * cols_ * 16 < library_table_limit;
    int32_t height = rows_;
    if (row_bytes > 0 && (static_cast<int64_t>(rows_) * row_bytes > budget || !library_whole)) {
        int64_t h = std::max<int64_t>(reach, budget / (blocks_in_budget * row_bytes));
        // A block of the library's table, with the two rows it needs on
        // each side, stays within its index limit.
        if (mode == InterpMode::bicubic_table)
            h = std::min<int64_t>(h, std::max<int64_t>(1, library_table_limit / (16 * int64_t{cols_}) - 5));
        height = static_cast<int32_t>(std::clamp<int64_t>(h, 1, std::max(1, rows_)));
    }
    height = std::max(1, height);
    const int32_t count = std::max(1, (rows_ + height - 1) / height);
    if (static_cast<int32_t>(last_use_.size()) != count || height != block_rows_) {
        // A new division of the rows: what was resident is given back.
        for (int32_t k = 0; k < static_cast<int32_t>(last_use_.size()); ++k)
            if (last_use_[static_cast<size_t>(k)] > 0) discard_rows(k);
        last_use_.assign(static_cast<size_t>(count), 0);
        resident_ = 0;
    }
    block_rows_ = height;
    // At least the three blocks a call needs, at most all of them.
    const int64_t fit = budget / std::max<int64_t>(1, block_rows_ * row_bytes);
    capacity_ = static_cast<int32_t>(std::min<int64_t>(count, std::max<int64_t>(3, fit)));
    valid_.assign(static_cast<size_t>(count), 0);
    if (count > 1 && mode == InterpMode::bspline_table) {
        omp_set_num_threads(threads_);
        columns_ = ColumnCoefficients(image.pixels.data(), rows_, cols_);
    }
}

const double* BandedInput::data() const {
    return form_.image_form == 6 ? table_ : (image_ != nullptr ? image_->pixels.data() : nullptr);
}

int32_t BandedInput::block_of(int64_t row) const {
    return static_cast<int32_t>(std::clamp<int64_t>(row / block_rows_, 0, blocks() - 1));
}

void BandedInput::discard_rows(int32_t k) {
    // The whole pages of the block's rows; a page it shares with a
    // neighbour stays (its numbers are right for both).
    const int64_t row_bytes = static_cast<int64_t>(cols_) * form_.coef_stride * static_cast<int64_t>(sizeof(double));
    const int64_t x0 = int64_t{k} * block_rows_, x1 = std::min<int64_t>(rows_, (int64_t{k} + 1) * block_rows_);
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t b0 = (x0 * row_bytes + page - 1) / page * page, b1 = x1 * row_bytes / page * page;
    if (b1 > b0) madvise(static_cast<char*>(static_cast<void*>(table_)) + b0, static_cast<size_t>(b1 - b0), MADV_DONTNEED);
}

void BandedInput::make(int32_t k) {
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t x0 = k * block_rows_, x1 = std::min(rows_, x0 + block_rows_);
    double* out = table_ + static_cast<size_t>(x0) * static_cast<size_t>(cols_) * 16;
    omp_set_num_threads(threads_);
    switch (mode_) {
    case InterpMode::bspline_table:
        if (blocks() == 1)
            bspline_coefficient_table(table_, image_->pixels.data(), rows_, cols_);
        else {
            const int32_t lo = bspline_rows_read_first(x0), hi = bspline_rows_read_end(x1, rows_);
            std::vector<double> along_x(static_cast<size_t>(hi - lo) * static_cast<size_t>(cols_));
            columns_.rows(lo, hi, along_x.data());
            bspline_table_rows(out, along_x.data(), lo, rows_, cols_, x0, x1);
        }
        break;
    case InterpMode::bicubic_table:
        if (blocks() == 1) {
            interpolate_frame_cubic(table_, image_->pixels.data(), rows_, cols_);
        } else {
            // The library's table of the block and two rows on each side
            // (its own border rows are zeros), of which the block's rows.
            const int32_t a = std::max(0, x0 - 2), b = std::min(rows_, x1 + 2);
            const size_t row = static_cast<size_t>(cols_) * 16;
            std::vector<double> local(static_cast<size_t>(b - a) * row);
            interpolate_frame_cubic(local.data(), image_->pixels.data() + static_cast<size_t>(a) * cols_, b - a, cols_);
            std::copy(local.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(x0 - a) * row),
                      local.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(x1 - a) * row), out);
        }
        break;
    case InterpMode::bilinear_table:
        bilinear_table_rows(*image_, table_ + static_cast<size_t>(x0) * static_cast<size_t>(cols_) * 4, x0, x1);
        break;
    case InterpMode::bicubic_pixel:
    case InterpMode::bilinear_pixel: break;
    }
    ++made_;
    make_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BandedInput::require(int32_t k) {
    if (form_.image_form != 6 || table_ == nullptr) return;
    const int32_t lo = std::max(0, k - 1), hi = std::min(blocks() - 1, k + 1);
    for (int32_t j = lo; j <= hi; ++j) {
        const auto u = static_cast<size_t>(j);
        if (!valid_[u] && last_use_[u] == 0) {
            // Room first: the least recently used block outside lo .. hi.
            while (resident_ >= capacity_) {
                int32_t victim = -1;
                for (int32_t v = 0; v < blocks(); ++v)
                    if (last_use_[static_cast<size_t>(v)] > 0 && (v < lo || v > hi) &&
                        (victim < 0 || last_use_[static_cast<size_t>(v)] < last_use_[static_cast<size_t>(victim)]))
                        victim = v;
                if (victim < 0) break;
                discard_rows(victim);
                last_use_[static_cast<size_t>(victim)] = 0;
                valid_[static_cast<size_t>(victim)] = 0;
                --resident_;
            }
            ++resident_;
        }
        if (!valid_[u]) {
            make(j);
            valid_[u] = 1;
        }
        last_use_[u] = ++clock_;
    }
}

} // namespace vantrel_host
