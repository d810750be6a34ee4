// Scores of the tracker on a motion case against its exact truth.
#include "synthetic/case_scores.hpp"

#include "fields/strain.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantrel_host {
namespace {

// Seconds on the monotonic steady clock since t0, as a double.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Whether any pixel of the point's square subset lies in the disc.
bool subset_touches(const Disc& d, int32_t x, int32_t y, int subset_size) {
    const double h = (subset_size - 1) / 2.0;
    // Clamping the disc centre into the square x-h..x+h, y-h..y+h gives the square's point nearest
    // to it, so the two touch exactly when that point lies in the disc: centre (50, 50), point
    // (100, 100) and subset 21 (h 10) give (90, 90), 28.3 px away, inside a radius of 60.
    const double nx = std::clamp(d.x, x - h, x + h), ny = std::clamp(d.y, y - h, y + h);
    return d.contains(nx, ny);
}

} // namespace

std::vector<PointOutcome> point_outcomes(const SequenceTracker& tracker, const FrameResult& frame) {
    // kept holds one flag per candidate, while the frame's valid flags and records hold only the
    // kept points, packed in the same order; i walks the packed index as k walks the candidates.
    const std::vector<uint8_t>& kept = tracker.kept();
    std::vector<PointOutcome> out(kept.size());
    size_t i = 0;  // index among the kept points
    for (size_t k = 0; k < kept.size(); ++k) {
        if (!kept[k]) continue;
        if (frame.valid[i]) {
            const double* r = &frame.records[7 * i];
            // Each kept point has seven doubles; the first six fill the outcome in its field
            // order, and the seventh is not read. Invalid and dropped candidates keep the default,
            // invalid outcome.
            out[k] = {true, r[0], r[1], r[2], r[3], r[4], r[5]};
        }
        ++i;
    }
    return out;
}

FrameScore score_frame(const MotionCase& c, size_t frame, int subset_size, const std::vector<GridPoint>& points,
                       const std::vector<PointOutcome>& outcomes) {
    // at() throws std::out_of_range past the last frame; outcomes must hold one entry per point,
    // in the same order.
    const CaseFrame& f = c.frames.at(frame);
    FrameScore s;
    double sum_u2[2] = {0, 0}, sum_e2[3] = {0, 0, 0};
    for (size_t k = 0; k < points.size(); ++k) {
        const GridPoint p = points[k];
        const PointOutcome& o = outcomes[k];
        // Outside the hole: the whole subset clear of it (a subset reaching
        // into a flat hole may be lost for its texture, never counted wrong).
        const bool outside_hole = !c.hole || !subset_touches(*c.hole, p.x, p.y, subset_size);
        const bool counts = outside_hole && point_counts(f.motion, p.x, p.y, subset_size, c.reference.rows,
                                                         c.reference.cols);
        const bool clear = c.hole && counts && !subset_touches(*c.hole, p.x, p.y, subset_size);
        s.counted += counts;
        s.clear_of_hole += clear;
        if (!o.valid) continue;
        ++s.valid;
        s.counted_valid += counts;
        s.clear_of_hole_valid += clear;
        const PointTruth t = truth_at(f.motion, p.x, p.y);
        const double ex = o.ux - t.ux, ey = o.uy - t.uy;
        if (f.blank || std::sqrt(ex * ex + ey * ey) > wrong_error) ++s.wrong_valid;
        sum_u2[0] += ex * ex;
        sum_u2[1] += ey * ey;
        // Strain errors compare Green-Lagrange strains of the measured and true gradients, not the
        // gradients themselves.
        const Strain m = green_lagrange(o.dux_dx, o.duy_dx, o.dux_dy, o.duy_dy);
        const Strain e = green_lagrange(t.dux_dx, t.duy_dx, t.dux_dy, t.duy_dy);
        sum_e2[0] += (m.exx - e.exx) * (m.exx - e.exx);
        sum_e2[1] += (m.eyy - e.eyy) * (m.eyy - e.eyy);
        sum_e2[2] += (m.exy - e.exy) * (m.exy - e.exy);
    }
    // Each error takes the largest per-axis or per-component sum: sums 0.02 and 0.05 over 500
    // valid points give sqrt(0.05 / 500) = 0.01 px.
    if (s.valid > 0 && !f.blank) {
        s.rms_error = std::sqrt(std::max(sum_u2[0], sum_u2[1]) / s.valid);
        s.strain_error = std::sqrt(*std::max_element(sum_e2, sum_e2 + 3) / s.valid);
    }
    return s;
}

CaseScore score_case(const MotionCase& c, const TrackSettings& settings) {
    CaseScore out;
    const std::vector<GridPoint> grid =
        make_grid(c.reference.rows, c.reference.cols, settings.step, settings.roi, nullptr);
    out.grid_points = static_cast<int>(grid.size());
    // The clock starts before the tracker is built, so out.seconds holds construction before the
    // frame times are added.
    const auto t0 = std::chrono::steady_clock::now();
    SequenceTracker tracker(c.reference, grid, settings);
    out.seconds = seconds_since(t0);
    for (size_t k = 0; k < c.frames.size(); ++k) {
        const auto t1 = std::chrono::steady_clock::now();
        // Frames are tracked in the case's order, and each result is unpacked against the
        // tracker's kept flags before scoring.
        const FrameResult fr = tracker.track(c.frames[k].image);
        const double seconds = seconds_since(t1);
        FrameScore s = score_frame(c, k, settings.subset_size, grid, point_outcomes(tracker, fr));
        s.seconds = seconds;
        out.seconds += seconds;
        out.frames.push_back(s);
    }
    return out;
}

} // namespace vantrel_host
