// Names of the point statuses as they appear in tables and summaries.
#include "tracking/point_status.hpp"

namespace vantrel_host {

// Returns string literals, or "?" for a value outside the enum's seven names.
const char* point_status_name(PointStatus status) {
    switch (status) {
    case PointStatus::valid: return "valid";
    case PointStatus::lost_edge: return "lost:edge";
    case PointStatus::lost_correlation: return "lost:correlation";
    case PointStatus::lost_texture: return "lost:texture";
    case PointStatus::lost_outlier: return "lost:outlier";
    case PointStatus::lost_no_start: return "lost:no-start";
    case PointStatus::lost_mask: return "lost:mask";
    }
    return "?";
}

std::optional<PointStatus> parse_point_status(const std::string& name) {
    // Tries each value from 0 to point_status_count - 1 and compares its name exactly, so this
    // depends on the values being contiguous from 0; an unknown name gives nullopt.
    for (int k = 0; k < point_status_count; ++k)
        if (name == point_status_name(static_cast<PointStatus>(k))) return static_cast<PointStatus>(k);
    return std::nullopt;
}

} // namespace vantrel_host
