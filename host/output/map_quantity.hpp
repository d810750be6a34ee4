// What each map shows of a frame's fields: the values per point, the title
// with the unit or strain measure, a line saying what the quantity is, and
// the floor below which an automatic colour range does not shrink.
#pragma once
#include "fields/frame_fields.hpp"
#include "output/map_options.hpp"

#include <limits>
#include <string>
#include <vector>

namespace vantrel_host {

// One value per point; NaN where the point has none (lost, or a strain the
// window could not give).
std::vector<double> map_values(const FrameFields& f, MapField field);

// "u [px]", "e1 (green-lagrange)", "corr", ...
std::string map_title(const FrameFields& f, MapField field);
// "displacement along X", "major principal strain", ...
const char* map_description(MapField field);

// The smallest reach of an automatic range from its centre, so that noise
// on a still specimen is not spread over the whole colour scale: 0.05 px (in
// the run's unit) for displacements, 0.001 for strains, 0.025 for the
// correlation, none for the uncertainty.
double map_floor(const FrameFields& f, MapField field);
// The largest value the quantity can take (1 for the correlation).
double map_ceiling(MapField field);

constexpr double displacement_floor_px = 0.05;
constexpr double strain_floor = 0.001;
constexpr double correlation_floor = 0.025;

} // namespace vantrel_host
