// The library's fixed 16x16 table against the exact inverse of the corner
// map, derived here from the corner definitions.
#include "bicubic_derivation.hpp"
#include "interpolation/bicubic_matrix.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BicubicMatrix, IsTheExactInverseOfTheCornerMap) {
    const auto &derived = foundation_test::derived_bicubic_matrix();
    for (int r = 0; r < 16; ++r)
        for (int m = 0; m < 16; ++m)
            EXPECT_EQ(derived[r][m], dic::interp::bicubic_matrix[r][m]) << "row " << r << ", column " << m;
}

TEST(BicubicMatrix, DerivationFixesTheOrientation) {
    // Hand-checked rows: a[1] is the x-derivative at corner (0,0), a[4] the
    // y-derivative there, a[5] the cross derivative; row 10 is the s^2 t^2
    // coefficient.
    const auto &derived = foundation_test::derived_bicubic_matrix();
    const double row1[16] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const double row4[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const double row5[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    const double row10[16] = {9, -9, -9, 9, 6, 3, -6, -3, 6, -6, 3, -3, 4, 2, 2, 1};
    for (int m = 0; m < 16; ++m) {
        EXPECT_EQ(row1[m], derived[1][m]);
        EXPECT_EQ(row4[m], derived[4][m]);
        EXPECT_EQ(row5[m], derived[5][m]);
        EXPECT_EQ(row10[m], derived[10][m]);
    }
}

} // namespace
