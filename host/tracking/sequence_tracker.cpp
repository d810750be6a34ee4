// Tracking a fixed set of points through a sequence of deformed images.
#include "tracking/sequence_tracker.hpp"

#include "error.hpp"
#include "filters/gaussian_prefilter.hpp"
#include "tracking/reference_stats.hpp"
#include "tracking/engine_output_capture.hpp"

#include <omp.h>

#include <chrono>
#include <cmath>
#include <string>

namespace vantrel_host {
namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The image smoothed with a Gaussian of the given sigma (a copy when 0).
Image prefiltered(const Image& image, double sigma, int threads) {
    Image out = image;
    if (sigma > 0.0) {
        omp_set_num_threads(threads);
        out.pixels = gaussian_prefilter(image.pixels.data(), image.rows, image.cols, sigma);
    }
    return out;
}

} // namespace

SequenceTracker::SequenceTracker(const Image& reference, const std::vector<GridPoint>& candidates,
                                 const TrackSettings& settings)
    : settings_(settings) {
    validate_settings(settings_, reference.rows, reference.cols);
    reference_ = prefiltered(reference, settings_.prefilter, effective_threads(settings_));
    subset_ = make_subset_offsets(settings_.subset_size, settings_.shape);
    search_ = make_search_offsets(settings_.search_radius);
    subset_ext_ = offset_extent(subset_);
    search_ext_ = offset_extent(search_);
    kept_.reserve(candidates.size());
    for (const GridPoint& p : candidates) {
        // In 64 bits: a candidate may lie anywhere in the int32 range.
        const long long x = p.x, y = p.y;
        const bool subset_inside = x + subset_ext_.min_dx >= 0 && x + subset_ext_.max_dx < reference.rows &&
                                   y + subset_ext_.min_dy >= 0 && y + subset_ext_.max_dy < reference.cols;
        const bool keep = subset_inside && window_inside(p.x, p.y, 0.0, 0.0);
        if (keep)
            points_.push_back(p);
        else
            ++dropped_;
        kept_.push_back(keep ? 1 : 0);
    }
    coords_.reserve(points_.size() * 2);
    for (const GridPoint& p : points_) {
        coords_.push_back(p.x);
        coords_.push_back(p.y);
    }
    stats_ = compute_reference_stats(reference_, points_, subset_);
    // Start: no displacement, and a correlation that passes the entry gate.
    state_.assign(points_.size() * 7, 0.0);
    for (size_t i = 0; i < points_.size(); ++i) state_[7 * i + 6] = 1.0;
}

void SequenceTracker::set_state(const std::vector<double>& records) {
    if (records.size() != state_.size())
        throw HostError("records: " + std::to_string(records.size()) + " doubles, the tracker's " +
                        std::to_string(points_.size()) + " points need " + std::to_string(state_.size()));
    state_ = records;
}

// The engine's own window test lets the outermost reads touch the last two
// rows; the host keeps them one further in so that the bicubic table's zero
// border is never read.
bool SequenceTracker::window_inside(int32_t xp, int32_t yp, double ux, double uy) const {
    if (!(std::fabs(ux) < 1e9 && std::fabs(uy) < 1e9)) return false;
    const long long bx = static_cast<long long>(xp) + static_cast<long long>(std::trunc(ux));
    const long long by = static_cast<long long>(yp) + static_cast<long long>(std::trunc(uy));
    const long long lo = deformed_margin;
    return bx + search_ext_.min_dx + subset_ext_.min_dx >= lo &&
           bx + search_ext_.max_dx + subset_ext_.max_dx <= reference_.rows - 1 - lo &&
           by + search_ext_.min_dy + subset_ext_.min_dy >= lo &&
           by + search_ext_.max_dy + subset_ext_.max_dy <= reference_.cols - 1 - lo;
}

FrameResult SequenceTracker::track(const Image& deformed, bool capture_engine) {
    if (deformed.rows != reference_.rows || deformed.cols != reference_.cols)
        throw HostError("image is " + std::to_string(deformed.rows) + " x " + std::to_string(deformed.cols) +
                        ", the reference is " + std::to_string(reference_.rows) + " x " +
                        std::to_string(reference_.cols));
    FrameResult out;
    const int threads = effective_threads(settings_);

    auto t0 = std::chrono::steady_clock::now();
    prepare_deformed_input(prefiltered(deformed, settings_.prefilter, threads), settings_.mode, threads, input_);
    const DeformedInput& input = input_;
    out.prepare_seconds = seconds_since(t0);

    // Points whose search window would now leave the image are lost.
    const size_t n = points_.size();
    for (size_t i = 0; i < n; ++i) {
        double* r = &state_[7 * i];
        if (r[6] == invalid_marker) continue;
        if (!window_inside(points_[i].x, points_[i].y, r[0], r[1])) {
            for (int k = 0; k < 7; ++k) r[k] = invalid_marker;
            ++out.left_image;
        }
    }

    problem_dims dims{reference_.rows, reference_.cols, static_cast<int32_t>(n),
                      static_cast<int32_t>(search_.size()), static_cast<int32_t>(subset_.size())};
    correlation_settings cs{};
    cs.max_iterations = settings_.max_iter;
    cs.num_threads = threads;
    cs.chunk_size = settings_.chunk_size;
    cs.verbose = 0;
    cs.coef_stride = input.coef_stride;
    cs.interp_kind = input.interp_kind;
    cs.image_form = input.image_form;
    cs.tolerance = settings_.tol;
    cs.min_correlation = settings_.min_corr;

    t0 = std::chrono::steady_clock::now();
    if (n > 0) {
        EngineOutputCapture capture(capture_engine);
        vantrel(reference_.pixels.data(), input.data.data(), coords_.data(), search_.data(), subset_.data(),
                &dims, stats_.data(), state_.data(), &cs);
        EngineOutput engine = capture.finish();
        out.engine_output = std::move(engine.text);
        out.engine_lines = engine.lines;
    }
    out.track_seconds = seconds_since(t0);

    out.records = state_;
    out.valid.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const double* r = &state_[7 * i];
        bool ok = r[6] != invalid_marker;
        for (int k = 0; k < 7 && ok; ++k) ok = std::isfinite(r[k]);
        if (!ok && r[6] != invalid_marker) {
            // A non-finite result is no result: mark it so it stays lost.
            for (int k = 0; k < 7; ++k) state_[7 * i + k] = invalid_marker;
            for (int k = 0; k < 7; ++k) out.records[7 * i + k] = invalid_marker;
        }
        out.valid[i] = ok ? 1 : 0;
        out.valid_count += ok ? 1 : 0;
    }
    return out;
}

} // namespace vantrel_host
