// Gradient sums of the reference subsets and the random error they predict.
#include "tracking/subset_texture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel_host {
namespace {

double gradient_x(const ImageView& im, int32_t x, int32_t y) {
    // x runs along rows. The difference is one-sided at the first and last row, and 0 when the
    // image has fewer than two rows.
    if (im.rows < 2) return 0.0;
    if (x == 0) return im.at(1, y) - im.at(0, y);
    if (x == im.rows - 1) return im.at(x, y) - im.at(x - 1, y);
    return 0.5 * (im.at(x + 1, y) - im.at(x - 1, y));
}

double gradient_y(const ImageView& im, int32_t x, int32_t y) {
    if (im.cols < 2) return 0.0;
    if (y == 0) return im.at(x, 1) - im.at(x, 0);
    if (y == im.cols - 1) return im.at(x, y) - im.at(x, y - 1);
    return 0.5 * (im.at(x, y + 1) - im.at(x, y - 1));
}

} // namespace

void append_gradient_energy(const ImageView& reference, int32_t x0, int32_t x1, std::vector<double>& energy) {
    // The first row is rounded up to a multiple of 3, so bands split anywhere sample the same rows
    // as one whole-image call (x0 = 4 starts at row 6). Rows are clamped to the image.
    for (int32_t x = (std::max(0, x0) + 2) / 3 * 3; x < std::min(x1, reference.rows); x += 3)
        for (int32_t y = 0; y < reference.cols; y += 3) {
            const double gx = gradient_x(reference, x, y), gy = gradient_y(reference, x, y);
            energy.push_back(gx * gx + gy * gy);
        }
}

double flat_level_of(std::vector<double>& energy) {
    if (energy.empty()) return 0.0;
    // nth_element reorders energy in place and takes the element at size / 2, the upper middle for
    // an even count. An empty energy gives a level of 0, so no pixel is flat.
    std::nth_element(energy.begin(), energy.begin() + static_cast<std::ptrdiff_t>(energy.size() / 2), energy.end());
    return flat_fraction * energy[energy.size() / 2];
}

void subset_texture_of(const ImageView& reference, const std::vector<GridPoint>& points, const PointSubsets& subsets,
                       double flat_level, const std::vector<size_t>& which, std::vector<SubsetTexture>& out) {
#pragma omp parallel for schedule(dynamic, 64)
    for (size_t k = 0; k < which.size(); ++k) {
        const size_t i = which[k];
        const int32_t g = subsets.group_of[i];
        // Points without a subset leave out[i] untouched; subset_texture's out is default-built,
        // so they keep zeros.
        if (g < 0) continue;
        SubsetTexture t;
        const std::vector<pixel_offset>& offsets = subsets.groups[static_cast<size_t>(g)].offsets;
        int64_t flat = 0;
        for (const pixel_offset& o : offsets) {
            const int32_t x = points[i].x + o.dx, y = points[i].y + o.dy;
            const double gx = gradient_x(reference, x, y), gy = gradient_y(reference, x, y);
            t.gxx += gx * gx;
            t.gyy += gy * gy;
            t.gxy += gx * gy;
            flat += gx * gx + gy * gy < flat_level ? 1 : 0;
        }
        // A subset with no offsets reports a flat fraction of 0.
        t.flat = offsets.empty() ? 0.0 : static_cast<double>(flat) / static_cast<double>(offsets.size());
        out[i] = t;
    }
}

std::vector<SubsetTexture> subset_texture(const ImageView& reference, const std::vector<GridPoint>& points,
                                          const PointSubsets& subsets) {
    // The image's median squared gradient, from every third row and column.
    std::vector<double> energy;
    append_gradient_energy(reference, 0, reference.rows, energy);
    std::vector<SubsetTexture> out(points.size());
    std::vector<size_t> all(points.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    subset_texture_of(reference, points, subsets, flat_level_of(energy), all, out);
    return out;
}

double SubsetTexture::weakest() const {
    // This is the smaller eigenvalue of the 2x2 tensor [[gxx, gxy], [gxy, gyy]]. For a pure edge,
    // gxx = 4 and gyy = gxy = 0 give mean 2 and half 2, so 2 - 2 = 0.
    const double mean = 0.5 * (gxx + gyy), half = 0.5 * (gxx - gyy);
    return mean - std::hypot(half, gxy);
}

double predicted_error(const SubsetTexture& t, double noise) { return predicted_error(t.weakest(), noise); }

double predicted_error(double weakest, double noise) {
    // The negated test sends zero, negative values from rounding, and NaN all to infinity.
    if (!(weakest > 0.0)) return std::numeric_limits<double>::infinity();
    return std::sqrt(2.0) * noise / std::sqrt(weakest);
}

} // namespace vantrel_host
