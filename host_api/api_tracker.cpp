// The tracker of the C interface: a handle around the host layer's
// SequenceTracker, and the memory check made before one is created.
#include "api_arrays.hpp"
#include "api_settings.hpp"
#include "api_status.hpp"
#include "filters/bspline_table.hpp"
#include "images/image_io.hpp"
#include "tracking/memory_budget.hpp"
#include "tracking/sequence_tracker.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

// The handle behind the header's opaque vantrel_host_tracker: the create entries build it with
// make_unique and release it to the caller, vantrel_host_tracker_destroy deletes it, and every
// other entry reaches the SequenceTracker through it.
struct vantrel_host_tracker {
    vantrel_host::SequenceTracker tracker;
    std::string engine_output;  // of the last track call
};

using namespace vantrel_host_api;

namespace {

// Counts the kept points, not the candidates; this n sizes records, status, state and stats in the
// entries below. tracker must already be checked non-NULL.
int64_t point_count(const vantrel_host_tracker* t) { return static_cast<int64_t>(t->tracker.points().size()); }

// A tracker's run: images given as arrays, one frame result at a time.
vantrel_host::RunShape run_shape(int32_t rows, int32_t cols, const vantrel_host::TrackSettings& s, int64_t points) {
    vantrel_host::RunShape run;
    run.rows = rows;
    run.cols = cols;
    run.settings = s;
    // The create and estimate paths pass the candidate count here, before edge candidates are
    // dropped, so the memory check counts every candidate.
    run.points = points;
    return run;
}

// A frame for this tracker: not NULL and of the reference's size.
void require_frame(const vantrel_host_tracker* tracker, const double* deformed, int32_t rows, int32_t cols) {
    // tracker is checked first because its size is read next; a size mismatch is reported before a
    // NULL deformed. Example: a 480 x 640 frame against a 480 x 641 reference fails here, the
    // message naming both sizes.
    require(tracker, "tracker");
    const vantrel_host::SequenceTracker& t = tracker->tracker;
    if (rows != t.rows() || cols != t.cols())
        throw ArgumentError("rows, cols: the image is " + std::to_string(rows) + " x " + std::to_string(cols) +
                            ", the reference is " + std::to_string(t.rows()) + " x " + std::to_string(t.cols()));
    require(deformed, "deformed");
}

// The settings with a memory aim given through the interface.
vantrel_host::TrackSettings aimed(vantrel_host::TrackSettings s, int64_t memory) {
    // Only -1 and upward are accepted: -1 keeps the aim already in s, while 0 (the whole table)
    // and any positive byte count replace it. Example: -2 throws, 0 sets s.memory to 0, 536870912
    // sets a 512 MiB aim.
    if (memory < VANTREL_HOST_MEMORY_DEFAULT)
        throw ArgumentError("memory: " + std::to_string(memory) +
                            " is not a size in bytes, 0 (the whole table) or -1 (the default)");
    if (memory != VANTREL_HOST_MEMORY_DEFAULT) s.memory = memory;
    return s;
}

// The outputs a frame needs: records (7 n) and status (n).
void require_frame_outputs(const vantrel_host_tracker* tracker, double* records, uint8_t* status) {
    // Both arrays are checked against n, the kept-point count, before any tracking, so a NULL or
    // missing output fails without the frame being tracked.
    const int64_t n = point_count(tracker);
    require(records, "records", n);
    require(status, "status", n);
}

// A frame's result into the caller's arrays (uncertainty and report may be NULL).
void give_frame(const vantrel_host::FrameResult& frame, double* records, uint8_t* status, double* uncertainty,
                vantrel_host_frame_report* report) {
    // Each vector is copied in full with its size taken from the frame, so the caller's arrays
    // must hold what was checked for n points.
    std::copy(frame.records.begin(), frame.records.end(), records);
    // Each status is narrowed to one byte.
    for (size_t i = 0; i < frame.status.size(); ++i) status[i] = static_cast<uint8_t>(frame.status[i]);
    if (uncertainty != nullptr) std::copy(frame.uncertainty.begin(), frame.uncertainty.end(), uncertainty);
    if (report != nullptr) {
        *report = vantrel_host_frame_report{};
        report->valid_count = frame.valid_count;
        for (int k = 0; k < vantrel_host::point_status_count; ++k)
            report->status_count[k] = frame.counts[static_cast<size_t>(k)];
        report->noise = frame.noise;
        report->prepare_seconds = frame.prepare_seconds;
        report->start_seconds = frame.start_seconds;
        report->track_seconds = frame.track_seconds;
        report->reference_frame = frame.reference_frame;
        report->first_stage = frame.first_stage ? 1 : 0;
        report->engine_lines = frame.engine_lines;
    }
}

// Tracks a frame; the engine's lines are taken off standard output and kept.
vantrel_host::FrameResult track_keeping_engine_output(vantrel_host_tracker* tracker, const double* deformed,
                                                      int32_t rows, int32_t cols) {
    // If track throws, engine_output keeps the previous call's lines and nothing reaches the
    // caller's arrays.
    vantrel_host::FrameResult frame = tracker->tracker.track(image_from(deformed, rows, cols), true);
    // The lines move into the handle, replacing the previous call's; the frame's own string is
    // left moved-from, and neither give_frame nor the track entry reads it.
    tracker->engine_output = std::move(frame.engine_output);
    return frame;
}

} // namespace

extern "C" {

int32_t vantrel_host_parse_size(const char* text, int64_t* bytes) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(text, "text");
        require(bytes, "bytes");
        // parse_size signals failure with an empty optional; that becomes an ArgumentError quoting
        // the text, and *bytes is written only on success.
        const std::optional<int64_t> size = vantrel_host::parse_size(text);
        if (!size) throw ArgumentError("'" + std::string(text) + "' is not a size such as 512M or 2G");
        *bytes = *size;
    });
}

int32_t vantrel_host_run_memory(int32_t rows, int32_t cols, const vantrel_host_settings* settings,
                                int64_t num_points, int64_t* bytes) {
    // The plain form is the aimed form with VANTREL_HOST_MEMORY_DEFAULT.
    return vantrel_host_run_memory_aimed(rows, cols, settings, VANTREL_HOST_MEMORY_DEFAULT, num_points, bytes);
}

int32_t vantrel_host_run_memory_aimed(int32_t rows, int32_t cols, const vantrel_host_settings* settings,
                                      int64_t memory, int64_t num_points, int64_t* bytes) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(settings, "settings");
        require(bytes, "bytes");
        // The memory argument is checked and applied before the image size and the point count.
        const vantrel_host::TrackSettings s = aimed(to_track_settings(*settings), memory);
        require_image_size(rows, cols);
        require_count(num_points, "num_points");
        vantrel_host::validate_settings(s, rows, cols);
        vantrel_host::RunShape run = run_shape(rows, cols, s, num_points);
        // The estimate uses the aim memory_aim derives from the settings rather than s.memory as
        // given.
        run.settings.memory = vantrel_host::memory_aim(s);
        *bytes = vantrel_host::estimate_run_bytes(run);
        vantrel_host::require_run_memory(run, "tracker");
    });
}

int32_t vantrel_host_tracker_create(const double* reference, int32_t rows, int32_t cols, const int32_t* candidates,
                                    int64_t num_candidates, const vantrel_host_settings* settings,
                                    vantrel_host_tracker** tracker) {
    // Delegates with no mask.
    return vantrel_host_tracker_create_masked(reference, rows, cols, candidates, num_candidates, settings, nullptr,
                                              tracker);
}

int32_t vantrel_host_tracker_create_masked(const double* reference, int32_t rows, int32_t cols,
                                           const int32_t* candidates, int64_t num_candidates,
                                           const vantrel_host_settings* settings, const uint8_t* mask,
                                           vantrel_host_tracker** tracker) {
    // Delegates with the default memory aim.
    return vantrel_host_tracker_create_aimed(reference, rows, cols, candidates, num_candidates, settings, mask,
                                             VANTREL_HOST_MEMORY_DEFAULT, tracker);
}

int32_t vantrel_host_tracker_create_aimed(const double* reference, int32_t rows, int32_t cols,
                                          const int32_t* candidates, int64_t num_candidates,
                                          const vantrel_host_settings* settings, const uint8_t* mask, int64_t memory,
                                          vantrel_host_tracker** tracker) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        // Every argument is checked and the run's memory estimated before the mask is copied or
        // the tracker made; candidates holds two int32 per candidate.
        require(tracker, "tracker");
        require(settings, "settings");
        const vantrel_host::TrackSettings s = aimed(to_track_settings(*settings), memory);
        require_image_size(rows, cols);
        require(reference, "reference");
        require_count(num_candidates, "num_candidates");
        require(candidates, "candidates", num_candidates);
        vantrel_host::validate_settings(s, rows, cols);
        vantrel_host::require_run_memory(run_shape(rows, cols, s, num_candidates), "tracker");
        vantrel_host::Image mask_image;
        if (mask != nullptr) {
            mask_image.rows = rows;
            mask_image.cols = cols;
            // The product is taken in int64, so rows*cols cannot overflow int32; the mask's
            // rows*cols bytes are copied into the image.
            mask_image.pixels.assign(mask, mask + static_cast<int64_t>(rows) * cols);
        }
        // The SequenceTracker is built before make_unique allocates, and *tracker is set only
        // after both, so a throwing constructor leaves *tracker untouched; release hands ownership
        // to the caller.
        auto handle = std::make_unique<vantrel_host_tracker>(vantrel_host_tracker{
            vantrel_host::SequenceTracker(image_from(reference, rows, cols), points_from(candidates, num_candidates), s,
                                          mask != nullptr ? &mask_image : nullptr),
            {}});
        *tracker = handle.release();
    });
}

// Deleting NULL does nothing, so destroy accepts NULL.
void vantrel_host_tracker_destroy(vantrel_host_tracker* tracker) { delete tracker; }

// Not guarded: the count is the return value, so a NULL tracker gives -1 and sets the message
// directly.
int64_t vantrel_host_tracker_num_points(const vantrel_host_tracker* tracker) {
    if (tracker == nullptr) {
        set_last_error("tracker: NULL pointer");
        return -1;
    }
    return point_count(tracker);
}

int32_t vantrel_host_tracker_points(const vantrel_host_tracker* tracker, int32_t* points, uint8_t* kept) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(tracker, "tracker");
        require(points, "points", point_count(tracker));
        // kept has one byte per candidate, points two int32 per kept point. Example: 5 candidates
        // of which 3 are kept give 6 int32 in points and 5 bytes in kept.
        require(kept, "kept", static_cast<int64_t>(tracker->tracker.kept().size()));
        for (const vantrel_host::GridPoint& p : tracker->tracker.points()) {
            *points++ = p.x;
            *points++ = p.y;
        }
        std::copy(tracker->tracker.kept().begin(), tracker->tracker.kept().end(), kept);
    });
}

int32_t vantrel_host_tracker_get_state(const vantrel_host_tracker* tracker, double* records) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(tracker, "tracker");
        require(records, "records", point_count(tracker));
        // The state is copied as the tracker holds it, seven doubles per kept point.
        std::copy(tracker->tracker.state().begin(), tracker->tracker.state().end(), records);
    });
}

int32_t vantrel_host_tracker_set_state(vantrel_host_tracker* tracker, const double* records) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(tracker, "tracker");
        const int64_t n = point_count(tracker);
        require(records, "records", n);
        // Exactly 7 n doubles are read; with n 0 the vector is empty.
        tracker->tracker.set_state(std::vector<double>(records, records + 7 * n));
    });
}

int32_t vantrel_host_tracker_track(vantrel_host_tracker* tracker, const double* deformed, int32_t rows, int32_t cols,
                                   double* records, uint8_t* valid, vantrel_host_frame_info* info) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require_frame(tracker, deformed, rows, cols);
        const int64_t n = point_count(tracker);
        require(records, "records", n);
        require(valid, "valid", n);
        // The track call runs before any output is written, so a failing frame leaves records,
        // valid and info untouched.
        const vantrel_host::FrameResult frame = track_keeping_engine_output(tracker, deformed, rows, cols);
        std::copy(frame.records.begin(), frame.records.end(), records);
        std::copy(frame.valid.begin(), frame.valid.end(), valid);
        // info may be NULL; only these five fields are set.
        if (info != nullptr) {
            info->valid_count = frame.valid_count;
            info->left_image = frame.left_image;
            info->prepare_seconds = frame.prepare_seconds;
            info->track_seconds = frame.track_seconds;
            info->engine_lines = frame.engine_lines;
        }
    });
}

int32_t vantrel_host_tracker_track_frame(vantrel_host_tracker* tracker, const double* deformed, int32_t rows,
                                         int32_t cols, double* records, uint8_t* status, double* uncertainty,
                                         vantrel_host_frame_report* report) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require_frame(tracker, deformed, rows, cols);
        require_frame_outputs(tracker, records, status);
        // Argument and size checks precede tracking, and give_frame writes outputs only after the
        // frame has been tracked.
        give_frame(track_keeping_engine_output(tracker, deformed, rows, cols), records, status, uncertainty, report);
    });
}

int32_t vantrel_host_tracker_create_from_file(const char* path, const int32_t* candidates, int64_t num_candidates,
                                              const vantrel_host_settings* settings, int64_t memory,
                                              vantrel_host_tracker** tracker) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(tracker, "tracker");
        require(path, "path");
        require(settings, "settings");
        const vantrel_host::TrackSettings s = aimed(to_track_settings(*settings), memory);
        require_count(num_candidates, "num_candidates");
        require(candidates, "candidates", num_candidates);
        // Only the file's header is probed here, so settings and memory are checked against its
        // size before any samples are read.
        const vantrel_host::ImageInfo info = vantrel_host::probe_image(path);
        vantrel_host::validate_settings(s, info.rows, info.cols);
        vantrel_host::RunShape run = run_shape(info.rows, info.cols, s, num_candidates);
        // Gray samples are counted at their stored depth, others as 8 bytes. Example: a 16-bit
        // gray file counts 2 bytes per sample, an 8-bit one 1, a colour file 8.
        run.sample_bytes = info.gray ? info.bit_depth / 8 : 8;
        vantrel_host::require_run_memory(run, "tracker");
        // No mask is passed on this path.
        auto handle = std::make_unique<vantrel_host_tracker>(vantrel_host_tracker{
            vantrel_host::SequenceTracker(vantrel_host::read_image_samples(path),
                                          points_from(candidates, num_candidates), s),
            {}});
        *tracker = handle.release();
    });
}

int32_t vantrel_host_tracker_track_file(vantrel_host_tracker* tracker, const char* path, double* records,
                                        uint8_t* status, double* uncertainty, vantrel_host_frame_report* report) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(tracker, "tracker");
        require(path, "path");
        require_frame_outputs(tracker, records, status);
        // The whole frame is read before its size is compared, so a read failure is reported
        // before a size mismatch; the mismatch message names the file.
        vantrel_host::ImageSamples frame = vantrel_host::read_image_samples(path);
        const vantrel_host::SequenceTracker& t = tracker->tracker;
        if (frame.rows() != t.rows() || frame.cols() != t.cols())
            throw vantrel_host::HostError(std::string(path) + ": the image is " + std::to_string(frame.rows()) +
                                          " x " + std::to_string(frame.cols()) + ", the reference is " +
                                          std::to_string(t.rows()) + " x " + std::to_string(t.cols()));
        // The samples are moved into the tracker, and the engine lines replace the previous call's
        // as in track_keeping_engine_output.
        vantrel_host::FrameResult result = tracker->tracker.track(std::move(frame), true);
        tracker->engine_output = std::move(result.engine_output);
        give_frame(result, records, status, uncertainty, report);
    });
}

int32_t vantrel_host_tracker_run_waves_with(vantrel_host_tracker* tracker, vantrel_host_wave_runner runner,
                                            void* user) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(tracker, "tracker");
        // A NULL runner installs an empty function, which returns the waves to the tracker itself;
        // no reference-mode check is made then.
        if (runner == nullptr) {
            tracker->tracker.base().run_waves_with({});
            return;
        }
        // A runner is accepted only in the fixed reference mode.
        if (tracker->tracker.settings().reference != vantrel_host::ReferenceMode::fixed)
            throw ArgumentError("settings: waves run elsewhere measure every frame against the reference image "
                                "(reference mode fixed)");
        // runner and user are captured by value, so the function outlives this call; user is
        // dereferenced only by runner, whenever a later track call runs a wave.
        tracker->tracker.base().run_waves_with([runner, user](const std::vector<int32_t>& which,
                                                              const std::vector<double>& starts,
                                                              std::vector<double>& records,
                                                              std::vector<uint8_t>& off_image) {
            // Records are zeroed to seven doubles per point and off_image to one byte per point
            // before the runner fills them, so the runner always gets buffers of count entries.
            records.assign(7 * which.size(), 0.0);
            off_image.assign(which.size(), 0);
            // A non-zero return throws from inside the wave, which makes the surrounding track
            // call fail.
            if (runner(user, which.data(), starts.data(), static_cast<int64_t>(which.size()), records.data(),
                       off_image.data()) != 0)
                throw vantrel_host::HostError("a wave's engine calls failed where they were sent");
        });
    });
}

int32_t vantrel_host_tracker_wave_input(const vantrel_host_tracker* tracker, int64_t* serial, double* checkpoints,
                                        int64_t capacity, int64_t* count) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(tracker, "tracker");
        require(count, "count");
        const vantrel_host::ReferenceTracker& base = tracker->tracker.base();
        // *serial and *count are set before checkpoints is looked at, so a call with checkpoints
        // NULL still returns both.
        if (serial != nullptr) *serial = base.plain_inputs();
        // The count depends only on the image size, so it is known even before any frame input
        // exists.
        const int64_t needed = vantrel_host::ColumnCoefficients::checkpoint_count(base.rows(), base.cols());
        *count = needed;
        if (checkpoints == nullptr) return;
        require_capacity(capacity, needed, "checkpoints", "doubles");
        const std::vector<double> values = base.frame_checkpoints();
        // Before a frame's input is made the checkpoints do not match the count and the call
        // fails, which is why it belongs inside the wave runner.
        if (static_cast<int64_t>(values.size()) != needed)
            throw ArgumentError("tracker: no frame's input is made yet (call from the wave runner)");
        std::copy(values.begin(), values.end(), checkpoints);
    });
}

int32_t vantrel_host_tracker_reference_stats(const vantrel_host_tracker* tracker, double* stats) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(tracker, "tracker");
        // stats is checked against the kept-point count; the header gives two doubles per kept
        // point.
        require(stats, "stats", point_count(tracker));
        const std::vector<double>& s = tracker->tracker.base().reference_stats();
        std::copy(s.begin(), s.end(), stats);
    });
}

int32_t vantrel_host_tracker_engine_output(const vantrel_host_tracker* tracker, char* text, int64_t capacity,
                                           int64_t* length) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(tracker, "tracker");
        require(length, "length");
        // Empty until the first track call, afterwards the last call's lines.
        const std::string& out = tracker->engine_output;
        const auto size = static_cast<int64_t>(out.size());
        if (text != nullptr) {
            // capacity must exceed the length to leave room for the NUL. Example: 10 bytes of
            // lines need capacity 11; capacity 10 fails, the message asking for 11.
            if (capacity <= size)
                throw ArgumentError("capacity: " + std::to_string(capacity) + " bytes, the engine's lines need " +
                                    std::to_string(size + 1));
            std::copy(out.begin(), out.end(), text);
            text[size] = '\0';
        }
        *length = size;
    });
}

} // extern "C"
