// Range checks of the run settings and the thread count in use.
#include "tracking/track_settings.hpp"

#include "error.hpp"
#include "limits.hpp"

#include <omp.h>

#include <cmath>
#include <string>

namespace vantrel_host {

int effective_threads(const TrackSettings& settings) {
    // A threads setting that is not positive means all processors that OpenMP reports.
    return settings.threads > 0 ? settings.threads : omp_get_num_procs();
}

const char* reference_mode_name(ReferenceMode mode) {
    switch (mode) {
    case ReferenceMode::fixed: return "fixed";
    case ReferenceMode::incremental: return "incremental";
    case ReferenceMode::automatic: return "auto";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

std::optional<ReferenceMode> parse_reference_mode(const std::string& name) {
    // Matches the names reference_mode_name gives, so "auto" parses to automatic and "automatic"
    // does not.
    for (ReferenceMode m : {ReferenceMode::fixed, ReferenceMode::incremental, ReferenceMode::automatic})
        if (name == reference_mode_name(m)) return m;
    return std::nullopt;
}

const char* shape_name(SubsetShape shape) {
    // Any shape other than circle is named square.
    return shape == SubsetShape::circle ? "circle" : "square";
}

void validate_settings(const TrackSettings& s, int32_t rows, int32_t cols) {
    auto check = [](const char* option, const std::string& fault) {
        // An empty fault string means the check passed.
        if (!fault.empty()) throw HostError(std::string(option) + ": " + fault);
    };
    check("--subset", limits::subset_size_fault(s.subset_size));
    check("--step", limits::step_fault(s.step));
    check("--search", limits::search_radius_fault(s.search_radius));
    check("--threads", limits::threads_fault(s.threads));
    // Written as a negated range test, so NaN fails too.
    if (!(s.min_corr >= -1.0 && s.min_corr <= 1.0))
        throw HostError("--min-corr: value is not between -1 and 1");
    check("--max-iter", limits::iterations_fault(s.max_iter));
    // Rejects zero, negative values, NaN and infinity.
    if (!(s.tol > 0.0 && std::isfinite(s.tol)))
        throw HostError("--tol: value is not a positive number");
    check("--prefilter", limits::prefilter_fault(s.prefilter));
    // The fit checks run only when an image size is given; with the default 0 they are skipped.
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
