// Range checks of the run settings and the thread count in use.
#include "tracking/track_settings.hpp"

#include "error.hpp"

#include <omp.h>

#include <cmath>
#include <string>

namespace vantrel_host {

int effective_threads(const TrackSettings& settings) {
    return settings.threads > 0 ? settings.threads : omp_get_num_procs();
}

const char* reference_mode_name(ReferenceMode mode) {
    switch (mode) {
    case ReferenceMode::fixed: return "fixed";
    case ReferenceMode::incremental: return "incremental";
    case ReferenceMode::automatic: return "auto";
    }
    return "?";
}

std::optional<ReferenceMode> parse_reference_mode(const std::string& name) {
    for (ReferenceMode m : {ReferenceMode::fixed, ReferenceMode::incremental, ReferenceMode::automatic})
        if (name == reference_mode_name(m)) return m;
    return std::nullopt;
}

const char* shape_name(SubsetShape shape) {
    return shape == SubsetShape::circle ? "circle" : "square";
}

void validate_settings(const TrackSettings& s, int32_t rows, int32_t cols) {
    if (s.subset_size < 3 || s.subset_size % 2 == 0 || s.subset_size > 1001)
        throw HostError("--subset: " + std::to_string(s.subset_size) + " is not an odd size from 3 to 1001");
    if (s.step < 1 || s.step > 100000)
        throw HostError("--step: " + std::to_string(s.step) + " is not between 1 and 100000");
    if (s.search_radius < 0 || s.search_radius > 200)
        throw HostError("--search: " + std::to_string(s.search_radius) + " is not between 0 and 200");
    if (s.threads < 0 || s.threads > 1024)
        throw HostError("--threads: " + std::to_string(s.threads) + " is not between 0 (all cores) and 1024");
    if (!(s.min_corr >= -1.0 && s.min_corr <= 1.0))
        throw HostError("--min-corr: value is not between -1 and 1");
    if (s.max_iter < 1 || s.max_iter > 10000)
        throw HostError("--max-iter: " + std::to_string(s.max_iter) + " is not between 1 and 10000");
    if (!(s.tol > 0.0 && std::isfinite(s.tol)))
        throw HostError("--tol: value is not a positive number");
    if (!(s.prefilter >= 0.0 && s.prefilter <= 10.0))
        throw HostError("--prefilter: value is not a sigma from 0 (off) to 10 pixels");
    if (rows > 0 && cols > 0) {
        // Reference subset inside the image, and the search window of a
        // point that does not move at least two pixels from every edge.
        const long long need = static_cast<long long>(s.subset_size) + 2LL * s.search_radius + 4;
        if (s.subset_size > rows || s.subset_size > cols)
            throw HostError("--subset: a " + std::to_string(s.subset_size) + " px subset is larger than the " +
                            std::to_string(rows) + " x " + std::to_string(cols) + " image");
        if (need > rows || need > cols)
            throw HostError("--search: subset " + std::to_string(s.subset_size) + " with search +-" +
                            std::to_string(s.search_radius) + " does not fit the " + std::to_string(rows) +
                            " x " + std::to_string(cols) + " image");
    }
}

} // namespace vantrel_host
