// Mean, standard deviation and RMS of a list of errors.
#include "synthetic/error_stats.hpp"

#include <cmath>

namespace vantrel_host {

ErrorStats error_stats(const std::vector<double>& e) {
    ErrorStats s;
    if (e.empty()) return s;
    const double count = static_cast<double>(e.size());
    double sum = 0, dev = 0, sq = 0;
    for (double v : e) sum += v;
    s.mean = sum / count;
    for (double v : e) dev += (v - s.mean) * (v - s.mean);
    for (double v : e) sq += v * v;
    s.sd = std::sqrt(dev / count);
    s.rms = std::sqrt(sq / count);
    return s;
}

} // namespace vantrel_host
