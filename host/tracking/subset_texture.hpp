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
std::vector<SubsetTexture> subset_texture(const ImageView& reference, const std::vector<GridPoint>& points,
                                          const PointSubsets& subsets);

// The same in parts, for an image held a band of rows at a time:
// the squared gradients of rows x0 .. x1 - 1 that the median is taken from
// (every third row and column; they read rows x0 - 1 .. x1), appended to
// energy; the flat level of them all; the points `which` (their subsets and
// one row around them read) into out.
void append_gradient_energy(const ImageView& reference, int32_t x0, int32_t x1, std::vector<double>& energy);
double flat_level_of(std::vector<double>& energy);
void subset_texture_of(const ImageView& reference, const std::vector<GridPoint>& points, const PointSubsets& subsets,
                       double flat_level, const std::vector<size_t>& which, std::vector<SubsetTexture>& out);

// The predicted random error (px) of a point: sqrt(2) * noise / sqrt of its
// weakest gradient energy; infinite for a subset without texture.
double predicted_error(const SubsetTexture& t, double noise);
// The same from the weakest gradient energy alone.
double predicted_error(double weakest, double noise);

} // namespace vantrel_host
