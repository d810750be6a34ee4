// Everything that shapes a run, with the defaults of the command-line tool.
#pragma once
#include "tracking/deformed_input.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"

#include <optional>
#include <string>

namespace vantrel_host {

// Which image a frame is measured against. Displacements are always from
// the reference image.
//   fixed: the reference image, every frame (the deformed image is resampled
//     through the motion so far, so large accumulated strain is followed).
//   incremental: the last frame that kept at least half of its points; the
//     displacements add up from frame to frame (for speckle that changes
//     its look over a sequence).
//   automatic ("auto"): the reference image until a frame keeps less than
//     90 % of what the last good frame kept; then the last good frame, and
//     so on.
enum class ReferenceMode { fixed, incremental, automatic };

const char* reference_mode_name(ReferenceMode mode);  // "fixed", "incremental", "auto"
std::optional<ReferenceMode> parse_reference_mode(const std::string& name);

struct TrackSettings {
    int subset_size = 21;                 // odd, pixels across
    SubsetShape shape = SubsetShape::square;
    int step = 10;                        // grid spacing, pixels
    // Search offsets -r .. r along both axes around each point's predicted
    // start: the first stage and the neighbours' predictions bring every
    // start within a pixel or two, so the search only absorbs the rest.
    int search_radius = 2;
    // B-spline cells on images smoothed with a Gaussian of sigma 0.8 px: the
    // smallest bias on real and noisy images (README, "Accuracy").
    InterpMode mode = InterpMode::bspline_table;
    double prefilter = 0.8;               // Gaussian sigma (px) applied to both images, 0: off
    int threads = 0;                      // 0: all cores
    double min_corr = 0.8;                // correlation below this marks a point lost (see README: wrong matches reach 0.6 to 0.7)
    // The cheapest iteration cap and tolerance whose errors match those of
    // 20 and 1e-4 to four decimals (README, "Accuracy").
    int max_iter = 10;
    double tol = 5e-4;                    // update norm that ends the refinement
    int chunk_size = 16;                  // points per scheduling chunk
    ReferenceMode reference = ReferenceMode::fixed;
    std::optional<Roi> roi;
    // Bytes the run aims to stay within: the deformed input's table, the
    // largest part of a run, is made in blocks of rows that fit what the
    // rest leaves (README, "Memory"). 0: no aim, the whole table at once.
    // 1 GiB by default, in the tool, the C interface and the Python package.
    // Results do not depend on it.
    int64_t memory = int64_t{1} << 30;
};

// Threads actually used: settings.threads, or all cores when it is 0.
int effective_threads(const TrackSettings& settings);

// Range checks of every field, each failure a HostError naming the option
// (--subset, --step, ...). With rows, cols > 0 it also checks that the
// subset plus the search area fits the image.
void validate_settings(const TrackSettings& settings, int32_t rows = 0, int32_t cols = 0);

const char* shape_name(SubsetShape shape);

} // namespace vantrel_host
