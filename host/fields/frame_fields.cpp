// A frame's per-point fields in image axes and the run's unit.
#include "fields/frame_fields.hpp"

#include "error.hpp"

#include <cctype>
#include <cmath>
#include <string>
#include <limits>

namespace vantrel_host {

// The size check lets the adaptive value (-1) through even though it is below zero; any other size
// outside 0 to 100001 is rejected.
void validate_field_options(const FieldOptions& o) {
    if ((o.window.size < 0 || o.window.size > 100001) && o.window.size != StrainWindow::adaptive)
        throw HostError("--strain-window: " + std::to_string(o.window.size) +
                        " is not between 0 and 100001 pixels (nor auto)");
    // Written as a negated positive test so that NaN, which fails every comparison, is rejected
    // along with zero, negatives and infinities.
    if (!(o.unit.scale > 0.0 && std::isfinite(o.unit.scale)))
        throw HostError("--scale: value is not a positive number (length units per pixel)");
    bool ok = !o.unit.name.empty() && o.unit.name.size() <= 15;
    // The cast to unsigned char keeps a negative char value out of isalnum, where it would be
    // undefined.
    for (char c : o.unit.name) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!ok) throw HostError("--unit: '" + o.unit.name + "' is not 1 to 15 letters, digits or '_'");
}

// Every vector starts as NaN and every status as lost_no_start; positions and status are then set
// for each point, the rest only for valid points.
FrameFields frame_fields(const std::vector<GridPoint>& points, const FrameResult& frame, const FieldOptions& options) {
    const size_t n = points.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double s = options.unit.scale;
    FrameFields f;
    f.unit = options.unit;
    f.measure = options.measure;
    f.reference_frame = frame.reference_frame;
    for (auto* v : {&f.X, &f.Y, &f.u, &f.v, &f.du_dX, &f.du_dY, &f.dv_dX, &f.dv_dY, &f.exx, &f.eyy, &f.exy, &f.e1,
                    &f.e2, &f.angle, &f.von_mises, &f.correlation, &f.uncertainty})
        v->assign(n, nan);
    f.status.assign(n, PointStatus::lost_no_start);
    const std::vector<DisplacementGradient> g = windowed_gradients(points, frame.records, frame.valid, options.window);
    for (size_t i = 0; i < n; ++i) {
        // The grid point's x is its row and y its column, so X comes from y: row 10, column 4 at
        // scale 0.5 gives X = 2, Y = 5.
        f.X[i] = s * points[i].y;
        f.Y[i] = s * points[i].x;
        // The tracker's own status is used where it has one for this point; otherwise the status
        // follows from the valid flag alone.
        f.status[i] = i < frame.status.size() ? frame.status[i]
                      : frame.valid[i]        ? PointStatus::valid
                                              : PointStatus::lost_correlation;
        if (!frame.valid[i]) continue;
        const double* r = &frame.records[7 * i];
        f.u[i] = s * r[1];  // the record's x is the row: u along X is its uy
        f.v[i] = s * r[0];
        f.correlation[i] = r[6];
        // A shorter uncertainty vector leaves the remaining points at NaN.
        if (i < frame.uncertainty.size()) f.uncertainty[i] = s * frame.uncertainty[i];
        // The gradients and strains are not multiplied by s, because they are ratios of two
        // lengths in the same unit.
        f.du_dX[i] = g[i].du_dx;
        f.du_dY[i] = g[i].du_dy;
        f.dv_dX[i] = g[i].dv_dx;
        f.dv_dY[i] = g[i].dv_dy;
        const StrainTensor e = strain_of(g[i], options.measure);
        f.exx[i] = e.exx;
        f.eyy[i] = e.eyy;
        f.exy[i] = e.exy;
        f.e1[i] = e.e1;
        f.e2[i] = e.e2;
        f.angle[i] = e.angle;
        f.von_mises[i] = e.von_mises;
    }
    return f;
}

} // namespace vantrel_host
