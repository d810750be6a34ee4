// Tracking a fixed set of points through a sequence, each frame measured
// against the reference image or, as settings.reference asks, against an
// updated reference (a recent frame in which the points were found); the
// displacements are always from the reference image, so a frame measured
// against frame j adds its own displacement to frame j's. A frame in which
// nothing is found (a black frame) never becomes a reference.
#pragma once
#include "images/image.hpp"
#include "tracking/reference_tracker.hpp"

#include <memory>
#include <vector>

namespace vantrel_host {

class SequenceTracker {
public:
    // As ReferenceTracker: validates the settings, drops the candidates whose
    // reference subset leaves the image, cuts subsets by the mask.
    // The reference is taken by value, as ReferenceTracker takes it.
    SequenceTracker(Image reference, const std::vector<GridPoint>& candidates, const TrackSettings& settings,
                    const Image* mask = nullptr);
    // The same from the reference file's samples (ReferenceTracker: the
    // images are smoothed a block of rows at a time where they are read).
    SequenceTracker(ImageSamples reference, const std::vector<GridPoint>& candidates, const TrackSettings& settings,
                    const Image* mask = nullptr);
    ~SequenceTracker();
    SequenceTracker(SequenceTracker&&) noexcept;
    SequenceTracker& operator=(SequenceTracker&&) noexcept;

    const TrackSettings& settings() const { return settings_; }
    const std::vector<GridPoint>& points() const { return base_.points(); }
    int dropped_count() const { return base_.dropped_count(); }
    int trackable_at_rest() const { return base_.trackable_at_rest(); }
    const std::vector<uint8_t>& kept() const { return base_.kept(); }
    int32_t rows() const { return base_.rows(); }
    int32_t cols() const { return base_.cols(); }
    const std::vector<pixel_offset>& subset_offsets() const { return base_.subset_offsets(); }
    const std::vector<pixel_offset>& search_offsets() const { return base_.search_offsets(); }

    // The prior of the next frame: each point's last good record from the
    // reference image (seven doubles per point, the invalid marker where
    // none is known). set_state also starts the sequence over from the
    // reference image (no updated reference).
    const std::vector<double>& state() const { return base_.state(); }
    void set_state(const std::vector<double>& records);

    // Tracks the points into the next image of the sequence; capture_engine
    // as ReferenceTracker::track.
    FrameResult track(const Image& deformed, bool capture_engine = true);
    // The same with a frame the caller no longer needs (measured against
    // the reference image, it is smoothed where it lies).
    FrameResult track(Image&& deformed, bool capture_engine = true);
    // The same from the frame file's samples (an updated reference, which
    // keeps frames, takes them as doubles).
    FrameResult track(ImageSamples&& deformed, bool capture_engine = true);

    // The tracker that measures against the reference image (its waves'
    // runner, checkpoints and reference statistics: ReferenceTracker).
    ReferenceTracker& base() { return base_; }
    const ReferenceTracker& base() const { return base_; }

    // Gives back what only tracking uses (the deformed input's table, the
    // reference's smoothed rows, the first stage); made again when needed.
    void release_buffers();

private:
    struct Updated;
    TrackSettings settings_;
    ReferenceTracker base_;
    std::unique_ptr<Updated> updated_; // the frame measured against, when not the reference image
    int frames_ = 0;                   // frames tracked so far
    // The last frame that kept at least half of its points: its number,
    // image and records (from the reference image).
    int good_frame_ = 0;
    Image good_image_;
    std::vector<double> good_records_;
    std::vector<uint8_t> good_valid_;
    int good_count_ = 0;

    std::unique_ptr<Updated> make_updated() const;
    FrameResult track_updated(Updated& u, const Image& deformed, bool capture_engine);
};

} // namespace vantrel_host
