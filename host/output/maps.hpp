// The map files of a frame: one PNG per field asked for, named
// <prefix>_<field>.png (map_picture.hpp says what each shows).
#pragma once
#include "fields/frame_fields.hpp"
#include "images/image.hpp"
#include "output/map_options.hpp"
#include "output/map_picture.hpp"
#include "tracking/grid.hpp"

#include <string>
#include <vector>

namespace vantrel_host {

// The paths write_frame_maps writes, in the order of options.fields.
std::vector<std::string> frame_map_paths(const std::string& prefix, const MapOptions& options);

// Draws and writes (atomically) the maps of options.fields; returns their paths.
std::vector<std::string> write_frame_maps(const std::string& prefix, const Image& reference,
                                          const std::vector<GridPoint>& points, const FrameFields& fields,
                                          const MapOptions& options);
// The same over a base made once for the run (map_picture.hpp).
std::vector<std::string> write_frame_maps(const std::string& prefix, const MapBase& base, const FrameFields& fields,
                                          const MapOptions& options);

} // namespace vantrel_host
