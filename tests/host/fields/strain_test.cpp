// Green-Lagrange strains from the four displacement gradients.
#include "fields/strain.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel_host;

TEST(Strain, GreenLagrange) {
    const Strain stretch = green_lagrange(0.1, 0.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(stretch.exx, 0.105);
    EXPECT_EQ(stretch.eyy, 0.0);
    EXPECT_EQ(stretch.exy, 0.0);
    // A rigid rotation strains nothing.
    const double c = std::cos(0.3), s = std::sin(0.3);
    const Strain rot = green_lagrange(c - 1, s, -s, c - 1);
    EXPECT_NEAR(rot.exx, 0.0, 1e-15);
    EXPECT_NEAR(rot.eyy, 0.0, 1e-15);
    EXPECT_NEAR(rot.exy, 0.0, 1e-15);
    const Strain shear = green_lagrange(0.0, 0.0, 0.2, 0.0);  // dux_dy only
    EXPECT_DOUBLE_EQ(shear.exy, 0.1);
    EXPECT_DOUBLE_EQ(shear.eyy, 0.02);
}
