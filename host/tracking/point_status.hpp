// What became of a point in a frame: valid, or lost with the reason.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel_host {

enum class PointStatus : uint8_t {
    valid = 0,
    lost_edge,         // its subset (or search window) would leave the image
    lost_correlation,  // the engine's correlation fell below --min-corr, or refinement failed
    lost_texture,      // its reference subset has too little texture to be tracked reliably
    lost_outlier,      // its displacement disagrees with its neighbours'
    lost_no_start,     // no accepted neighbour or seed to start from
    lost_mask,         // too little of its subset lies inside the mask
};

constexpr int point_status_count = 7;

// "valid", "lost:edge", "lost:correlation", "lost:texture", "lost:outlier",
// "lost:no-start", "lost:mask".
const char* point_status_name(PointStatus status);
std::optional<PointStatus> parse_point_status(const std::string& name);

// Points per status, indexed by the enum's value.
using StatusCounts = std::array<int64_t, point_status_count>;

} // namespace vantrel_host
