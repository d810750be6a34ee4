// Blocks of rows in one sparse mapping, least recently used given back.
#include "tracking/row_blocks.hpp"

#include "error.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace vantrel_host {

RowBlocks::~RowBlocks() { release(); }

RowBlocks::RowBlocks(RowBlocks&& other) noexcept { *this = std::move(other); }

RowBlocks& RowBlocks::operator=(RowBlocks&& other) noexcept {
    // Self-assignment must return before release(), which would otherwise unmap the mapping about
    // to be taken over.
    if (this == &other) return *this;
    release();
    // exchange leaves the source with no mapping and zero bytes, so its release() cannot unmap
    // what this object now owns.
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    rows_ = other.rows_;
    row_doubles_ = other.row_doubles_;
    block_rows_ = other.block_rows_;
    capacity_ = other.capacity_;
    last_use_ = std::move(other.last_use_);
    valid_ = std::move(other.valid_);
    clock_ = other.clock_;
    resident_ = other.resident_;
    return *this;
}

void RowBlocks::release() {
    if (data_ != nullptr) munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
    last_use_.clear();
    valid_.clear();
    resident_ = 0;
}

void RowBlocks::shape(int32_t rows, int64_t row_doubles, const std::string& who) {
    const size_t bytes = static_cast<size_t>(std::max(0, rows)) * static_cast<size_t>(std::max<int64_t>(0, row_doubles)) *
                         sizeof(double);
    // The same shape keeps the mapping and the rows it already holds; any other shape drops it
    // first.
    if (data_ != nullptr && bytes == bytes_ && rows == rows_ && row_doubles == row_doubles_) return;
    release();
    rows_ = rows;
    row_doubles_ = row_doubles;
    if (bytes == 0) return;
    // An anonymous mapping takes no file: -1 is its documented descriptor.
    // cppcheck-suppress invalidFunctionArg
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw MemoryError(who + ": cannot map " + std::to_string(bytes) + " bytes of address space");
    // MAP_NORESERVE only reserves address space; pages take memory when first written, and
    // discard() gives them back.
    data_ = static_cast<double*>(p);
    bytes_ = bytes;
}

void RowBlocks::divide(int32_t height, int32_t capacity) {
    // E.g. 1000 rows with height 300 give four blocks, the last of 100 rows.
    height = std::clamp(height, 1, std::max(1, rows_));
    const int32_t count = std::max(1, (rows_ + height - 1) / height);
    // A new layout gives back every resident block's pages; an unchanged one keeps them resident.
    if (count != blocks() || height != block_rows_) {
        for (int32_t k = 0; k < blocks(); ++k)
            if (last_use_[static_cast<size_t>(k)] > 0) discard(k);
        last_use_.assign(static_cast<size_t>(count), 0);
        resident_ = 0;
    }
    block_rows_ = height;
    capacity_ = std::clamp(capacity, 1, count);
    // Every block is marked stale either way, so each is made again on its next require().
    valid_.assign(static_cast<size_t>(count), 0);
}

void RowBlocks::invalidate() { std::fill(valid_.begin(), valid_.end(), 0); }

void RowBlocks::give_back() {
    for (int32_t k = 0; k < blocks(); ++k)
        if (last_use_[static_cast<size_t>(k)] > 0) discard(k);
    std::fill(last_use_.begin(), last_use_.end(), 0);
    invalidate();
    resident_ = 0;
}

int32_t RowBlocks::block_of(int64_t row) const {
    // Rows past either end fall into the first or last block; with 300-row blocks, rows 950 and
    // 1200 both give block 3.
    return static_cast<int32_t>(std::clamp<int64_t>(row / block_rows_, 0, std::max(0, blocks() - 1)));
}

void RowBlocks::discard(int32_t k) {
    // The whole pages of the block's rows; a page it shares with a
    // neighbour stays (its numbers are right for both).
    const int64_t row_bytes = row_doubles_ * static_cast<int64_t>(sizeof(double));
    const int64_t x0 = int64_t{k} * block_rows_, x1 = std::min<int64_t>(rows_, (int64_t{k} + 1) * block_rows_);
    const int64_t page = sysconf(_SC_PAGESIZE);
    // Start rounded up, end rounded down to the page; e.g. 8000-byte rows and 4096-byte pages:
    // rows 0 to 2 free bytes 0 to 20480, keeping the page that spans into row 3.
    const int64_t b0 = (x0 * row_bytes + page - 1) / page * page, b1 = x1 * row_bytes / page * page;
    // The pages of a private anonymous mapping read as zeros after MADV_DONTNEED, so the block
    // must be made again before use.
    if (b1 > b0) madvise(static_cast<char*>(static_cast<void*>(data_)) + b0, static_cast<size_t>(b1 - b0), MADV_DONTNEED);
}

void RowBlocks::require(int32_t lo, int32_t hi, const std::function<void(int32_t)>& make) {
    require(std::vector<std::pair<int32_t, int32_t>>{{lo, hi}}, make);
}

void RowBlocks::require(const std::vector<std::pair<int32_t, int32_t>>& runs, const std::function<void(int32_t)>& make) {
    if (data_ == nullptr || blocks() == 0) return;
    // The blocks asked for; the others may be given back.
    std::vector<uint8_t> wanted(static_cast<size_t>(blocks()), 0);
    for (const auto& [first, last] : runs)
        for (int32_t j = std::max(0, first); j <= std::min(blocks() - 1, last); ++j) wanted[static_cast<size_t>(j)] = 1;
    for (int32_t j = 0; j < blocks(); ++j) {
        const auto u = static_cast<size_t>(j);
        if (!wanted[u]) continue;
        // Only a block holding no pages takes a resident slot; a stale but resident one is
        // refilled in place.
        if (!valid_[u] && last_use_[u] == 0) {
            // Room first: the least recently used block not asked for.
            while (resident_ >= capacity_) {
                int32_t victim = -1;
                for (int32_t v = 0; v < blocks(); ++v)
                    if (last_use_[static_cast<size_t>(v)] > 0 && !wanted[static_cast<size_t>(v)] &&
                        (victim < 0 || last_use_[static_cast<size_t>(v)] < last_use_[static_cast<size_t>(victim)]))
                        victim = v;
                // When every resident block is wanted in this call, none is evicted and resident_
                // goes past capacity_.
                if (victim < 0) break;
                discard(victim);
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
