// Rows of numbers of a whole image's size, held in one mapping whose pages
// are resident only where a block of rows has been made: readers index the
// whole image, while memory holds the blocks in use, at most `capacity` of
// them beyond those a single require asks for, the least recently used
// given back first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel_host {

class RowBlocks {
public:
    RowBlocks() = default;
    ~RowBlocks();
    RowBlocks(const RowBlocks&) = delete;
    RowBlocks& operator=(const RowBlocks&) = delete;
    RowBlocks(RowBlocks&& other) noexcept;
    RowBlocks& operator=(RowBlocks&& other) noexcept;

    // Rows of row_doubles doubles each. The mapping of the same shape is
    // kept (its pages are written over); a new one is made otherwise (a
    // MemoryError naming `who` when the address space cannot hold it).
    void shape(int32_t rows, int64_t row_doubles, const std::string& who);
    // Blocks of `height` rows, at most `capacity` resident (at least one).
    // A new division gives back what was resident; every block then waits
    // to be made.
    void divide(int32_t height, int32_t capacity);
    // Every block's numbers out of date; its pages are kept for the next.
    void invalidate();
    // Every block's pages given back (the mapping stays).
    void give_back();
    // Gives the mapping back.
    void release();

    double* data() const { return data_; }
    int32_t rows() const { return rows_; }
    int32_t blocks() const { return static_cast<int32_t>(last_use_.size()); }
    int32_t block_rows() const { return block_rows_; }
    int32_t capacity() const { return capacity_; }
    // The block holding `row` (clamped).
    int32_t block_of(int64_t row) const;
    // Blocks lo .. hi (clamped) resident with their numbers: make(k) writes
    // the rows of each that is out of date.
    void require(int32_t lo, int32_t hi, const std::function<void(int32_t)>& make);
    // The same for several runs of blocks at once (first, last of each):
    // none of them is given back to make room for another.
    void require(const std::vector<std::pair<int32_t, int32_t>>& runs, const std::function<void(int32_t)>& make);

private:
    void discard(int32_t k);

    double* data_ = nullptr;
    size_t bytes_ = 0;
    int32_t rows_ = 0;
    int64_t row_doubles_ = 0;
    int32_t block_rows_ = 1;
    int32_t capacity_ = 1;
    std::vector<int64_t> last_use_;  // per block; 0: its pages given back
    std::vector<uint8_t> valid_;     // per block: holds the current numbers
    int64_t clock_ = 0;
    int32_t resident_ = 0;
};

} // namespace vantrel_host
