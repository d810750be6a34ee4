// The translation series at strong noise (5 grey levels): B-spline cells on
// pre-filtered images keep the largest bias under a third of that of raw
// images with the library's bicubic table, and their scatter near the
// random-error bound.
#include "synthetic/accuracy_series.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace vantrel_host;

TEST(AccuracySeries, DefaultsCutTheNoisyBiasAndStayNearTheBound) {
    AccuracyRequest rq;
    rq.size = 128;
    rq.noise_levels = {5.0};
    const TrackSettings defaults;
    const AccuracyChoice chosen{defaults.mode, defaults.prefilter};
    const AccuracyChoice raw{InterpMode::bicubic_table, 0.0};
    rq.choices = {chosen, raw};
    const AccuracySeries s = run_accuracy_series(rq);
    ASSERT_GT(s.points, 80);
    const AccuracyCurve* mine = s.find(0, chosen);
    const AccuracyCurve* base = s.find(0, raw);
    ASSERT_TRUE(mine && base);
    double sd2 = 0, bound2 = 0;
    for (int axis = 0; axis < 2; ++axis) {
        ASSERT_EQ(mine->along[axis].size(), 11u);
        EXPECT_DOUBLE_EQ(mine->along[axis][3].shift, 0.3);
        for (const ShiftError& e : mine->along[axis]) EXPECT_EQ(e.valid, s.points);
        EXPECT_LE(mine->max_abs_bias(axis), base->max_abs_bias(axis) / 3.0) << "axis " << axis;
        sd2 += mine->pooled_sd(axis) * mine->pooled_sd(axis);
        bound2 += s.bound[0][axis] * s.bound[0][axis];
    }
    // The scatter pooled over every shift along both axes: on this small
    // image the scatter of one shift is itself uncertain by some ten per
    // cent. It can not beat the bound by much either: a check of the bound.
    const double ratio = std::sqrt(sd2 / bound2);
    EXPECT_LE(ratio, 1.3);
    EXPECT_GE(ratio, 0.8);
}

} // namespace
