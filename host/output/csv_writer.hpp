// The tables of a run. One line per point, in image axes (X the column,
// to the right; Y the row, down; u along X, v along Y) and the run's unit:
//   frame,X_<unit>,Y_<unit>,u_<unit>,v_<unit>,du_dX,du_dY,dv_dX,dv_dY,
//   exx,eyy,exy,e1,e2,von_mises,corr,status,uncertainty_<unit>,reference
// status is valid or lost:<reason> (a lost point has empty numbers, a point
// without a strain window empty gradients and strains), uncertainty the
// point's predicted random error, reference the frame it was measured
// against (0: the reference image). The frame table holds one frame; the
// long table every frame of a run, one after the other, under one header.
#pragma once
#include "fields/frame_fields.hpp"

#include <string>

namespace vantrel_host {

std::string table_header(const LengthUnit& unit);
// The lines of one frame (numbered from 1), without the header.
std::string table_rows(size_t frame, const FrameFields& fields);
// Rows of points first .. end - 1 only.
std::string table_rows(size_t frame, const FrameFields& fields, size_t first, size_t end);

// header + rows, written atomically.
void write_frame_table(const std::string& path, size_t frame, const FrameFields& fields);

} // namespace vantrel_host
