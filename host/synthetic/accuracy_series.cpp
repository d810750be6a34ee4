// The sub-pixel translation series behind `vantrel accuracy`.
#include "synthetic/accuracy_series.hpp"

#include "error.hpp"
#include "synthetic/synthetic.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"
#include "tracking/sequence_tracker.hpp"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace vantrel_host {
namespace {

// Gradient of the noise-free pattern at pixel (x, y) along one axis, by a
// central difference of the analytic pattern.
double pattern_slope(const SpecklePattern& p, double x, double y, int axis) {
    // A step of 1e-4 px is used because the pattern is analytic, so the central difference has
    // only an O(h^2) error.
    const double h = 1e-4;
    return axis == 0 ? (p.value(x + h, y) - p.value(x - h, y)) / (2 * h)
                     : (p.value(x, y + h) - p.value(x, y - h)) / (2 * h);
}

// Two passes over the valid points: first the mean of (measured - true) along the moved axis, then
// the population SD about that mean. For example, 0.52 and 0.48 at a shift of 0.5 give mean 0 and
// SD 0.02. With no valid point, mean and SD stay 0. Each point's record is 7 values, and its first
// two hold the displacement per axis.
ShiftError shift_error(const std::vector<GridPoint>& points, const FrameResult& fr, int axis, double shift) {
    ShiftError e;
    e.shift = shift;
    double sum = 0, sq = 0;
    for (size_t i = 0; i < points.size(); ++i)
        if (fr.valid[i]) {
            sum += fr.records[7 * i + axis] - shift;
            ++e.valid;
        }
    if (e.valid == 0) return e;
    e.mean = sum / e.valid;
    for (size_t i = 0; i < points.size(); ++i)
        if (fr.valid[i]) {
            const double d = fr.records[7 * i + axis] - shift - e.mean;
            sq += d * d;
        }
    e.sd = std::sqrt(sq / e.valid);
    return e;
}

} // namespace

std::string choice_label(const AccuracyChoice& c) {
    char buf[64];
    // The pre-filter sigma is printed with at most two significant digits: 0.8 gives "s0.8".
    std::snprintf(buf, sizeof buf, "%s s%.2g", interp_mode_name(c.mode), c.prefilter);
    return buf;
}

// Returns 0 for a curve with no shifts.
double AccuracyCurve::max_abs_bias(int axis) const {
    double m = 0;
    for (const ShiftError& e : along[axis]) m = std::max(m, std::fabs(e.mean));
    return m;
}

double AccuracyCurve::max_sd(int axis) const {
    double m = 0;
    for (const ShiftError& e : along[axis]) m = std::max(m, e.sd);
    return m;
}

// The RMS of the per-shift SDs. An empty curve gives 0 rather than dividing by zero.
double AccuracyCurve::pooled_sd(int axis) const {
    double sum = 0;
    for (const ShiftError& e : along[axis]) sum += e.sd * e.sd;
    return along[axis].empty() ? 0.0 : std::sqrt(sum / along[axis].size());
}

// Linear search matching mode and pre-filter exactly. Returns null when no curve has that level
// and choice.
const AccuracyCurve* AccuracySeries::find(size_t noise_index, const AccuracyChoice& c) const {
    for (const AccuracyCurve& k : curves)
        if (k.noise_index == noise_index && k.choice.mode == c.mode && k.choice.prefilter == c.prefilter) return &k;
    return nullptr;
}

AccuracySeries run_accuracy_series(const AccuracyRequest& rq) {
    const int32_t n = rq.size;
    const SpecklePattern pattern(n, n, 8.0, rq.seed);
    const Image clean_reference = render_speckle(pattern, n, n, AffineMotion{});
    const std::vector<GridPoint> grid = make_grid(n, n, rq.settings.step, rq.settings.roi, nullptr);

    AccuracySeries out;
    out.size = n;
    out.noise_levels = rq.noise_levels;
    // The points that survive the edge checks do not depend on the choice.
    const std::vector<GridPoint> points = SequenceTracker(clean_reference, grid, rq.settings).points();
    out.points = static_cast<int>(points.size());
    if (points.empty())
        throw HostError("--size: a " + std::to_string(n) + " x " + std::to_string(n) +
                        " image leaves no point to track with these settings");

    // Sum of squared gradients over each point's subset, per axis.
    const std::vector<pixel_offset> subset = make_subset_offsets(rq.settings.subset_size, rq.settings.shape);
    // g2[i][axis] is the sum of squared noise-free slopes over point i's subset, the denominator
    // of the bound.
    std::vector<std::array<double, 2>> g2(points.size(), {0.0, 0.0});
    for (size_t i = 0; i < points.size(); ++i)
        for (const pixel_offset& o : subset)
            for (int axis = 0; axis < 2; ++axis) {
                const double g = pattern_slope(pattern, points[i].x + o.dx, points[i].y + o.dy, axis);
                g2[i][axis] += g * g;
            }

    // Noise-free moved images, shared by the noise levels.
    std::vector<Image> clean_moved[2];
    // shift_steps + 1 images per axis, at k / shift_steps px (11 with the default 10). They are
    // rendered once and copied for every noise level.
    for (int axis = 0; axis < 2; ++axis)
        for (int k = 0; k <= rq.shift_steps; ++k) {
            AffineMotion m;
            (axis == 0 ? m.tx : m.ty) = static_cast<double>(k) / rq.shift_steps;
            clean_moved[axis].push_back(render_speckle(pattern, n, n, m));
        }

    for (size_t ni = 0; ni < rq.noise_levels.size(); ++ni) {
        const double noise = rq.noise_levels[ni];
        // 1/12 is the variance of rounding to whole grey levels. For example, noise 2 gives
        // sqrt(4.0833), about 2.021.
        const double eff = std::sqrt(noise * noise + 1.0 / 12.0);
        out.effective_noise.push_back(eff);
        std::array<double, 2> bound{0.0, 0.0};
        for (int axis = 0; axis < 2; ++axis) {
            // Each point's squared bound 2·eff²/g² is averaged over the points, and the square
            // root of that mean is the RMS reported.
            for (const auto& g : g2) bound[axis] += 2.0 * eff * eff / g[axis];
            bound[axis] = std::sqrt(bound[axis] / points.size());  // points is not empty (above)
        }
        out.bound.push_back(bound);

        Image reference = clean_reference;
        // Every image gets its own noise seed. With seed s at level 0, the reference uses s+1000,
        // the shift k=3 along axis 0 uses s+1004, and the same shift along axis 1 uses s+1104.
        add_camera_noise(reference, rq.seed + 1000 * (ni + 1), noise, 0.0);
        // first marks where this level's curves begin, so choice ci's curve is out.curves[first +
        // ci].
        const size_t first = out.curves.size();
        for (const AccuracyChoice& c : rq.choices) {
            AccuracyCurve curve;
            curve.choice = c;
            curve.noise_index = ni;
            out.curves.push_back(curve);
        }
        for (int axis = 0; axis < 2; ++axis)
            for (int k = 0; k <= rq.shift_steps; ++k) {
                const double shift = static_cast<double>(k) / rq.shift_steps;
                // A copy is taken so the noise never touches the shared clean image reused by the
                // next level.
                Image deformed = clean_moved[axis][k];
                add_camera_noise(deformed, rq.seed + 1000 * (ni + 1) + 1 + 100 * axis + k, noise, 0.0);
                if (rq.progress) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "noise %g, shift %.2f along %s", noise, shift, axis ? "y" : "x");
                    rq.progress(buf);
                }
                for (size_t ci = 0; ci < rq.choices.size(); ++ci) {
                    TrackSettings s = rq.settings;
                    s.mode = rq.choices[ci].mode;
                    s.prefilter = rq.choices[ci].prefilter;
                    // A fresh tracker is built for each choice because mode and pre-filter are
                    // part of the settings it is constructed with. It tracks against the noisy
                    // reference.
                    SequenceTracker tracker(reference, grid, s);
                    const FrameResult fr = tracker.track(deformed);
                    out.curves[first + ci].along[axis].push_back(shift_error(points, fr, axis, shift));
                }
            }
    }
    return out;
}

std::string accuracy_csv_text(const AccuracySeries& s) {
    std::ostringstream o;
    // One row per curve, axis and shift. The bound is repeated from the curve's noise level and
    // axis.
    o << "noise,mode,prefilter,axis,shift,mean_error,sd,valid,bound\n";
    char buf[256];
    for (const AccuracyCurve& c : s.curves)
        for (int axis = 0; axis < 2; ++axis)
            for (const ShiftError& e : c.along[axis]) {
                std::snprintf(buf, sizeof buf, "%g,%s,%g,%s,%.2f,%.6f,%.6f,%d,%.6f\n", s.noise_levels[c.noise_index],
                              interp_mode_name(c.choice.mode), c.choice.prefilter, shift_axis_name(axis), e.shift, e.mean,
                              e.sd, e.valid, s.bound[c.noise_index][axis]);
                o << buf;
            }
    return o.str();
}

} // namespace vantrel_host
