// What a run will allocate, estimated from the image size, the mode and the
// settings before anything is read or allocated for it.
#pragma once
#include "tracking/deformed_input.hpp"
#include "tracking/track_settings.hpp"

#include <cstdint>

namespace vantrel_host {

// Everything about a run that decides its memory.
struct RunShape {
    int32_t rows = 0, cols = 0;
    TrackSettings settings;       // mode, pre-filter, threads, subset, search
    int64_t points = 0;           // grid nodes or candidates given
    int64_t frames_kept = 1;      // frame results held at once
    bool mask = false;            // a mask image is held (the tool's --mask)
    bool maps = false;            // the seven maps are drawn (the tool)
    int64_t map_pixels = 0;       // pixels of one map's image area (maps are at most 1600 px long)
    bool files = false;           // images are decoded from PNG files, whose decoder holds the whole file decoded
    bool reads_ahead = false;     // the next frame is read while one is tracked (the tool's sequences)
    // The images are held as their files' samples, this many bytes a pixel
    // (1 or 2 for 8- or 16-bit gray, 8 for luma), and smoothed a block of
    // rows at a time (the tool); 0: held whole as doubles, smoothed where
    // they lie (the C interface and Python).
    int64_t sample_bytes = 0;
};

// Bytes per pixel of a mode's whole deformed input table (the B-spline
// table is its own scratch; the pixel modes read the frame itself):
//   bspline-table  128 (16 doubles)
//   bicubic-table  128 (16 doubles)
//   bilinear-table  32 (4 doubles)
//   bicubic-pixel    0
//   bilinear-pixel   0
int64_t deformed_input_bytes_per_pixel(InterpMode mode);

// Bytes per pixel of a whole run, what the images cost on top of the
// deformed input:
//   8  the reference as the engine sees it (smoothed where it lies), or
//      sample_bytes when it is held as its file's samples
//   8  the frame as the engine sees it (smoothed where it lies), or
//      sample_bytes
//   +  deformed_input_bytes_per_pixel(mode), when the whole table is kept
//   8  the mask, as doubles (with a mask)
//   8  the PNG decoder's whole decoded file, up to four 16-bit samples per
//      pixel (PNG files)
//   8  the next frame, read while one is tracked, or sample_bytes (the
//      tool's sequences)
//  16  the tracker's own: when a large motion is resampled away, the
//      frame's coefficients and the resampled frame
//  24  an updated reference (--reference incremental or auto): the last
//      good frame kept (8), and the updated reference's own tracker (16),
//      with a deformed input and a first stage of its own
// So, through the C interface (no mask, maps or files), fixed reference:
// 32 besides the input; with the whole table bspline-table and
// bicubic-table 160, bilinear-table 64, the pixel modes 32; the tool adds 8
// for the files and 8 for a mask.
int64_t run_bytes_per_pixel(const RunShape& run);

// The bytes of deformed input table a run keeps resident at once, per
// tracker that keeps one: the whole table without a memory aim
// (settings.memory 0) or when the aim holds it, else what the aim leaves
// after everything else the estimate counts (at least nothing: the input
// then keeps its smallest blocks).
int64_t deformed_input_budget(const RunShape& run);

// The bytes of smoothed rows that an image held as its file's samples keeps
// resident (per image; the reference and the frame each have theirs): the
// whole image without a memory aim, else 2 blocks of smoothed_block_rows
// rows and a sixteenth of the table's budget (at most the image).
int64_t smoothed_page_budget(const RunShape& run);

// What the deformed input keeps at most: the whole table, or the budget
// but at least three blocks of input_reach rows, and for the B-spline
// table its checkpoints along x (two rows in 64).
int64_t table_bytes_kept(const RunShape& run);

// The whole estimate in bytes:
//   16 MB for the program and its libraries
// + rows * cols * (run_bytes_per_pixel without the input)
// + table_bytes_kept, once per tracker that keeps a deformed input
// + with images held as samples, two smoothed_page_budget per tracker
// + per tracker, its first stage: the reference's spline as checkpoints
//   along x (two rows in 64, and two), and per thread one match in flight:
//   two FFT buffers of the searched region (real and spectrum), its window
//   sums and norms, the patch, and the coefficient rows turned poses read
// + points * (161 tracker: candidate 8, kept point 8 and flag 1, coordinates
//   16, reference statistics 72, state 56; + 144 the growth states of two
//   attempts on a frame at once, records 56, status and three flags 4,
//   neighbours started from 12; + 57 per frame result held and
//   one in flight: records 56, flag 1; + 64 with maps: seven values and the
//   run's copy of the point)
// + with maps, 4 bytes per pixel of a map's image area (colour 3, the rest
//   for the legend and the PNG rows) per map canvas drawn at once,
//   min(7, threads) of them
// + threads * the engine's scratch per thread (14 doubles per subset pixel,
//   one double per search offset, the search window up to 2^18 doubles)
//   + 8 bytes per subset pixel and search offset shared by the call.
int64_t estimate_run_bytes(const RunShape& run);

// The maps' part of it: their canvases and the seven values per point.
int64_t map_bytes(const RunShape& run);

// One call of vantrel_host_deformed_input: a copy of the image (8 bytes
// per pixel), the deformed input, and the caller's array it is copied to.
int64_t estimate_deformed_input_bytes(int32_t rows, int32_t cols, InterpMode mode);

} // namespace vantrel_host
