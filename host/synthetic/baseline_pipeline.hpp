// The single-frame pipeline of the tracker as it stood when the verify
// table was written (pre-filter both images, reference statistics, deformed
// input, one engine call searching +-search_radius around zero), kept frozen
// here as the yardstick for the time of the small-motion rows: seconds do
// not travel between machines, a ratio to this does.
#pragma once
#include "images/image.hpp"
#include "tracking/track_settings.hpp"

namespace vantrel_host {

// The settings of that tracker's defaults (a 21 px square subset on a
// 10 px grid, search +-3, B-spline cells on images smoothed with sigma 0.8,
// min-corr 0.6), frozen too, with the given thread count (0: all cores).
TrackSettings baseline_settings(int threads);

// Wall time (s) of that pipeline on a pair, with baseline_settings(threads).
double baseline_pipeline_seconds(const Image& reference, const Image& deformed, int threads);

} // namespace vantrel_host
