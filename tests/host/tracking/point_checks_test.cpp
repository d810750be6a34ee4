// The per-point checks of the tracker on hand-made cases: neighbour lists,
// the neighbour-consistency test, subsets cut by a mask, subset texture.
#include "tracking/outlier_test.hpp"
#include "tracking/point_neighbours.hpp"
#include "tracking/subset_groups.hpp"
#include "tracking/subset_texture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vantrel_host;

namespace {

// A 7 x 7 grid every 10 px, row by row.
std::vector<GridPoint> grid7() {
    std::vector<GridPoint> g;
    for (int32_t x = 0; x < 7; ++x)
        for (int32_t y = 0; y < 7; ++y) g.push_back({10 * x + 20, 10 * y + 20});
    return g;
}

// Records of the rigid rotation by `angle` about (50, 50) at every point.
std::vector<double> rotation_records(const std::vector<GridPoint>& g, double angle) {
    std::vector<double> r;
    const double c = std::cos(angle), s = std::sin(angle);
    for (const GridPoint& p : g) {
        const double a = p.x - 50.0, b = p.y - 50.0;
        r.insert(r.end(), {c * a - s * b - a, s * a + c * b - b, c - 1, s, -s, c - 1, 0.99});
    }
    return r;
}

} // namespace

TEST(PointNeighbours, EightAroundAnInnerNodeThreeAtACorner) {
    const auto g = grid7();
    const PointNeighbours nb = find_neighbours(g);
    EXPECT_DOUBLE_EQ(nb.spacing, 10.0);
    EXPECT_EQ(nb.count(0), 3);       // corner
    EXPECT_EQ(nb.count(3), 5);       // edge
    EXPECT_EQ(nb.count(3 * 7 + 3), 8);
    std::vector<int32_t> around(nb.begin(24), nb.end(24));
    std::sort(around.begin(), around.end());
    EXPECT_EQ(around, (std::vector<int32_t>{16, 17, 18, 23, 25, 30, 31, 32}));
    EXPECT_EQ(find_neighbours({{5, 5}}).count(0), 0);  // alone: no neighbour, no spacing
}

// A 20 degree rotation moves neighbours apart by 3.5 px; the test compares
// predictions from each neighbour's shape, so the clean field passes whole,
// and one point moved by 1 px, or a pair of them, is caught.
TEST(OutlierTest, FindsPlantedOutliersInARotatedField) {
    const auto g = grid7();
    const PointNeighbours nb = find_neighbours(g);
    std::vector<double> r = rotation_records(g, 20.0 * M_PI / 180.0);
    const std::vector<uint8_t> all(g.size(), 1);
    EXPECT_TRUE(find_outliers(g, nb, r, all).empty());
    r[7 * 24 + 0] += 1.0;
    r[7 * 10 + 1] -= 0.8;
    r[7 * 11 + 1] -= 0.8;
    const std::vector<int32_t> found = find_outliers(g, nb, r, all);
    EXPECT_EQ(found, (std::vector<int32_t>{10, 11, 24}));
    // A point whose neighbours are all lost has nothing to confirm it.
    std::vector<uint8_t> lonely(g.size(), 0);
    lonely[24] = 1;
    EXPECT_EQ(find_outliers(g, nb, rotation_records(g, 0.1), lonely), (std::vector<int32_t>{24}));
}

TEST(SubsetGroups, MaskCutsSubsetsAndDropsMostlyOutsidePoints) {
    Image mask;
    mask.rows = mask.cols = 40;
    mask.pixels.assign(1600, 0.0);
    for (int32_t x = 0; x < 40; ++x)
        for (int32_t y = 0; y < 20; ++y) mask.at(x, y) = 1.0;  // columns 0 .. 19
    const auto full = make_subset_offsets(5, SubsetShape::square);
    // Columns 16, 19, 20 and 22: 5, 3, 2 and 0 of the subset's 5 columns inside.
    const std::vector<GridPoint> pts = {{10, 16}, {10, 19}, {10, 20}, {10, 22}};
    const PointSubsets ps = cut_subsets(pts, full, &mask, 0.5);
    ASSERT_EQ(ps.group_of.size(), 4u);
    EXPECT_EQ(ps.group_of[0], 0);  // the full subset
    ASSERT_GT(ps.group_of[1], 0);
    EXPECT_EQ(ps.groups[static_cast<size_t>(ps.group_of[1])].offsets.size(), 15u);
    EXPECT_EQ(ps.groups[static_cast<size_t>(ps.group_of[1])].extent.max_dy, 0);
    EXPECT_EQ(ps.group_of[2], -1);  // 10 of 25 inside
    EXPECT_EQ(ps.group_of[3], -1);
    EXPECT_EQ(cut_subsets(pts, full, nullptr, 0.5).group_of, (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(SubsetTexture, GradientSumsByHandAndThePredictedError) {
    Image im;
    im.rows = im.cols = 9;
    im.pixels.assign(81, 0.0);
    for (int32_t x = 0; x < 9; ++x)
        for (int32_t y = 0; y < 9; ++y) im.at(x, y) = 3.0 * x;  // gx = 3, gy = 0
    const auto full = make_subset_offsets(3, SubsetShape::square);
    const std::vector<GridPoint> pts = {{4, 4}};
    const auto t = subset_texture(im, pts, cut_subsets(pts, full, nullptr, 0.5));
    EXPECT_DOUBLE_EQ(t[0].gxx, 81.0);  // 9 pixels of 3^2
    EXPECT_DOUBLE_EQ(t[0].gyy, 0.0);
    EXPECT_TRUE(std::isinf(predicted_error(t[0], 1.0)));  // nothing to measure along y
    const SubsetTexture both{400.0, 100.0, 0.0};
    EXPECT_DOUBLE_EQ(predicted_error(both, 2.0), std::sqrt(2.0) * 2.0 / 10.0);
    // One straight edge at 45 degrees: strong along x and y, nothing along
    // the edge: gx = gy = 2 everywhere gives the tensor [[4, 4], [4, 4]] n.
    const SubsetTexture edge{36.0, 36.0, 36.0};
    EXPECT_NEAR(edge.weakest(), 0.0, 1e-12);
}
