// Tracking a fixed set of points from one reference image through a sequence
// of deformed images. The caller's duties towards the engine are done here:
// offset lists, reference statistics, the deformed input of the chosen mode,
// the Gaussian pre-filter of both images (settings.prefilter; the reference
// statistics and samples then come from the smoothed reference, the deformed
// input from the smoothed image), and dropping every point whose reference subset or search window would
// leave the image. Each frame starts from the previous frame's point_result,
// so displacements accumulate and a lost point stays lost.
#pragma once
#include "images/image.hpp"
#include "tracking/deformed_input.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"
#include "tracking/track_settings.hpp"

#include <vantrel.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel_host {

// The invalid marker of a point_result record.
constexpr double invalid_marker = -1e12;

struct FrameResult {
    // Seven doubles per point: ux, uy, dux_dx, duy_dx, dux_dy, duy_dy, c
    // (the invalid marker for a lost point).
    std::vector<double> records;
    std::vector<uint8_t> valid;   // one per point
    int valid_count = 0;
    int left_image = 0;           // lost in this frame: search window off the image
    double prepare_seconds = 0;   // deformed input
    double track_seconds = 0;     // the vantrel call
    std::string engine_output;    // the engine's lines on standard output during the call
    int engine_lines = 0;
};

class SequenceTracker {
public:
    // Validates settings against the image size (HostError naming the
    // option). Candidates whose reference subset or first search window
    // leaves the image are dropped; dropped_count() tells how many.
    SequenceTracker(const Image& reference, const std::vector<GridPoint>& candidates,
                    const TrackSettings& settings);

    const std::vector<GridPoint>& points() const { return points_; }
    int dropped_count() const { return dropped_; }
    // Per candidate, in the order given: 1 kept, 0 dropped.
    const std::vector<uint8_t>& kept() const { return kept_; }
    int32_t rows() const { return reference_.rows; }
    int32_t cols() const { return reference_.cols; }

    // The point_result records the next frame starts from (seven doubles per
    // kept point). set_state takes exactly points().size() * 7 doubles, else
    // HostError.
    const std::vector<double>& state() const { return state_; }
    void set_state(const std::vector<double>& records);
    const std::vector<pixel_offset>& subset_offsets() const { return subset_; }
    const std::vector<pixel_offset>& search_offsets() const { return search_; }

    // Tracks the points into the next image of the sequence (same size as
    // the reference, else HostError). When capture_engine is set, the
    // engine's diagnostic lines on standard output are taken off it into
    // engine_output (EngineOutputCapture); otherwise they go through.
    FrameResult track(const Image& deformed, bool capture_engine = true);

private:
    Image reference_;  // as the engine sees it: smoothed when settings.prefilter > 0
    TrackSettings settings_;
    std::vector<GridPoint> points_;
    std::vector<uint8_t> kept_;
    std::vector<double> coords_;
    std::vector<pixel_offset> subset_;
    std::vector<pixel_offset> search_;
    OffsetExtent subset_ext_, search_ext_;
    std::vector<double> stats_;
    std::vector<double> state_;  // point_result carried from frame to frame
    DeformedInput input_;        // the deformed input, its storage reused frame after frame
    int dropped_ = 0;

    bool window_inside(int32_t xp, int32_t yp, double ux, double uy) const;
};

} // namespace vantrel_host
