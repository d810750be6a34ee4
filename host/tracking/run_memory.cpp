// The memory a run needs, from its image size, mode and settings.
#include "tracking/run_memory.hpp"

#include "tracking/banded_input.hpp"
#include "tracking/patch_matcher.hpp"
#include "tracking/smoothed_image.hpp"

#include <algorithm>

namespace vantrel_host {
namespace {

constexpr int64_t double_bytes = 8;
constexpr int64_t program_bytes = int64_t{16} << 20;
constexpr int64_t engine_window_doubles = int64_t{1} << 18;  // the engine's largest search window

// Per pixel, everything but the deformed input.
int64_t bytes_per_pixel_besides_input(const RunShape& run) {
    // The reference and the frame: smoothed where they lie, or their samples.
    const int64_t image = run.sample_bytes > 0 ? run.sample_bytes : double_bytes;
    int64_t bytes = 2 * image;
    if (run.mask) bytes += double_bytes;
    if (run.files) bytes += 8;
    if (run.reads_ahead) bytes += image;
    bytes += 2 * double_bytes;  // a resampled frame and its coefficients
    if (run.settings.reference != ReferenceMode::fixed) bytes += 3 * double_bytes;
    return bytes;
}

// Everything but the images: points, engine scratch, the program.
int64_t bytes_besides_images(const RunShape& run) {
    const int64_t per_point = 161 + 144 + 57 * (std::max<int64_t>(run.frames_kept, 1) + 1);
    const int64_t size = run.settings.subset_size, radius = run.settings.search_radius;
    const int64_t subset_pixels = size * size;  // a circle holds fewer
    const int64_t offsets = (2 * radius + 1) * (2 * radius + 1);
    const int64_t window = std::min(engine_window_doubles, (size + 2 * radius) * (size + 2 * radius));
    const int64_t per_thread = double_bytes * (14 * subset_pixels + offsets + window) + 1024;
    return program_bytes + std::max<int64_t>(run.points, 0) * per_point + map_bytes(run) +
           static_cast<int64_t>(effective_threads(run.settings)) * per_thread + double_bytes * (subset_pixels + offsets);
}

// Trackers that each keep a deformed input and a first stage: the
// reference's, and an updated reference's.
int64_t trackers(const RunShape& run) { return run.settings.reference == ReferenceMode::fixed ? 1 : 2; }

// The first stage of each tracker: its checkpoints of the reference, and one
// match in flight per thread.
int64_t first_stage_bytes(const RunShape& run) {
    const int64_t per_match = PatchMatcher::bytes_per_match(PatchMatcher::half_for(run.settings.subset_size),
                                                            PatchMatcher::range_for(run.rows, run.cols), run.cols);
    return trackers(run) * (PatchMatcher::bytes_kept(run.rows, run.cols) +
                            static_cast<int64_t>(effective_threads(run.settings)) * per_match);
}

int64_t whole_table_bytes(const RunShape& run) {
    return static_cast<int64_t>(run.rows) * run.cols * deformed_input_bytes_per_pixel(run.settings.mode);
}

// The smoothed rows' least: two blocks (images held as samples).
int64_t least_pages(const RunShape& run) {
    return run.sample_bytes > 0 ? 2 * int64_t{smoothed_block_rows} * run.cols * double_bytes : 0;
}

// The B-spline table's checkpoints along x, kept while it is made in blocks:
// two rows in ColumnCoefficients::kColumnCheckpoint and two more.
int64_t table_checkpoint_bytes(const RunShape& run) {
    if (run.settings.mode != InterpMode::bspline_table) return 0;
    const int64_t every = ColumnCoefficients::kColumnCheckpoint;
    return (2 * ((run.rows + every - 1) / every) + 2) * run.cols * double_bytes;
}

} // namespace

int64_t map_bytes(const RunShape& run) {
    if (!run.maps) return 0;
    return 4 * std::min(7, effective_threads(run.settings)) * run.map_pixels + 64 * std::max<int64_t>(run.points, 0);
}

int64_t deformed_input_bytes_per_pixel(InterpMode mode) {
    return deformed_input_form(mode).image_form == 6 ? deformed_input_form(mode).coef_stride * double_bytes : 0;
}

int64_t run_bytes_per_pixel(const RunShape& run) {
    return bytes_per_pixel_besides_input(run) + deformed_input_bytes_per_pixel(run.settings.mode);
}

int64_t deformed_input_budget(const RunShape& run) {
    const int64_t whole = whole_table_bytes(run);
    if (run.settings.memory <= 0) return whole;
    const int64_t pixels = static_cast<int64_t>(run.rows) * run.cols;
    const int64_t rest = bytes_besides_images(run) + first_stage_bytes(run) + pixels * bytes_per_pixel_besides_input(run);
    // Per tracker the table B and, with images held as samples, two
    // images' smoothed rows of least_pages + B / 16 each: 9 / 8 B in all.
    const int64_t per_tracker =
        (run.settings.memory - rest) / trackers(run) - 2 * least_pages(run) - table_checkpoint_bytes(run);
    return std::clamp<int64_t>(run.sample_bytes > 0 ? per_tracker / 9 * 8 : per_tracker, 0, whole);
}

int64_t smoothed_page_budget(const RunShape& run) {
    const int64_t whole = static_cast<int64_t>(run.rows) * run.cols * double_bytes;
    if (run.settings.memory <= 0) return whole;
    return std::min(whole, least_pages(run) + deformed_input_budget(run) / 16);
}

int64_t table_bytes_kept(const RunShape& run) {
    const int64_t whole = whole_table_bytes(run);
    const int64_t budget = deformed_input_budget(run);
    if (budget >= whole) return whole;
    // At least three blocks of input_reach rows, and for the B-spline table
    // its checkpoints along x: two rows in ColumnCoefficients::kColumnCheckpoint
    // and two more.
    const int64_t row = whole / std::max(1, run.rows);
    const int64_t least = 3 * row * std::min<int64_t>(run.rows, input_reach(run.settings.subset_size,
                                                                          run.settings.search_radius));
    int64_t kept = std::min(whole, std::max(budget, least));  // an image of fewer blocks keeps them all
    return kept + table_checkpoint_bytes(run);
}

int64_t estimate_run_bytes(const RunShape& run) {
    const int64_t pixels = static_cast<int64_t>(run.rows) * run.cols;
    const int64_t pages = run.sample_bytes > 0 ? 2 * smoothed_page_budget(run) : 0;
    return bytes_besides_images(run) + first_stage_bytes(run) + pixels * bytes_per_pixel_besides_input(run) +
           trackers(run) * (table_bytes_kept(run) + pages);
}

int64_t estimate_deformed_input_bytes(int32_t rows, int32_t cols, InterpMode mode) {
    const int64_t stride = deformed_input_form(mode).coef_stride;
    const int64_t input = std::max(deformed_input_bytes_per_pixel(mode), double_bytes);  // the pixel modes copy the image
    return static_cast<int64_t>(rows) * cols * (double_bytes + input + stride * double_bytes);
}

} // namespace vantrel_host
