// The deformed input of a frame made a block of rows at a time, when a wave
// of points first needs it, and given back when a byte budget is reached.
//
// The engine reads the input through whole-image indices, so the input
// lives in one mapping of the whole image's size whose pages hold numbers
// only where a block has been made: what is resident is the blocks in use,
// not the image. Every block holds the bits the whole input would hold in
// its rows (the tables are made per row from the same numbers), and the
// engine sees the same coordinates, so a point's result is the same bits
// whether its wave met the whole input or its block: results do not depend
// on the budget.
//
// A point whose start lies in block k reads rows within `reach` of its
// start row; blocks are at least `reach` rows tall, so blocks k - 1 .. k + 1
// hold everything it reads. A refinement that strays further than reach
// from its start reads zeros where the whole input has numbers; reach
// leaves 40 rows beyond the subset and the search for that (a point that
// ends more than the jump limit of 4 px from its start is refused anyway).
#pragma once
#include "filters/bspline_table.hpp"
#include "images/image.hpp"
#include "tracking/deformed_input.hpp"
#include "tracking/row_blocks.hpp"
#include "tracking/smoothed_image.hpp"

#include <algorithm>

#include <cstdint>
#include <vector>

namespace vantrel_host {

// Rows beyond a point's start row that its subset, search and refinement
// may read in the deformed input.
int32_t input_reach(int subset_size, int search_radius);

class BandedInput {
public:
    // The input of `image` (which must outlive every use until the next
    // reset) in `mode`, with at most `budget` bytes of table resident (at
    // least three blocks of `reach` rows, whatever the budget; a budget that
    // holds the whole table makes one block of it). Nothing is made yet,
    // except the checkpoints of the B-spline prefilter along x (a 64th of
    // the image's rows), which runs down whole columns. A block asks the
    // image for the rows it reads when it is made; a whole table, and the
    // pixel modes (the engine reads the image itself), ask for all of them.
    void reset(SmoothedImage& image, InterpMode mode, int threads, int64_t budget, int32_t reach);
    // The B-spline table of `image` in blocks whatever the budget, from the
    // checkpoints another process made of the same image (checkpoints()):
    // a block reads only the rows of the image near it, so a process that
    // tracks a band of points reads that band of the image.
    void reset(SmoothedImage& image, int threads, int64_t budget, int32_t reach, std::vector<double> checkpoints);
    // The B-spline table's checkpoints of the image of the last reset
    // (made now, reading every row, when the table is held whole); empty
    // in the other modes.
    std::vector<double> checkpoints() const;

    // The engine's pointer and settings (coef_stride, interp_kind, image_form).
    const double* data() const;
    const DeformedInput& form() const { return form_; }

    // The block that serves a point whose start row is `row` (clamped).
    int32_t block_of(int64_t row) const { return form_.image_form == 6 ? blocks_.block_of(row) : 0; }
    int32_t blocks() const { return form_.image_form == 6 ? std::max(1, blocks_.blocks()) : 1; }
    // Makes blocks k - 1 .. k + 1 resident, giving back the blocks least
    // recently used beyond the budget.
    void require(int32_t k);
    // Gives the table back; a reset makes it again.
    void release();
    // Gives the table's blocks back, keeping what reset made: blocks are
    // made again where they are asked for.
    void give_back() { blocks_.give_back(); }

    int32_t block_rows() const { return form_.image_form == 6 ? blocks_.block_rows() : image_->rows(); }
    int64_t blocks_made() const { return made_; }  // since the last reset
    double make_seconds() const { return make_seconds_; }  // making blocks, since construction

private:
    bool start(SmoothedImage& image, InterpMode mode, int threads);  // false: nothing to make in this mode
    void divide(int64_t budget, int32_t reach, bool in_blocks);
    void make(int32_t k);

    SmoothedImage* image_ = nullptr;
    DeformedInput form_;
    InterpMode mode_ = InterpMode::bspline_table;
    int threads_ = 1;
    RowBlocks blocks_;                  // the table's rows
    ColumnCoefficients columns_;        // B-spline: the prefilter along x, as checkpoints
    int64_t made_ = 0;
    double make_seconds_ = 0;
};

} // namespace vantrel_host
