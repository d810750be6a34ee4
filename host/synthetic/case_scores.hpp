// How the tracker does on a motion case, tracked as `vantrel track` tracks
// it (a grid over the image, the given settings, frame after frame): per
// frame the valid share of the counted points, the wrong-valid points, the
// displacement and strain errors against the truth, and the time.
#pragma once
#include "synthetic/motion_cases.hpp"
#include "tracking/grid.hpp"
#include "tracking/sequence_tracker.hpp"
#include "tracking/track_settings.hpp"

#include <limits>
#include <vector>

namespace vantrel_host {

// What the tracker reported for one grid point in one frame.
struct PointOutcome {
    bool valid = false;
    double ux = 0, uy = 0, dux_dx = 0, duy_dx = 0, dux_dy = 0, duy_dy = 0;
};

// The one place that reads the tracker's frame result: one outcome per
// candidate given to the tracker, in that order (dropped candidates lost).
std::vector<PointOutcome> point_outcomes(const SequenceTracker& tracker, const FrameResult& frame);

struct FrameScore {
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();
    int counted = 0;          // points that count in this frame (point_counts, outside the hole)
    int counted_valid = 0;    // of them, valid
    int valid = 0;            // valid points, counted or not
    int wrong_valid = 0;      // valid with |measured - true displacement| > wrong_error (in a blank frame: every valid point)
    double rms_error = none;  // px, the larger RMS error of ux and uy over the valid points (none in a blank frame)
    double strain_error = none;  // the largest RMS error of Exx, Eyy, Exy (Green-Lagrange) over the valid points
    double seconds = 0;       // tracking this frame
    // With a hole: the counted points whose whole subset lies outside it.
    int clear_of_hole = 0, clear_of_hole_valid = 0;

    double valid_percent() const { return counted > 0 ? 100.0 * counted_valid / counted : none; }
};

struct CaseScore {
    int grid_points = 0;
    std::vector<FrameScore> frames;
    double seconds = 0;  // the tracker's construction and every frame
};

// Scores frame `frame` (0-based) of a case from its outcomes, one per point.
FrameScore score_frame(const MotionCase& c, size_t frame, int subset_size, const std::vector<GridPoint>& points,
                       const std::vector<PointOutcome>& outcomes);

// Tracks every frame of the case with the settings and scores each.
CaseScore score_case(const MotionCase& c, const TrackSettings& settings);

} // namespace vantrel_host
