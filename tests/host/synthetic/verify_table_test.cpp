// Rows of the verify table held against their targets: the frame a row
// shows, and PASS only when every part of the target is met.
#include "synthetic/verify_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vantrel_host;

// A frame with `valid` of 1000 counted points valid.
FrameScore frame(int valid, int wrong = 0, double rms = 0.005, double strain = 0.001) {
    FrameScore f;
    f.counted = 1000;
    // Both counts are set to `valid` out of 1000 counted, so the shown percentage is valid / 10:
    // frame(990) shows 99.0 and meets rigid's min_valid of 99, while frame(989) shows 98.9 and
    // fails it.
    f.counted_valid = f.valid = valid;
    f.wrong_valid = wrong;
    f.rms_error = rms;
    f.strain_error = strain;
    return f;
}

// Each frame gets an empty image and no motion, and only index `blank` is marked blank; the
// default 99 is past every frame count used below, so no frame is blank unless one is named.
MotionCase with_target(const CaseTarget& t, size_t frames, size_t blank = 99) {
    MotionCase c;
    c.target = t;
    for (size_t k = 0; k < frames; ++k) c.frames.push_back({Image{}, AffineMotion{}, k == blank});
    return c;
}

TEST(VerifyTable, PassOnlyWhenEveryPartOfTheTargetHolds) {
    CaseTarget rigid;
    rigid.min_valid = 99;
    rigid.max_rms = 0.01;
    CaseTarget strain;
    strain.min_valid = 98;
    strain.max_strain = 0.002;
    // A copy of rigid, so timed cases must also meet its valid and RMS limits; the cases expect
    // 1.2 s on a baseline of 1.0 to pass and 1.3 s to fail.
    CaseTarget timed = rigid;
    timed.max_time_ratio = 1.2;
    CaseTarget recover;
    // Only recovery is set: the cases expect the row to show the lowest percentage after the blank
    // frame (99.5, 99.0, 99.9 shows 99.0; 100, 98.9, 100 shows 98.9).
    recover.recover_within = 1;
    const FrameScore blank = frame(0);
    const struct {
        std::string what;
        CaseTarget target;
        std::vector<FrameScore> frames;
        size_t blank;
        double seconds, baseline;
        bool pass;
        double shown_valid;
    } cases[] = {
        {"rigid met", rigid, {frame(990)}, 99, 1, 0, true, 99.0},
        {"rigid, one wrong", rigid, {frame(1000, 1)}, 99, 1, 0, false, 100.0},
        {"rigid, valid short", rigid, {frame(989)}, 99, 1, 0, false, 98.9},
        {"rigid, RMS over", rigid, {frame(1000, 0, 0.0101)}, 99, 1, 0, false, 100.0},
        {"rigid, no valid point", rigid, {frame(0, 0, FrameScore::none)}, 99, 1, 0, false, 0.0},
        {"strain met", strain, {frame(980, 0, 0.5, 0.002)}, 99, 1, 0, true, 98.0},
        {"strain over", strain, {frame(1000, 0, 0.005, 0.0021)}, 99, 1, 0, false, 100.0},
        {"sequence: the last frame shows", rigid, {frame(500), frame(995)}, 99, 1, 0, true, 99.5},
        {"sequence: a wrong point in an early frame", rigid, {frame(1000, 2), frame(1000)}, 99, 1, 0, false, 100.0},
        {"time within", timed, {frame(1000)}, 99, 1.2, 1.0, true, 100.0},
        {"time over", timed, {frame(1000)}, 99, 1.3, 1.0, false, 100.0},
        {"recovered", recover, {frame(1000), blank, frame(995), frame(990), frame(999)}, 1, 1, 0, true, 99.0},
        {"not recovered", recover, {frame(1000), blank, frame(1000), frame(989), frame(1000)}, 1, 1, 0, false, 98.9},
    };
    for (const auto& tc : cases) {
        CaseScore score;
        score.frames = tc.frames;
        score.seconds = tc.seconds;
        // The blank index travels with the case while timing is carried by the score's seconds and
        // the separate baseline.
        const TableRow r = table_row(with_target(tc.target, tc.frames.size(), tc.blank), score, tc.baseline);
        EXPECT_EQ(r.pass, tc.pass) << tc.what;
        EXPECT_NEAR(r.valid_percent, tc.shown_valid, 1e-9) << tc.what;
        // The printed line must carry the same verdict the row holds.
        EXPECT_NE(table_line(r).find(tc.pass ? "| PASS" : "| FAIL"), std::string::npos) << tc.what;
    }
}

} // namespace
