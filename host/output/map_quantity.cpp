// Values, titles and floors of the maps' quantities.
#include "output/map_quantity.hpp"

#include <cmath>

namespace vantrel_host {

std::vector<double> map_values(const FrameFields& f, MapField field) {
    switch (field) {
    case MapField::umag: {
        std::vector<double> m(f.size());
        // hypot avoids the overflow that squaring very large components could cause; for example,
        // u 3 and v 4 give 5.
        for (size_t i = 0; i < m.size(); ++i) m[i] = std::hypot(f.u[i], f.v[i]);
        return m;
    }
    case MapField::u: return f.u;
    case MapField::v: return f.v;
    case MapField::exx: return f.exx;
    case MapField::eyy: return f.eyy;
    case MapField::exy: return f.exy;
    case MapField::e1: return f.e1;
    case MapField::e2: return f.e2;
    case MapField::von_mises: return f.von_mises;
    case MapField::corr: return f.correlation;
    case MapField::uncertainty: return f.uncertainty;
    }
    // This is reached only by a value outside the enumerators, and it gives no values.
    return {};
}

std::string map_title(const FrameFields& f, MapField field) {
    // The unit is added to displacements and the uncertainty, and the strain measure to strains.
    // The correlation has neither.
    const std::string unit = " [" + f.unit.name + "]";
    const std::string measure = std::string(" (") + strain_measure_name(f.measure) + ")";
    switch (field) {
    case MapField::umag:
    case MapField::u:
    case MapField::v:
    case MapField::uncertainty: return map_field_name(field) + unit;
    case MapField::corr: return "corr";
    case MapField::von_mises: return "von Mises" + measure;
    // This covers exx, eyy, exy, e1 and e2.
    default: return map_field_name(field) + measure;
    }
}

const char* map_description(MapField field) {
    switch (field) {
    case MapField::umag: return "displacement magnitude";
    case MapField::u: return "displacement along X";
    case MapField::v: return "displacement along Y";
    case MapField::exx: return "normal strain along X";
    case MapField::eyy: return "normal strain along Y";
    case MapField::exy: return "shear strain (tensor)";
    case MapField::e1: return "major principal strain";
    case MapField::e2: return "minor principal strain";
    case MapField::von_mises: return "equivalent strain";
    case MapField::corr: return "correlation coefficient";
    case MapField::uncertainty: return "predicted random error";
    }
    return "";
}

double map_floor(const FrameFields& f, MapField field) {
    switch (field) {
    case MapField::umag:
    case MapField::u:
    // The floor is set in pixels and scaled into the run's unit: 0.05 x f.unit.scale, so 0.005
    // when that scale is 0.1.
    case MapField::v: return displacement_floor_px * f.unit.scale;
    case MapField::corr: return correlation_floor;
    case MapField::uncertainty: return 0.0;
    default: return strain_floor;
    }
}

double map_ceiling(MapField field) {
    // Only the correlation has a bound above; every other quantity gets infinity, meaning no
    // ceiling.
    return field == MapField::corr ? 1.0 : std::numeric_limits<double>::infinity();
}

} // namespace vantrel_host
