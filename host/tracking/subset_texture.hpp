// How much texture each point's reference subset holds: the structure
// tensor of the subset, the sums of gx^2, gy^2 and gx gy of the image
// gradient (central differences, one-sided at the image edges). It bounds
// how well a displacement can be measured: along a direction d the random
// error is about sqrt(2) * noise / sqrt(d^T T d), so the weakest direction,
// the tensor's smaller eigenvalue, tells the worst case. A subset whose
// texture is one straight edge (the rim of a hole) has a large gradient
// energy but almost none along the edge.
#pragma once
#include "images/image.hpp"
#include "tracking/grid.hpp"
#include "tracking/subset_groups.hpp"

#include <vector>

namespace vantrel_host {

struct SubsetTexture {
    double gxx = 0, gyy = 0, gxy = 0;  // sums of gx^2, gy^2 and gx gy over the subset
    double flat = 0;                    // fraction of the subset's pixels that are flat (see below)
    // The gradient energy along the weakest direction.
    double weakest() const;
};

// Per point; points without a subset (group -1) get zeros. A pixel is flat
// when its squared gradient is below flat_fraction of the image's median
// squared gradient: in a speckle image only the odd plateau is, in a
// textureless area (a hole, a glare) every pixel.
constexpr double flat_fraction = 0.02;
std::vector<SubsetTexture> subset_texture(const Image& reference, const std::vector<GridPoint>& points,
                                          const PointSubsets& subsets);

// The predicted random error (px) of a point: sqrt(2) * noise / sqrt of its
// weakest gradient energy; infinite for a subset without texture.
double predicted_error(const SubsetTexture& t, double noise);

} // namespace vantrel_host
