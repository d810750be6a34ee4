// The bias curves of an accuracy series as a PNG: one panel per noise level
// and axis, mean error (px) against the sub-pixel shift, one coloured line
// per choice, a legend below.
#pragma once
#include "synthetic/accuracy_series.hpp"

#include <string>

namespace vantrel_host {

// `highlight` (may be null) is drawn thicker. Written atomically.
void write_accuracy_plot(const std::string& path, const AccuracySeries& series, const AccuracyChoice* highlight);

} // namespace vantrel_host
