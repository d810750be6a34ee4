// The single-frame pipeline of the tracker as it stood when the verify
// table was written (pre-filter both images, reference statistics, deformed
// input, one engine call searching +-search_radius around zero), kept frozen
// here as the yardstick for the time of the small-motion rows: seconds do
// not travel between machines, a ratio to this does.
#pragma once
#include "images/image.hpp"
#include "tracking/track_settings.hpp"

namespace vantrel_host {

// Wall time (s) of that pipeline on a pair with the settings' grid,
// subset, search, interpolation, pre-filter and threads.
double baseline_pipeline_seconds(const Image& reference, const Image& deformed, const TrackSettings& settings);

} // namespace vantrel_host
