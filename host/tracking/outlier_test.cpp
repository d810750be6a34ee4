// Normalised median test on the neighbours' first-order predictions.
#include "tracking/outlier_test.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel_host {
namespace {

// nth_element places the upper middle at h and puts every smaller value before it. For an even
// size, the lower middle is the largest of those. Example: {4,1,3,2} gives 3 at h = 2 and max(1,2)
// = 2, so the median is 2.5. The vector is reordered, so callers pass copies.
double median(std::vector<double>& v) {
    const size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + h, v.end());
    if (v.size() % 2 == 1) return v[h];
    const double upper = v[h];
    return 0.5 * (upper + *std::max_element(v.begin(), v.begin() + h));
}

} // namespace

void predict_from(const std::vector<GridPoint>& points, const std::vector<double>& records, size_t j, size_t i,
                  double& ux, double& uy) {
    // Point j's record holds its displacement and gradient, and the prediction extrapolates them
    // over the offset to point i. Example: j at row 10 with ux = 1 and dux_dx = 0.01, and i ten
    // rows below, gives ux = 1.1.
    const double* r = &records[7 * j];
    const double dx = double(points[i].x) - points[j].x, dy = double(points[i].y) - points[j].y;
    ux = r[0] + r[2] * dx + r[4] * dy;
    uy = r[1] + r[3] * dx + r[5] * dy;
}

std::vector<int32_t> find_outliers(const std::vector<GridPoint>& points, const PointNeighbours& neighbours,
                                   const std::vector<double>& records, const std::vector<uint8_t>& accepted,
                                   const OutlierTest& test) {
    std::vector<int32_t> out;
    // The neighbour lists are expected to have one offset more than there are points; otherwise no
    // point is reported.
    if (neighbours.offsets.size() != points.size() + 1) return out;
    std::vector<double> pu, pv, du, dv;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!accepted[i]) continue;
        pu.clear();
        pv.clear();
        for (const int32_t* j = neighbours.begin(i); j != neighbours.end(i); ++j) {
            // Only accepted neighbours predict, so rejected points never vouch for others.
            if (!accepted[static_cast<size_t>(*j)]) continue;
            double u, v;
            predict_from(points, records, static_cast<size_t>(*j), i, u, v);
            pu.push_back(u);
            pv.push_back(v);
        }
        const double ux = records[7 * i], uy = records[7 * i + 1];
        bool outlier = false;
        if (pu.empty()) {
            // A point with neighbours but none accepted is an outlier. A point with no neighbours
            // at all passes.
            outlier = neighbours.count(i) > 0;
        } else if (pu.size() == 1) {
            outlier = std::hypot(ux - pu[0], uy - pv[0]) > 0.5;
        } else {
            // Copies are taken because median reorders its argument. du and dv are then
            // overwritten with each prediction's distance from the median, in pu order.
            du = pu;
            dv = pv;
            const double mu = median(du), mv = median(dv);
            for (size_t k = 0; k < pu.size(); ++k) {
                du[k] = std::fabs(pu[k] - mu);
                dv[k] = std::fabs(pv[k] - mv);
            }
            // Example: predictions 1.0, 1.1, 0.9, 1.0 and 3.0 give a median of 1.0 and a median
            // distance of 0.1. With the defaults the bound is 2 * (0.1 + 0.1) = 0.4, so ux = 1.5
            // is an outlier. Failing on either axis is enough.
            const double ru = median(du), rv = median(dv);
            outlier = std::fabs(ux - mu) > test.threshold * (ru + test.epsilon) ||
                      std::fabs(uy - mv) > test.threshold * (rv + test.epsilon);
        }
        // Outliers are listed in increasing point index.
        if (outlier) out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

} // namespace vantrel_host
