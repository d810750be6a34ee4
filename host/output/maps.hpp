// Pictures of a frame's results a person can read at a glance: each field
// is painted as a coloured block around every valid point, over the
// reference image in gray, with a colour bar, its range (the 1st to the 99th
// percentile of the values shown) and a title; lost points are solid dark
// blocks, counted under the colour bar.
#pragma once
#include "images/image.hpp"
#include "output/canvas.hpp"
#include "tracking/grid.hpp"
#include "tracking/sequence_tracker.hpp"

#include <string>
#include <vector>

namespace vantrel_host {

// One field over the points; values of points with valid[i] == 0 are ignored.
// With no valid point the panel has no colour bar and says there is nothing to show.
Canvas render_map(const Image& reference, const std::vector<GridPoint>& points,
                  const std::vector<double>& values, const std::vector<uint8_t>& valid,
                  int block, const std::string& title);

// The paths of the seven maps of a frame, <prefix>_<field>.png for field in
// ux, uy, umag, corr, exx, eyy, exy.
std::vector<std::string> frame_map_paths(const std::string& prefix);

// The seven maps of a frame, written atomically as <prefix>_<field>.png for
// field in ux, uy, umag, corr, exx, eyy, exy. Returns the file names.
std::vector<std::string> write_frame_maps(const std::string& prefix, const Image& reference,
                                          const std::vector<GridPoint>& points, const FrameResult& frame,
                                          int block);

} // namespace vantrel_host
