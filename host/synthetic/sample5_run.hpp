// The DIC Challenge Sample 5 pair (a rigid shift of 0.10 px along both axes)
// tracked as the tool tracks it: a grid over the whole image, the given
// settings, one frame. Used by the accuracy probe and the end-to-end test.
#pragma once
#include "synthetic/error_stats.hpp"
#include "tracking/track_settings.hpp"

#include <string>
#include <vector>

namespace vantrel_host {

// Errors of (measured - truth), px, over the valid points.
using AxisError = ErrorStats;

struct Sample5Errors {
    int points = 0, valid = 0;
    AxisError ux, uy;
};

// The folder holding Sample5_Reference.tif and the shifted images, from
// VANTREL_DATA_DIR (the folder above dic-challenge-sample5) or `fallback`.
std::string sample5_folder(const std::string& fallback);

// Tracks Sample5_Reference.tif into `image` (a file of the folder) and
// compares with the truth (ux, uy both `truth`).
Sample5Errors track_sample5(const std::string& folder, const std::string& image, double truth,
                            const TrackSettings& settings);

} // namespace vantrel_host
