// The per-frame table: one line per point with
// x,y,ux,uy,dux_dx,duy_dx,dux_dy,duy_dy,corr,status,uncertainty: status is
// valid or lost:<reason> (a lost point has empty numbers), uncertainty the
// point's predicted random error in px.
#pragma once
#include "tracking/grid.hpp"
#include "tracking/sequence_tracker.hpp"

#include <string>
#include <vector>

namespace vantrel_host {

std::string frame_csv_text(const std::vector<GridPoint>& points, const FrameResult& frame);

// Written atomically.
void write_frame_csv(const std::string& path, const std::vector<GridPoint>& points, const FrameResult& frame);

} // namespace vantrel_host
