// The translation series at strong noise (5 grey levels): B-spline cells on
// pre-filtered images keep the largest bias under a third of that of raw
// images with the library's bicubic table, and their scatter near the
// random-error bound.
#include "accuracy_series.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vantrel_host;

TEST(AccuracySeries, DefaultsCutTheNoisyBiasAndStayNearTheBound) {
    AccuracyRequest rq;
    rq.size = 160;
    rq.noise_levels = {5.0};
    const TrackSettings defaults;
    const AccuracyChoice chosen{defaults.mode, defaults.prefilter};
    const AccuracyChoice raw{InterpMode::bicubic_table, 0.0};
    rq.choices = {chosen, raw};
    const AccuracySeries s = run_accuracy_series(rq);
    ASSERT_GT(s.points, 100);
    const AccuracyCurve* mine = s.find(0, chosen);
    const AccuracyCurve* base = s.find(0, raw);
    ASSERT_TRUE(mine && base);
    for (int axis = 0; axis < 2; ++axis) {
        ASSERT_EQ(mine->along[axis].size(), 11u);
        EXPECT_DOUBLE_EQ(mine->along[axis][3].shift, 0.3);
        for (const ShiftError& e : mine->along[axis]) EXPECT_EQ(e.valid, s.points);
        EXPECT_LE(mine->max_abs_bias(axis), base->max_abs_bias(axis) / 3.0) << "axis " << axis;
        // Pooled over the shifts: the scatter of one shift on this small
        // image is itself uncertain by several per cent.
        EXPECT_LE(mine->pooled_sd(axis), 1.3 * s.bound[0][axis]) << "axis " << axis;
        // The scatter can not beat the bound by much: a check of the bound itself.
        EXPECT_GE(mine->pooled_sd(axis), 0.8 * s.bound[0][axis]) << "axis " << axis;
    }
}

} // namespace
