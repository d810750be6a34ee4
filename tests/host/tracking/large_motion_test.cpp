// The tracker on motions far beyond its search area, with default settings:
// a point may be lost, but no point is valid and wrong (more than 0.5 px
// off the exact truth of the synthetic images), and most are found.
#include "synthetic/synthetic.hpp"
#include "tracking/sequence_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel_host;

namespace {

constexpr int32_t size = 256;
constexpr double centre = (size - 1) / 2.0;

AffineMotion rotation(double degrees) {
    AffineMotion m;
    const double a = degrees * M_PI / 180.0;
    m.dux_dx = std::cos(a) - 1, m.duy_dx = std::sin(a), m.dux_dy = -std::sin(a), m.duy_dy = std::cos(a) - 1;
    m.cx = m.cy = centre;
    return m;
}

AffineMotion stretch(double strain) {
    AffineMotion m;
    m.duy_dy = strain;
    m.cx = m.cy = centre;
    return m;
}

AffineMotion shift(double tx, double ty) {
    AffineMotion m;
    m.tx = tx, m.ty = ty;
    return m;
}

// The pattern seen through a motion, camera noise of 2 grey levels; `hole`:
// a flat disc of radius 40 px at the centre (in the material).
Image frame(const SpecklePattern& p, const AffineMotion& m, uint64_t seed, bool hole = false) {
    Image im = render_speckle(p, size, size, m);
    if (hole)
        for (int32_t x = 0; x < size; ++x)
            for (int32_t y = 0; y < size; ++y) {
                double X, Y;
                m.inverse(x, y, X, Y);
                if (std::hypot(X - centre, Y - centre) < 40) im.at(x, y) = 120;
            }
    add_camera_noise(im, seed, 2.0, 0.0);
    return im;
}

struct Score {
    int counted = 0, valid = 0, wrong = 0;
};

// Counted: points whose deformed subset stays 3 px inside the image (and,
// with a hole, whose subset misses it). Wrong: valid and over 0.5 px off.
Score score(const SequenceTracker& t, const FrameResult& f, const AffineMotion& m, bool hole) {
    Score s;
    const int h = 10;
    for (size_t i = 0; i < t.points().size(); ++i) {
        const double X = t.points()[i].x, Y = t.points()[i].y;
        double u, v;
        m.displacement(X, Y, u, v);
        if (f.valid[i] && std::hypot(f.records[7 * i] - u, f.records[7 * i + 1] - v) > 0.5) ++s.wrong;
        bool inside = !(hole && std::hypot(X - centre, Y - centre) < 40 + h * 1.5);
        for (int dx : {-h, h})
            for (int dy : {-h, h}) {
                double a, b;
                m.displacement(X + dx, Y + dy, a, b);
                const double x = X + dx + a, y = Y + dy + b;
                inside = inside && x >= 3 && y >= 3 && x <= size - 4 && y <= size - 4;
            }
        if (!inside) continue;
        ++s.counted;
        s.valid += f.valid[i];
    }
    return s;
}

} // namespace

TEST(LargeMotion, FarShiftsTurnsAndStrainAreFoundAndNothingIsWrong) {
    const SpecklePattern pattern(size, size, 60.0, 3);
    const Image ref = frame(pattern, AffineMotion{}, 1);
    const auto grid = make_grid(size, size, 12, std::nullopt, nullptr);
    struct Case {
        const char* name;
        AffineMotion motion;
        bool hole;
        double least_valid;
    };
    const Case cases[] = {
        {"shift 40 px", shift(24.2, -32.2), false, 0.99},
        {"rotation 5 degrees", rotation(5), false, 1.0},  // the points near the edges too
        {"rotation 20 degrees", rotation(20), false, 0.9},
        {"strain 10 %", stretch(0.10), false, 0.98},
        {"flat hole", shift(0.4, -0.3), true, 0.99},
    };
    for (const Case& c : cases) {
        const Image ref_case = c.hole ? frame(pattern, AffineMotion{}, 1, true) : ref;
        SequenceTracker t(ref_case, grid, TrackSettings{});
        const FrameResult f = t.track(frame(pattern, c.motion, 2, c.hole));
        const Score s = score(t, f, c.motion, c.hole);
        EXPECT_EQ(s.wrong, 0) << c.name;
        EXPECT_GE(s.valid, c.least_valid * s.counted) << c.name << ": " << s.valid << " of " << s.counted;
        EXPECT_GT(s.counted, 150) << c.name;
        if (c.hole) {
            // Every point whose subset lies inside the flat disc is lost for its texture.
            for (size_t i = 0; i < t.points().size(); ++i)
                if (std::hypot(t.points()[i].x - centre, t.points()[i].y - centre) < 40 - 15)
                    EXPECT_EQ(f.status[i], PointStatus::lost_texture) << i;
        }
    }
}

// A turn small enough for the plain patch to match at every seed: the
// seeds' displacements show the turn, and it predicts every point's start
// at once, in one wave, instead of the points growing wave by wave out of
// the one seed whose own shift agreed with it (which, on a large image
// whose input is made in blocks, makes every block again at every wave).
TEST(LargeMotion, ASmallTurnIsPredictedForEveryPointAtOnce) {
    const SpecklePattern pattern(size, size, 60.0, 5);
    const auto grid = make_grid(size, size, 4, std::nullopt, nullptr);  // 60 rings around one seed
    for (const double degrees : {5.0, 10.0}) {
        SequenceTracker t(frame(pattern, AffineMotion{}, 1), grid, TrackSettings{});
        const FrameResult f = t.track(frame(pattern, rotation(degrees), 2));
        const Score s = score(t, f, rotation(degrees), false);
        EXPECT_EQ(s.wrong, 0) << degrees;
        EXPECT_GE(s.valid, 0.99 * s.counted) << degrees;
        EXPECT_TRUE(f.first_stage) << degrees;
        EXPECT_LE(f.engine_calls, 20) << degrees;
    }
}

// Growth out of a corner: a prior known only there (one point in 10). Once
// enough points are accepted, the motion through them predicts every point
// not tried yet in one wave, instead of one wave per ring of neighbours
// (about 60 across this grid).
TEST(LargeMotion, GrowthPredictsThePointsItHasNotReached) {
    const SpecklePattern pattern(size, size, 60.0, 9);
    const auto grid = make_grid(size, size, 4, std::nullopt, nullptr);
    const AffineMotion turn = rotation(2);  // below the turn that is resampled away
    SequenceTracker t(frame(pattern, AffineMotion{}, 1), grid, TrackSettings{});
    std::vector<double> prior(7 * t.points().size(), -1e12);
    for (size_t i = 0; i < t.points().size(); ++i) {
        if (t.points()[i].x >= 80 || t.points()[i].y >= 80) continue;
        double* r = &prior[7 * i];
        turn.displacement(t.points()[i].x, t.points()[i].y, r[0], r[1]);
        r[2] = r[3] = r[4] = r[5] = 0.0;
        r[6] = 1.0;
    }
    t.set_state(prior);
    const FrameResult f = t.track(frame(pattern, turn, 2));
    const Score s = score(t, f, turn, false);
    EXPECT_FALSE(f.first_stage);
    EXPECT_EQ(s.wrong, 0);
    EXPECT_GE(s.valid, 0.99 * s.counted);
    EXPECT_LE(f.engine_calls, 12);
}

// A black frame in a sequence costs that frame only; with the incremental
// reference the same, and the displacements still add up to the truth.
TEST(LargeMotion, ABlackFrameCostsThatFrameOnly) {
    const SpecklePattern pattern(size, size, 60.0, 4);
    const Image ref = frame(pattern, AffineMotion{}, 1);
    const auto grid = make_grid(size, size, 12, std::nullopt, nullptr);
    for (ReferenceMode mode : {ReferenceMode::fixed, ReferenceMode::incremental}) {
        TrackSettings s;
        s.reference = mode;
        SequenceTracker t(ref, grid, s);
        for (int k = 1; k <= 4; ++k) {
            const AffineMotion m = shift(1.3 * k, -0.7 * k);
            Image im = frame(pattern, m, 10 + k);
            if (k == 2) std::fill(im.pixels.begin(), im.pixels.end(), 0.0);
            const FrameResult f = t.track(im);
            const Score sc = score(t, f, m, false);
            EXPECT_EQ(sc.wrong, 0) << reference_mode_name(mode) << " frame " << k;
            if (k == 2) EXPECT_EQ(f.valid_count, 0);
            else EXPECT_GE(sc.valid, 0.99 * sc.counted) << reference_mode_name(mode) << " frame " << k;
            if (k > 2) {
                EXPECT_EQ(f.reference_frame, mode == ReferenceMode::fixed ? 0 : k - 1 - (k == 3));
            }
        }
    }
}

// Two bodies (the far side of a crack slid 14 px): the first stage follows
// the motion most seeds agree on; the other body may be lost, but no point
// on either side, nor across the cut, takes a motion that is not its own.
TEST(LargeMotion, TwoBodiesAreNeverMixed) {
    const SpecklePattern pattern(size, size, 60.0, 5);
    const Image ref = frame(pattern, AffineMotion{}, 1);
    const AffineMotion slid = shift(5.0, 13.0);
    for (const int32_t cut : {100, 156}) {  // columns from `cut` on show the slid body
        Image def = render_speckle(pattern, size, size, AffineMotion{});
        const Image moved = render_speckle(pattern, size, size, slid);
        for (int32_t x = 0; x < size; ++x)
            for (int32_t y = cut; y < size; ++y) def.at(x, y) = moved.at(x, y);
        add_camera_noise(def, 2, 2.0, 0.0);
        SequenceTracker t(ref, make_grid(size, size, 12, std::nullopt, nullptr), TrackSettings{});
        const FrameResult f = t.track(def);
        const int h = 10 + 4;  // the subset's half-width, and the reach of the image filters across the cut
        int still = 0, still_valid = 0, slid_count = 0, slid_valid = 0;
        for (size_t i = 0; i < t.points().size(); ++i) {
            const double X = t.points()[i].x, Y = t.points()[i].y;
            const double* r = &f.records[7 * i];
            const bool at_rest = std::hypot(r[0], r[1]) < 0.5;
            const bool with_slid = std::hypot(r[0] - slid.tx, r[1] - slid.ty) < 0.5;
            if (Y + h < cut) {
                ++still;
                still_valid += f.valid[i];
                if (f.valid[i]) EXPECT_TRUE(at_rest) << "cut " << cut << ": " << X << "," << Y;
            } else if (Y - h + slid.ty >= cut && X + slid.tx + h <= size && Y + slid.ty + h <= size) {
                ++slid_count;
                slid_valid += f.valid[i];
                if (f.valid[i]) EXPECT_TRUE(with_slid) << "cut " << cut << ": " << X << "," << Y;
            } else if (f.valid[i]) {
                EXPECT_TRUE(at_rest || with_slid) << "cut " << cut << ": " << X << "," << Y;
            }
        }
        EXPECT_TRUE(still_valid >= 0.95 * still || slid_valid >= 0.95 * slid_count)
            << "cut " << cut << ": " << still_valid << " of " << still << " at rest, " << slid_valid << " of "
            << slid_count << " slid";
    }
}

// Turns beyond what the first stage recognises: the refinement still finds
// shapes that correlate 0.6 to 0.7 with the wrong speckle, consistently over
// a region. Such frames lose their points; none may be valid and wrong.
TEST(LargeMotion, TurnsBeyondTheFirstStageAreLostNotWrong) {
    const SpecklePattern pattern(size, size, 60.0, 6);
    const Image ref = frame(pattern, AffineMotion{}, 1);
    const auto grid = make_grid(size, size, 10, std::nullopt, nullptr);
    for (double degrees : {40.0, 90.0, 180.0}) {
        SequenceTracker t(ref, grid, TrackSettings{});
        const AffineMotion m = rotation(degrees);
        const FrameResult f = t.track(frame(pattern, m, 2));
        EXPECT_EQ(score(t, f, m, false).wrong, 0) << degrees << " degrees";
    }
}
