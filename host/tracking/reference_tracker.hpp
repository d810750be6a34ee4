// Tracking a fixed set of points from one reference image into deformed
// images, one after the other, with results that can be trusted on large
// motion. (SequenceTracker chooses which reference image a frame is
// measured against; this class measures against one.)
//
// The caller's duties towards the engine are done here: offset lists (cut
// by a mask where one is given), reference statistics, the deformed input of
// the chosen mode, the Gaussian pre-filter of both images (settings.prefilter;
// the engine then sees the smoothed images).
//
// Each frame:
//  1. A prior: the points' last good displacements, when there are enough of
//     them; otherwise (first frame, or a prior that no longer fits) the first
//     stage finds a few seeds over a wide range (PatchMatcher), turned and
//     scaled patches included.
//  2. A first-order motion of the whole image is fitted to the prior; when
//     its gradient is large (rotation, strain) the deformed image is
//     resampled through it, so the engine, whose refinement always starts
//     from zero gradients, only sees what is left over. Results are mapped
//     back, so displacements are always from the reference image.
//  3. Seed-and-grow (seed_growth): every point starts from a neighbour's
//     prediction, with the small search of settings.search_radius.
//  4. Checks: too little texture, neighbour consistency (outlier_test), the
//     subset leaving the image. A point may be lost, with its reason; a point
//     reported valid has passed them all.
// A lost point starts again from its neighbours in the next frame; a frame
// in which nothing could be tracked (a black frame) leaves the prior as it
// was.
#pragma once
#include "images/image.hpp"
#include "images/image_samples.hpp"
#include "tracking/affine_motion_fit.hpp"
#include "tracking/banded_input.hpp"
#include "tracking/deformed_input.hpp"
#include "tracking/engine_batch.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"
#include "tracking/point_neighbours.hpp"
#include "tracking/point_status.hpp"
#include "tracking/run_memory.hpp"
#include "tracking/smoothed_image.hpp"
#include "tracking/subset_groups.hpp"
#include "tracking/subset_texture.hpp"
#include "tracking/track_settings.hpp"

#include <vantrel.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vantrel_host {

class PatchMatcher;

struct FrameResult {
    // Seven doubles per point: ux, uy, dux_dx, duy_dx, dux_dy, duy_dy, c
    // (the invalid marker for a lost point), measured from the reference.
    std::vector<double> records;
    std::vector<uint8_t> valid;        // one per point: status == valid
    std::vector<PointStatus> status;   // one per point
    std::vector<double> uncertainty;   // px, predicted random error of a valid point (NaN when lost)
    int valid_count = 0;
    int left_image = 0;                // lost at the edges in this frame
    StatusCounts counts{};             // points per status
    double noise = 0;                  // estimated image noise (grey levels, as the engine sees it)
    int reference_frame = 0;           // 0: measured against the reference image
    bool first_stage = false;          // the seeds were searched in this frame
    double prepare_seconds = 0;        // pre-filter, resampling and deformed input
    double start_seconds = 0;          // the first stage (seeds)
    double track_seconds = 0;          // the engine calls, growth and checks
    int64_t engine_calls = 0;
    std::string engine_output;         // the engine's lines on standard output during the frame
    int engine_lines = 0;
};

class ReferenceTracker {
public:
    // Validates settings against the image size (HostError naming the
    // option). Candidates whose reference subset leaves the image are
    // dropped; dropped_count() tells how many. mask (same size, may be null): subsets use only the
    // pixels inside it; points with less than half of their subset inside
    // are lost (lost:mask) in every frame.
    // The reference is taken by value: a caller that no longer needs it
    // moves it in, and it is smoothed where it lies.
    ReferenceTracker(Image reference, const std::vector<GridPoint>& candidates, const TrackSettings& settings,
                     const Image* mask = nullptr);
    // The same from the reference file's samples: the reference and the
    // frames given as samples are then smoothed a block of rows at a time
    // where they are read, within the memory aim (same results).
    ReferenceTracker(ImageSamples reference, const std::vector<GridPoint>& candidates, const TrackSettings& settings,
                     const Image* mask = nullptr);
    ~ReferenceTracker();
    ReferenceTracker(ReferenceTracker&&) noexcept;
    ReferenceTracker& operator=(ReferenceTracker&&) noexcept;

    const std::vector<GridPoint>& points() const { return points_; }
    int dropped_count() const { return dropped_; }
    // Kept points whose subset can be read in a frame that does not move
    // (deformed_margin px inside the image): a run where there is none can
    // only track motion that carries the points inward.
    int trackable_at_rest() const { return at_rest_; }
    // Per candidate, in the order given: 1 kept, 0 dropped.
    const std::vector<uint8_t>& kept() const { return kept_; }
    int32_t rows() const { return reference_.rows(); }
    int32_t cols() const { return reference_.cols(); }

    // The prior of the next frame: each point's last good record (seven
    // doubles per kept point, the invalid marker where none is known).
    // set_state takes exactly points().size() * 7 doubles, else HostError.
    const std::vector<double>& state() const;
    void set_state(const std::vector<double>& records);
    // The points' last good records from a frame measured some other way
    // (records of valid points replace the prior; the others keep theirs).
    void update_prior(const std::vector<double>& records, const std::vector<uint8_t>& valid);
    // Lost in every frame (mask, texture), else valid.
    const std::vector<PointStatus>& fixed_status() const { return fixed_status_; }
    const std::vector<pixel_offset>& subset_offsets() const { return subsets_.groups[0].offsets; }
    const std::vector<pixel_offset>& search_offsets() const { return search_; }

    // Where the engine calls of the waves run on a frame seen as it is
    // (not resampled): given a runner, each such wave goes to it whole, to
    // be run by processes that hold the same images (BandEngine) and give
    // back the same records; resampled frames, the first stage and the
    // checks stay here. The runner learns of a new input by plain_inputs()
    // and gets its table's checkpoints from frame_checkpoints(). The
    // B-spline table mode and no mask only (HostError naming the option).
    // An empty runner runs the waves here again.
    void run_waves_with(WaveRunner runner);
    // Inputs of frames seen as they are made so far, and the current one's
    // checkpoints (BandedInput::checkpoints).
    int64_t plain_inputs() const { return plain_inputs_; }
    std::vector<double> frame_checkpoints() const { return input_.checkpoints(); }
    // Per point, the deviation norm and the mean of its reference subset.
    const std::vector<double>& reference_stats() const { return stats_; }

    // Gives back what only tracking uses (the deformed input's table, the
    // reference's smoothed rows, the first stage); made again when needed.
    void release_buffers();

    // Tracks the points into the next image of the sequence (same size as
    // the reference, else HostError). When capture_engine is set, the
    // engine's diagnostic lines on standard output are taken off it into
    // engine_output (EngineOutputCapture); otherwise they go through.
    FrameResult track(const Image& deformed, bool capture_engine = true);
    // The same with a frame the caller no longer needs: it is smoothed
    // where it lies, so no second copy of it is made.
    FrameResult track(Image&& deformed, bool capture_engine = true);
    // The same from the frame file's samples, smoothed a block of rows at
    // a time where they are read.
    FrameResult track(ImageSamples&& deformed, bool capture_engine = true);

private:
    struct Attempt;
    SmoothedImage reference_;  // as the engine sees it: smoothed when settings.prefilter > 0
    TrackSettings settings_;
    std::vector<GridPoint> points_;
    std::vector<uint8_t> kept_;
    std::vector<pixel_offset> search_;
    PointSubsets subsets_;
    std::vector<double> stats_;  // per point: its subset's deviation norm and mean
    std::vector<double> weakest_;  // per point: its subset's gradient energy along the weakest direction
    PointNeighbours neighbours_;
    std::vector<PointStatus> fixed_status_;  // lost in every frame (mask, texture), else valid
    // Last good record per point; empty while none is known (a first frame
    // does not hold seven invalid markers a point besides its own records).
    mutable std::vector<double> state_;
    BandedInput input_;                      // the deformed input, its pages reused frame after frame
    int64_t input_budget_ = 0;               // bytes of input table resident at once
    int64_t page_budget_ = 0;                // bytes of smoothed rows resident at once, per image held as samples
    int64_t sample_bytes_ = 0;               // bytes a pixel of the samples images are held as (0: held whole)
    SmoothedImage resampled_;                // the frame seen through the whole-image motion, while input_ reads it
    bool input_is_plain_ = false;            // input_ holds this frame's image as it is (not resampled)
    int64_t plain_inputs_ = 0;               // times input_ was made of a frame as it is
    WaveRunner wave_runner_;                 // where plain waves run (empty: here)
    // The noise limit an earlier attempt on this frame settled (infinite: none yet).
    double frame_noise_limit_ = std::numeric_limits<double>::infinity();
    std::unique_ptr<PatchMatcher> matcher_;  // while the first stage runs
    int dropped_ = 0;
    int at_rest_ = 0;

    void prepare(const std::vector<GridPoint>& candidates, const Image* mask);
    RunShape run_shape(int32_t rows, int32_t cols, int64_t candidates) const;
    void measure_subsets(const OffsetExtent& extent, std::vector<double>& flat);
    double subset_pixels(size_t i) const;
    Attempt attempt(SmoothedImage& deformed, const AffineField& motion, std::vector<int32_t> first,
                    std::vector<double> first_starts, FrameResult& out, bool capture_engine,
                    bool first_wave_only = false);
    void plain_input(SmoothedImage& deformed);  // input_ of the frame as it is, made unless it is already
    EngineContext engine_context(const AffineField* resampled_through, EngineOutput* engine);
    void edges_on_the_frame(SmoothedImage& deformed, Attempt& a, FrameResult& out, bool capture_engine);
    bool seeds(SmoothedImage& deformed, AffineField& motion, std::vector<int32_t>& first,
               std::vector<double>& starts);
    void check_size(int32_t rows, int32_t cols) const;
    FrameResult track_smoothed(SmoothedImage& smoothed, bool capture_engine, double prepare_seconds);
};

} // namespace vantrel_host
