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
    bool files = false;           // images are decoded from files (the tool)
};

// Bytes per pixel of a mode's deformed input with its working arrays:
//   bspline-table  128 (16 doubles) + 8 (the B-spline coefficient image)
//   bicubic-table  128 (16 doubles)
//   bilinear-table  32 (4 doubles)
//   bicubic-pixel    8 (a copy of the pixels)
//   bilinear-pixel   8 (a copy of the pixels)
int64_t deformed_input_bytes_per_pixel(InterpMode mode);

// Bytes per pixel of a whole run, what the images cost on top of the
// deformed input:
//   8  the reference as read
//   8  the reference as the engine sees it (pre-filtered copy)
//   8  the frame as read
//   8  the frame as the engine sees it (pre-filtered copy)
//  16  the pre-filter's result and its one-way pass (pre-filter on only)
//   +  deformed_input_bytes_per_pixel(mode)
//   8  the mask, as doubles (with a mask)
//   8  the decoder's samples of the file being read, up to four 16-bit
//      samples per pixel (images from files)
//   4  per map canvas drawn at once, min(7, threads) of them (with maps:
//      3 bytes of colour per pixel, the rest for the legend and the PNG rows)
//  24  the tracker's own: the first stage's B-spline coefficients of the
//      reference (8), and when a large motion is resampled away the
//      frame's coefficients and the resampled frame (16)
//  40  an updated reference (--reference incremental or auto): the
//      reference as given and the last good frame kept (16), and the
//      updated reference's own tracker (24)
// So, through the C interface (no mask, maps or files), fixed reference,
// pre-filter on (off: 16 less): bspline-table 208, bicubic-table 200,
// bilinear-table 104, bicubic-pixel 80, bilinear-pixel 80; the tool adds 8
// for the files and 4 per map canvas (8 more on two cores) and 8 for a mask.
int64_t run_bytes_per_pixel(const RunShape& run);

// The bytes of deformed input table a run keeps resident at once: the
// whole table without a memory aim (settings.memory 0) or when the aim
// holds it, else what the aim leaves after everything else the estimate
// counts (at least nothing: the input then keeps its smallest blocks).
int64_t deformed_input_budget(const RunShape& run);

// The whole estimate in bytes:
//   16 MB for the program and its libraries
// + rows * cols * run_bytes_per_pixel, where the deformed input counts
//   only what deformed_input_budget lets it keep (a table made in blocks:
//   at least three blocks of 50 to 150 rows, and for the B-spline table
//   the image prefiltered along x, 8 bytes per pixel)
// + points * (161 tracker: candidate 8, kept point 8 and flag 1, coordinates
//   16, reference statistics 72, state 56; + 57 per frame result held and
//   one in flight: records 56, flag 1; + 64 with maps: seven values and the
//   run's copy of the point)
// + threads * the engine's scratch per thread (14 doubles per subset pixel,
//   one double per search offset, the search window up to 2^18 doubles)
//   + 8 bytes per subset pixel and search offset shared by the call.
int64_t estimate_run_bytes(const RunShape& run);

// One call of vantrel_host_deformed_input: a copy of the image (8 bytes
// per pixel), the deformed input, and the caller's array it is copied to.
int64_t estimate_deformed_input_bytes(int32_t rows, int32_t cols, InterpMode mode);

} // namespace vantrel_host
