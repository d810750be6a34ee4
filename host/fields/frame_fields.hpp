// Everything a frame's outputs show, per point: positions, displacements,
// gradients and strains in image axes (X the column index, to the right; Y
// the row index, down; u along X, v along Y) and in the run's length unit,
// with the point's correlation, status and predicted error. Every output
// (CSV, VTK, maps, Python) is made from this, so all agree.
#pragma once
#include "fields/strain_measures.hpp"
#include "fields/strain_window.hpp"
#include "tracking/point_status.hpp"
#include "tracking/reference_tracker.hpp"

#include <string>
#include <vector>

namespace vantrel_host {

// Length unit of positions and displacements: `scale` units per pixel.
struct LengthUnit {
    double scale = 1.0;
    std::string name = "px";
};

struct FieldOptions {
    StrainWindow window{81};
    StrainMeasure measure = StrainMeasure::green_lagrange;
    LengthUnit unit;
};

// Range checks, each failure a HostError naming the option: --strain-window
// 0 .. 100001 px or adaptive, --scale a positive finite number, --unit 1 to 15 letters,
// digits or '_' (it is part of column and file field names).
void validate_field_options(const FieldOptions& options);

// The strain window of the tool's defaults: a plane fit over 81 x 81 px.
// Chosen by measurement on a sinusoidal displacement field (README).
constexpr int default_strain_window = 81;

struct FrameFields {
    LengthUnit unit;
    StrainMeasure measure = StrainMeasure::green_lagrange;
    int reference_frame = 0;
    std::vector<double> X, Y;                      // the points, in unit
    std::vector<double> u, v;                      // displacements, in unit; NaN when lost
    std::vector<double> du_dX, du_dY, dv_dX, dv_dY;  // the gradient the strains come from; NaN when none
    std::vector<double> exx, eyy, exy;             // the measure's tensor components
    std::vector<double> e1, e2, angle;             // principal strains, angle of e1 from X (rad, towards +Y)
    std::vector<double> von_mises;
    std::vector<double> correlation;               // NaN when lost
    std::vector<PointStatus> status;
    std::vector<double> uncertainty;               // predicted random error, in unit; NaN when lost
    size_t size() const { return X.size(); }
};

FrameFields frame_fields(const std::vector<GridPoint>& points, const FrameResult& frame, const FieldOptions& options);

} // namespace vantrel_host
