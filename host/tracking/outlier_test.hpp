// The neighbour-consistency test that rejects isolated wrong points: a
// normalised median test (as in particle image velocimetry) on what the
// neighbours predict. Each accepted neighbour j predicts the point's
// displacement from its own first-order shape, u_j + grad u_j (X - X_j);
// with med the median of these predictions and r the median of their
// distances to med, the point is an outlier when, along x or y,
// |u - med| > threshold * (r + epsilon). Predictions rather than the
// neighbours' own displacements keep the test sharp under rotation and
// strain, where neighbours differ by the gradient times the spacing.
#pragma once
#include "tracking/grid.hpp"
#include "tracking/point_neighbours.hpp"

#include <cstdint>
#include <vector>

namespace vantrel_host {

struct OutlierTest {
    double epsilon = 0.1;   // px: the noise floor of the residual spread
    double threshold = 2.0;
};

// records: seven doubles per point (ux, uy, dux_dx, duy_dx, dux_dy, duy_dy,
// c); accepted: 1 for the points that count. Returns the accepted points
// that fail the test. A point with fewer than two accepted neighbours is
// judged against the one it has (an outlier beyond 0.5 px of its
// prediction), and a point with no accepted neighbour although it has
// neighbours is an outlier: nothing confirms it.
std::vector<int32_t> find_outliers(const std::vector<GridPoint>& points, const PointNeighbours& neighbours,
                                   const std::vector<double>& records, const std::vector<uint8_t>& accepted,
                                   const OutlierTest& test = {});

// Displacement of point i predicted from point j's first-order shape.
void predict_from(const std::vector<GridPoint>& points, const std::vector<double>& records, size_t j, size_t i,
                  double& ux, double& uy);

} // namespace vantrel_host
