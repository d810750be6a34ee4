// A sequence measured against the reference image or an updated reference.
#include "tracking/sequence_tracker.hpp"

#include "error.hpp"

#include <cmath>
#include <limits>

namespace vantrel_host {
namespace {

// auto: a frame keeping less than this fraction of what the last good frame
// kept is measured again against that frame.
constexpr double auto_keep_fraction = 0.9;

} // namespace

// An updated reference: frame `frame` with the tracker over it. Its points
// are the base points valid in that frame, at the pixel nearest to where
// they were found; base_of maps them back.
struct SequenceTracker::Updated {
    int frame = 0;
    std::unique_ptr<ReferenceTracker> tracker;
    std::vector<int32_t> base_of;     // per tracker point: the base point
    std::vector<double> base_records; // the base points' records in that frame
};

SequenceTracker::SequenceTracker(Image reference, const std::vector<GridPoint>& candidates,
                                 const TrackSettings& settings, const Image* mask)
    : settings_(settings), base_(std::move(reference), candidates, settings, mask) {}

SequenceTracker::SequenceTracker(ImageSamples reference, const std::vector<GridPoint>& candidates,
                                 const TrackSettings& settings, const Image* mask)
    : settings_(settings), base_(std::move(reference), candidates, settings, mask) {}

SequenceTracker::~SequenceTracker() = default;

void SequenceTracker::release_buffers() {
    base_.release_buffers();
    if (updated_) updated_->tracker->release_buffers();
}
SequenceTracker::SequenceTracker(SequenceTracker&&) noexcept = default;
SequenceTracker& SequenceTracker::operator=(SequenceTracker&&) noexcept = default;

void SequenceTracker::set_state(const std::vector<double>& records) {
    base_.set_state(records);
    updated_.reset();
    good_frame_ = 0;
    good_count_ = 0;
}

std::unique_ptr<SequenceTracker::Updated> SequenceTracker::make_updated() const {
    auto u = std::make_unique<Updated>();
    u->frame = good_frame_;
    u->base_records = good_records_;
    const std::vector<GridPoint>& base_points = base_.points();
    std::vector<GridPoint> at;
    std::vector<int32_t> from;
    for (size_t i = 0; i < base_points.size(); ++i) {
        if (!good_valid_[i]) continue;
        const double* r = &good_records_[7 * i];
        const double x = std::nearbyint(base_points[i].x + r[0]), y = std::nearbyint(base_points[i].y + r[1]);
        if (!(std::fabs(x) < 2e9 && std::fabs(y) < 2e9)) continue;
        at.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
        from.push_back(static_cast<int32_t>(i));
    }
    TrackSettings s = settings_;
    s.roi.reset();
    u->tracker = std::make_unique<ReferenceTracker>(good_image_, at, s, nullptr);
    for (size_t k = 0; k < at.size(); ++k)
        if (u->tracker->kept()[k]) u->base_of.push_back(from[k]);
    // The frames next to it barely move: no motion is the prior.
    std::vector<double> still(7 * u->base_of.size(), 0.0);
    for (size_t m = 0; m < u->base_of.size(); ++m) still[7 * m + 6] = 1.0;
    u->tracker->set_state(still);
    return u;
}

FrameResult SequenceTracker::track_updated(Updated& u, const Image& deformed, bool capture_engine) {
    const FrameResult from = u.tracker->track(deformed, capture_engine);
    const std::vector<GridPoint>& base_points = base_.points();
    const std::vector<GridPoint>& at = u.tracker->points();
    const size_t n = base_points.size();
    FrameResult out;
    out.records.assign(7 * n, invalid_marker);
    out.valid.assign(n, 0);
    out.status = base_.fixed_status();
    for (PointStatus& s : out.status)
        if (s == PointStatus::valid) s = PointStatus::lost_no_start;  // not found in the updated reference
    out.uncertainty.assign(n, std::numeric_limits<double>::quiet_NaN());
    for (size_t m = 0; m < u.base_of.size(); ++m) {
        const size_t i = static_cast<size_t>(u.base_of[m]);
        if (out.status[i] != PointStatus::lost_no_start) continue;  // lost by mask or texture in the reference
        out.status[i] = from.status[m];
        if (from.status[m] != PointStatus::valid) continue;
        // The base point sat at X + u_j in frame j, delta from the pixel the
        // updated reference tracked; that pixel moved by d, its
        // neighbourhood by J_d: the base point moved by d + J_d delta more,
        // and the gradients compose as (I + J_d)(I + J_j) - I.
        const double* j = &u.base_records[7 * i];
        const double* d = &from.records[7 * m];
        const double dx = base_points[i].x + j[0] - at[m].x, dy = base_points[i].y + j[1] - at[m].y;
        double* r = &out.records[7 * i];
        r[0] = j[0] + d[0] + d[2] * dx + d[4] * dy;
        r[1] = j[1] + d[1] + d[3] * dx + d[5] * dy;
        r[2] = d[2] + j[2] + (d[2] * j[2] + d[4] * j[3]);
        r[3] = d[3] + j[3] + (d[3] * j[2] + d[5] * j[3]);
        r[4] = d[4] + j[4] + (d[2] * j[4] + d[4] * j[5]);
        r[5] = d[5] + j[5] + (d[3] * j[4] + d[5] * j[5]);
        r[6] = d[6];
        out.uncertainty[i] = from.uncertainty[m];
    }
    for (size_t i = 0; i < n; ++i) {
        const bool ok = out.status[i] == PointStatus::valid;
        out.valid[i] = ok ? 1 : 0;
        out.valid_count += ok ? 1 : 0;
        ++out.counts[static_cast<size_t>(out.status[i])];
    }
    out.left_image = static_cast<int>(out.counts[static_cast<size_t>(PointStatus::lost_edge)]);
    out.noise = from.noise;
    out.reference_frame = u.frame;
    out.first_stage = from.first_stage;
    out.prepare_seconds = from.prepare_seconds;
    out.start_seconds = from.start_seconds;
    out.track_seconds = from.track_seconds;
    out.engine_calls = from.engine_calls;
    out.engine_output = from.engine_output;
    out.engine_lines = from.engine_lines;
    return out;
}

FrameResult SequenceTracker::track(Image&& deformed, bool capture_engine) {
    if (settings_.reference != ReferenceMode::fixed) return track(static_cast<const Image&>(deformed), capture_engine);
    ++frames_;
    return base_.track(std::move(deformed), capture_engine);
}

FrameResult SequenceTracker::track(ImageSamples&& deformed, bool capture_engine) {
    if (settings_.reference != ReferenceMode::fixed) return track(std::move(deformed).to_image(), capture_engine);
    ++frames_;
    return base_.track(std::move(deformed), capture_engine);
}

FrameResult SequenceTracker::track(const Image& deformed, bool capture_engine) {
    if (deformed.rows != base_.rows() || deformed.cols != base_.cols())
        throw HostError("image is " + std::to_string(deformed.rows) + " x " + std::to_string(deformed.cols) +
                        ", the reference is " + std::to_string(base_.rows()) + " x " +
                        std::to_string(base_.cols()));
    ++frames_;
    FrameResult out;
    switch (settings_.reference) {
    case ReferenceMode::fixed:
        out = base_.track(deformed, capture_engine);
        break;
    case ReferenceMode::incremental:
        if (good_frame_ > 0 && (!updated_ || updated_->frame != good_frame_)) updated_ = make_updated();
        out = updated_ ? track_updated(*updated_, deformed, capture_engine) : base_.track(deformed, capture_engine);
        break;
    case ReferenceMode::automatic: {
        out = updated_ ? track_updated(*updated_, deformed, capture_engine) : base_.track(deformed, capture_engine);
        const int measured_from = updated_ ? updated_->frame : 0;
        if (good_frame_ > measured_from && out.valid_count < auto_keep_fraction * good_count_) {
            std::unique_ptr<Updated> next = make_updated();
            FrameResult again = track_updated(*next, deformed, capture_engine);
            if (again.valid_count > out.valid_count) {
                out = std::move(again);
                updated_ = std::move(next);
            }
        }
        break;
    }
    }
    if (out.reference_frame != 0) base_.update_prior(out.records, out.valid);
    // A frame that kept at least half of its points may serve as a reference.
    if (settings_.reference != ReferenceMode::fixed && 2 * static_cast<size_t>(out.valid_count) >= out.valid.size() &&
        out.valid_count > 0) {
        good_frame_ = frames_;
        good_image_ = deformed;
        good_records_ = out.records;
        good_valid_ = out.valid;
        good_count_ = out.valid_count;
    }
    return out;
}

} // namespace vantrel_host
