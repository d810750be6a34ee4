// A frame's fields for ParaView and other VTK readers: a VTK XML file per
// frame and a .pvd time series over them. Points that lie on a lattice (a
// grid, possibly with holes from a region or a mask) are written as a
// structured grid (.vts), a hole as a node with NaN fields and status 255;
// any other point set as poly data (.vtp). Every field of the frame table is
// a named point array (u and v also as the vector "displacement"), the
// arrays in raw binary appended data. Points are (X, Y, 0) in the run's
// unit, Y down as in the image.
#pragma once
#include "fields/frame_fields.hpp"

#include <string>
#include <vector>

namespace vantrel_host {

// Writes <stem>.vts or <stem>.vtp atomically; returns the file's path.
std::string write_frame_vtk(const std::string& stem, const FrameFields& fields);

// The extension write_frame_vtk gives for these points: ".vts" or ".vtp".
std::string vtk_extension(const FrameFields& fields);

struct SeriesEntry {
    double time = 0;   // the frame number
    std::string file;  // relative to the .pvd
};

// The .pvd collection of a run's frames, written atomically.
void write_series_pvd(const std::string& path, const std::vector<SeriesEntry>& entries);

} // namespace vantrel_host
