// Mean, standard deviation and RMS of a list of errors (measured - truth).
#pragma once

#include <vector>

namespace vantrel_host {

struct ErrorStats {
    double mean = 0, sd = 0, rms = 0; // 0 for an empty list
};

ErrorStats error_stats(const std::vector<double>& errors);

} // namespace vantrel_host
