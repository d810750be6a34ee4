// How much texture each point's reference subset holds: the sums of the
// squared image gradient along x (rows) and y (columns) over the subset,
// with central differences (one-sided at the image edges). They bound how
// well a displacement can be measured: the random error along x is about
// sqrt(2) * noise / sqrt(sum gx^2).
#pragma once
#include "images/image.hpp"
#include "tracking/grid.hpp"
#include "tracking/subset_groups.hpp"

#include <vector>

namespace vantrel_host {

struct SubsetTexture {
    double gxx = 0, gyy = 0;  // sum of gx^2 and of gy^2 over the subset
    double weakest() const { return gxx < gyy ? gxx : gyy; }
};

// Per point; points without a subset (group -1) get zeros.
std::vector<SubsetTexture> subset_texture(const Image& reference, const std::vector<GridPoint>& points,
                                          const PointSubsets& subsets);

// The predicted random error (px) of a point: sqrt(2) * noise / sqrt of its
// weakest gradient sum; infinite for a subset without texture.
double predicted_error(const SubsetTexture& t, double noise);

} // namespace vantrel_host
