// The motion cases the tracker is measured on (`vantrel verify`): rigid
// shifts, rotations, stretches, a flat hole, long and broken sequences and
// small motions, each with its reference image, its frames, the exact
// motion of every frame and the target it must reach with default settings.
#pragma once
#include "images/image.hpp"
#include "synthetic/synthetic.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel_host {

// The synthetic cases: 512 x 512, 8-bit, camera noise of 2 grey levels.
constexpr int32_t case_size = 512;
constexpr double case_noise = 2.0;
// A counted point's deformed subset keeps this far (px) from the image edges.
constexpr double counted_margin = 3.0;
// A valid point whose displacement is off by more than this (px) is wrong.
constexpr double wrong_error = 0.5;
// Grey value of a flat hole, and the width (px) of the ramp from it to the
// speckle at its rim (a lens blurs the rim; a hard step sampled at pixel
// centres would not move with the material by fractions of a pixel).
constexpr double hole_grey = 120.0;
constexpr double hole_rim = 2.0;

// A disc of the reference image (x row, y column of its centre).
struct Disc {
    double x = 0, y = 0, radius = 0;
    bool contains(double px, double py) const { return (px - x) * (px - x) + (py - y) * (py - y) <= radius * radius; }
};

struct CaseFrame {
    Image image;
    AffineMotion motion;  // reference -> this frame, exact
    bool blank = false;   // nothing to see: a valid point there is wrong
};

// What a case must reach with default settings. Every case also allows no
// wrong-valid point in any frame.
struct CaseTarget {
    std::string text;           // as the table prints it
    double min_valid = 0;       // % of the counted points valid, in the frame the row shows
    double max_rms = std::numeric_limits<double>::infinity();     // px
    double max_strain = std::numeric_limits<double>::infinity();  // Green-Lagrange
    double max_time_ratio = 0;  // > 0: time at most this times today's pipeline on the same pair
    // Frames after a blank one: each keeps frame 1's valid share, less this
    // many percentage points (< 0: not checked).
    double recover_within = -1;
};

struct MotionCase {
    std::string key;    // for --case and file names: "rigid-15" (set by make_motion_case)
    std::string name;   // for the table: "rigid 15.3 px"
    std::string about;  // one line: the motion in numbers
    Image reference;
    std::vector<CaseFrame> frames;
    // The material's speckle (none for recorded images) and a flat,
    // textureless disc of it in grey hole_grey.
    std::shared_ptr<const SpecklePattern> pattern;
    std::optional<Disc> hole;
    CaseTarget target;
};

// Displacement and displacement gradient of a material point.
struct PointTruth {
    double ux = 0, uy = 0, dux_dx = 0, duy_dx = 0, dux_dy = 0, duy_dy = 0;
};
PointTruth truth_at(const AffineMotion& motion, double x, double y);

// Whether a grid point counts in a frame: its reference subset (subset_size
// across) lies inside the image, and the subset's four corners mapped by the
// motion lie at least counted_margin px inside it.
bool point_counts(const AffineMotion& motion, int32_t x, int32_t y, int subset_size, int32_t rows, int32_t cols);

// The synthetic cases, deterministic for a seed.
MotionCase rigid_shift_case(double magnitude, uint64_t seed);     // direction (0.8, -0.6)
MotionCase rotation_case(double degrees, uint64_t seed);          // about the image centre
MotionCase stretch_case(double strain, uint64_t seed);            // uniaxial along y (columns)
MotionCase flat_hole_case(uint64_t seed);                         // disc of radius 60 px at the centre
MotionCase stretch_sequence_case(int frames, double strain_per_frame, uint64_t seed);
MotionCase black_frame_case(uint64_t seed);                       // 5 frames, frame 2 black, same points count
MotionCase demo_motion_case();                                    // the `vantrel demo` motion

// DIC Challenge Sample 5 (0.10 px along both axes) from `folder` (the one
// holding Sample5_Reference.tif); none when its images are absent.
std::optional<MotionCase> sample5_case(const std::string& folder);

// The keys of the verify cases, in the table's order.
const std::vector<std::string>& motion_case_keys();

// The verify case of a key with its seed (HostError for an unknown key);
// none for Sample 5 when its images are not in sample5_folder.
std::optional<MotionCase> make_motion_case(const std::string& key, const std::string& sample5_folder);

} // namespace vantrel_host
