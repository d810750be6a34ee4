// One batch of points through the engine: each point from its own starting
// displacement, with the points of a batch split into engine calls by their
// subset (one call per subset shape) and by the search area that fits: the
// full search where its window stays inside the image, else no search at
// all (the refinement alone, from the start), else the point is off the
// image and the engine is not called for it.
#pragma once
#include "images/image.hpp"
#include "tracking/affine_motion_fit.hpp"
#include "tracking/banded_input.hpp"
#include "tracking/deformed_input.hpp"
#include "tracking/engine_output_capture.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"
#include "tracking/smoothed_image.hpp"
#include "tracking/subset_groups.hpp"
#include "tracking/track_settings.hpp"

#include <vantrel.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel_host {

// The invalid marker of a point_result record.
constexpr double invalid_marker = -1e12;

// A whole wave's engine calls run elsewhere, by processes that hold the
// same images (BandEngine): records (seven doubles per entry) and off_image
// (one flag per entry) exactly as track_batch gives them.
using WaveRunner = std::function<void(const std::vector<int32_t>& which, const std::vector<double>& starts,
                                      std::vector<double>& records, std::vector<uint8_t>& off_image)>;

// What every call of a frame shares.
struct EngineContext {
    SmoothedImage* reference = nullptr;      // as the engine sees it (pre-filtered), rows made as calls need them
    BandedInput* input = nullptr;            // the deformed image's input, same size, made as calls need it
    const std::vector<GridPoint>* points = nullptr;
    const PointSubsets* subsets = nullptr;
    // Per point, of its own subset: the deviation norm and the mean (the
    // engine's reference statistics hold them as elements 7 and 8 of nine).
    const std::vector<double>* stats = nullptr;
    std::vector<pixel_offset> search;            // the search area
    correlation_settings settings{};             // iterations, tolerance, threads, min_corr, ...
    // When the deformed input is the deformed image resampled through a
    // motion (pixel y of the input shows the image at y + displacement(y)),
    // that motion: a window must then also lie inside the image itself.
    const AffineField* resampled_through = nullptr;
    // When set, the engine's lines on standard output are captured during
    // each call (EngineOutputCapture) and appended here; otherwise they go
    // through to standard output.
    EngineOutput* engine_output = nullptr;
    // When set, the waves' engine calls go to it instead of track_batch.
    const WaveRunner* waves = nullptr;
};

// The engine's settings for a run's settings and deformed input form.
correlation_settings engine_settings(const TrackSettings& settings, const DeformedInput& form);

// Tracks points `which` (indices into *points, each with a subset group) from
// starts (two doubles per entry: ux, uy), block of the input after block
// (a point's result does not depend on which others share its call). records receives seven doubles
// per entry (the invalid marker when the engine rejected the point) and
// off_image one flag per entry (1: not even the refinement's window fits).
void track_batch(const EngineContext& ctx, const std::vector<int32_t>& which, const std::vector<double>& starts,
                 std::vector<double>& records, std::vector<uint8_t>& off_image);

// Whether a point at (xp, yp) starting from (ux, uy) may be given to the
// engine with a search area of this extent and a subset of that extent:
// every pixel the search reads lies at least deformed_margin + 1 pixels
// inside the image (one further in than the engine demands, so the bicubic
// table's zero border is never read).
bool window_inside(int32_t rows, int32_t cols, int32_t xp, int32_t yp, double ux, double uy,
                   const OffsetExtent& search, const OffsetExtent& subset,
                   const AffineField* resampled_through = nullptr);

} // namespace vantrel_host
