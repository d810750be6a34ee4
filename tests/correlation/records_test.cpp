// The records that cross the vantrel call boundary have a fixed layout that
// host programs (ctypes, MEX) rely on.
#include "vantrel.h"

#include <gtest/gtest.h>

#include <cstddef>

TEST(EngineRecords, LayoutMatchesTheHostInterface) {
    // 48 bytes. The first six settings sit 4 bytes apart. Tolerance starts at 32, not right after
    // image_form at 24, so it and min_correlation lie on 8-byte boundaries.
    EXPECT_EQ(sizeof(correlation_settings), 48u);
    EXPECT_EQ(offsetof(correlation_settings, max_iterations), 0u);
    EXPECT_EQ(offsetof(correlation_settings, num_threads), 4u);
    EXPECT_EQ(offsetof(correlation_settings, chunk_size), 8u);
    EXPECT_EQ(offsetof(correlation_settings, verbose), 12u);
    EXPECT_EQ(offsetof(correlation_settings, coef_stride), 16u);
    EXPECT_EQ(offsetof(correlation_settings, interp_kind), 20u);
    EXPECT_EQ(offsetof(correlation_settings, image_form), 24u);
    EXPECT_EQ(offsetof(correlation_settings, tolerance), 32u);
    EXPECT_EQ(offsetof(correlation_settings, min_correlation), 40u);

    // Five 4-byte fields with no padding between or after them make 20 bytes.
    EXPECT_EQ(sizeof(problem_dims), 20u);
    EXPECT_EQ(offsetof(problem_dims, rows), 0u);
    EXPECT_EQ(offsetof(problem_dims, cols), 4u);
    EXPECT_EQ(offsetof(problem_dims, num_points), 8u);
    EXPECT_EQ(offsetof(problem_dims, num_search_offsets), 12u);
    EXPECT_EQ(offsetof(problem_dims, num_subset_pixels), 16u);

    // Each offset is 8 bytes, dx then dy, so a host passes an offset list as a flat array of
    // integer pairs.
    EXPECT_EQ(sizeof(pixel_offset), 8u);
    EXPECT_EQ(offsetof(pixel_offset, dx), 0u);
    EXPECT_EQ(offsetof(pixel_offset, dy), 4u);
}
