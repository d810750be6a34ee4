// Neighbour lists of the tracked points through a bucket grid.
#include "tracking/point_neighbours.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vantrel_host {
namespace {

// Points are hashed by floor(coordinate / cell) into square cells, each map entry listing the
// indices of its points in input order.
struct Buckets {
    double cell;
    std::unordered_map<int64_t, std::vector<int32_t>> map;

    int64_t key(int64_t bx, int64_t by) const { return bx * 4294967311LL + by; }
    // Floor rather than truncation keeps negative coordinates in their own cells: with cell 2, v =
    // -0.5 gives cell -1, not 0.
    int64_t at(double v) const { return static_cast<int64_t>(std::floor(v / cell)); }

    Buckets(const std::vector<GridPoint>& points, double c) : cell(c) {
        for (size_t i = 0; i < points.size(); ++i)
            map[key(at(points[i].x), at(points[i].y))].push_back(static_cast<int32_t>(i));
    }

    // Calls f(j) for every point in the buckets within `reach` buckets of p.
    template <class F>
    void around(const GridPoint& p, int reach, F&& f) const {
        // The visited block is (2 reach + 1)^2 cells around p's cell, so every point within reach
        // * cell of p is reached, along with some farther ones.
        const int64_t bx = at(p.x), by = at(p.y);
        for (int64_t dx = -reach; dx <= reach; ++dx)
            for (int64_t dy = -reach; dy <= reach; ++dy) {
                const auto it = map.find(key(bx + dx, by + dy));
                if (it != map.end())
                    for (int32_t j : it->second) f(j);
            }
    }
};

double distance2(const GridPoint& a, const GridPoint& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The median distance to the nearest other point, from buckets that grow
// until each point has found one (capped: beyond 64 cells it stays 0).
double median_nearest(const std::vector<GridPoint>& points) {
    // With fewer than two points there is no nearest distance, and a spacing of 0 leaves
    // find_neighbours with empty lists.
    if (points.size() < 2) return 0.0;
    // A first cell size from the points' extent and count.
    int32_t x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const GridPoint& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double area = std::max(1.0, (double(x1) - x0 + 1) * (double(y1) - y0 + 1));
    // The cell is sized for about one point per cell: 100 points spanning 100 x 100 pixels give
    // area 10000 and cell sqrt(100) = 10.
    const double cell = std::max(1.0, std::sqrt(area / double(points.size())));
    const Buckets b(points, cell);
    std::vector<double> nearest(points.size(), 0.0);
    for (size_t i = 0; i < points.size(); ++i) {
        double best = -1.0;
        // Reach runs 1, 2, 4, ..., 64 and stops at the first reach where any other point turns up.
        for (int reach = 1; reach <= 64 && best < 0.0; reach *= 2)
            b.around(points[i], reach, [&](int32_t j) {
                if (static_cast<size_t>(j) == i) return;
                const double d = distance2(points[i], points[j]);
                if (best < 0.0 || d < best) best = d;
            });
        // A point with no other within reach 64 records 0, and that 0 still counts toward the
        // median.
        nearest[i] = best < 0.0 ? 0.0 : std::sqrt(best);
    }
    // For an even count this takes the upper middle value, for example index 2 of 4.
    std::nth_element(nearest.begin(), nearest.begin() + nearest.size() / 2, nearest.end());
    return nearest[nearest.size() / 2];
}

} // namespace

PointNeighbours find_neighbours(const std::vector<GridPoint>& points) {
    PointNeighbours nb;
    nb.offsets.assign(points.size() + 1, 0);
    nb.spacing = median_nearest(points);
    // A zero spacing, as when every point coincides, leaves all offsets at 0, so every point has
    // count 0.
    if (nb.spacing <= 0.0) return nb;
    const double radius = 1.5 * nb.spacing, r2 = radius * radius;
    // With the cell equal to the radius, reach 1 visits every point within the radius.
    const Buckets b(points, radius);
    std::vector<std::pair<double, int32_t>> found;
    for (size_t i = 0; i < points.size(); ++i) {
        found.clear();
        b.around(points[i], 1, [&](int32_t j) {
            if (static_cast<size_t>(j) == i) return;
            const double d = distance2(points[i], points[j]);
            if (d <= r2) found.emplace_back(d, j);
        });
        // Pairs sort by distance and then by index, so the nearest come first and equal distances
        // keep a fixed order.
        std::sort(found.begin(), found.end());
        if (found.size() > 8) found.resize(8);
        for (const auto& f : found) nb.list.push_back(f.second);
        // offsets[i + 1] is the running end of the list, so point i's neighbours run from
        // offsets[i] to offsets[i + 1].
        nb.offsets[i + 1] = static_cast<int32_t>(nb.list.size());
    }
    return nb;
}

} // namespace vantrel_host
