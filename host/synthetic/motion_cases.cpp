// The verify cases as data: images rendered from an analytic speckle pattern
// through exact affine motions, their truth, counted points and targets.
#include "synthetic/motion_cases.hpp"

#include "error.hpp"
#include "images/image_io.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <type_traits>

namespace vantrel_host {
namespace {

constexpr double centre = (case_size - 1) / 2.0;
// Pattern beyond the image on every side: the largest motion (20 degrees
// about the centre) reads up to about 75 px outside.
constexpr double pattern_pad = 128.0;

// printf-style text of a few numbers, each a double.
template <typename... Doubles>
std::string format(const char* fmt, Doubles... values) {
    static_assert((std::is_same_v<Doubles, double> && ...), "format takes doubles");
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, values...);
    return buf;
}

// An image with camera noise of case_noise grey levels and 8-bit rounding.
Image noisy(Image image, uint64_t seed) {
    add_camera_noise(image, seed, case_noise, 0.0);
    return image;
}

// The reference and one frame per motion, each with its own noise.
void render_frames(MotionCase& c, const Texture& texture, const std::vector<AffineMotion>& motions, uint64_t seed) {
    c.reference = noisy(render_texture(texture, case_size, case_size, AffineMotion{}), seed * 1000);
    for (size_t k = 0; k < motions.size(); ++k)
        c.frames.push_back({noisy(render_texture(texture, case_size, case_size, motions[k]), seed * 1000 + k + 1),
                            motions[k], false});
}

// The case's pattern (seeded with `seed`, which also seeds the noise) seen
// through each motion.
void render_frames(MotionCase& c, const std::vector<AffineMotion>& motions, uint64_t seed) {
    c.pattern = std::make_shared<const SpecklePattern>(case_size, case_size, pattern_pad, seed);
    const SpecklePattern& pattern = *c.pattern;
    render_frames(c, [&pattern](double x, double y) { return pattern.value(x, y); }, motions, seed);
}

AffineMotion about_centre() {
    AffineMotion m;
    m.cx = m.cy = centre;
    return m;
}

AffineMotion stretch_y(double strain) {
    AffineMotion m = about_centre();
    m.duy_dy = strain;
    return m;
}

// A small smooth motion: a sub-pixel shift with gradients of about 1e-3.
AffineMotion small_motion(double scale) {
    AffineMotion m = about_centre();
    m.tx = 0.31 * scale;
    m.ty = -0.47 * scale;
    m.dux_dx = 0.0012 * scale;
    m.duy_dx = -0.0004 * scale;
    m.dux_dy = 0.0006 * scale;
    m.duy_dy = -0.0009 * scale;
    return m;
}

} // namespace

PointTruth truth_at(const AffineMotion& m, double x, double y) {
    PointTruth t;
    m.displacement(x, y, t.ux, t.uy);
    t.dux_dx = m.dux_dx;
    t.duy_dx = m.duy_dx;
    t.dux_dy = m.dux_dy;
    t.duy_dy = m.duy_dy;
    return t;
}

bool point_counts(const AffineMotion& m, int32_t x, int32_t y, int subset_size, int32_t rows, int32_t cols) {
    const double h = (subset_size - 1) / 2.0;
    if (x - h < 0 || x + h > rows - 1 || y - h < 0 || y + h > cols - 1) return false;
    for (double dx : {-h, h})
        for (double dy : {-h, h}) {
            double ux, uy;
            m.displacement(x + dx, y + dy, ux, uy);
            const double px = x + dx + ux, py = y + dy + uy;
            if (px < counted_margin || px > rows - 1 - counted_margin || py < counted_margin ||
                py > cols - 1 - counted_margin)
                return false;
        }
    return true;
}

MotionCase rigid_shift_case(double magnitude, uint64_t seed) {
    MotionCase c;
    c.name = format("rigid %.1f px", magnitude);
    AffineMotion m;
    m.tx = 0.8 * magnitude;
    m.ty = -0.6 * magnitude;
    c.about = format("rigid shift u %.2f, v %.2f px, magnitude %.1f px", m.ty, m.tx, magnitude);
    render_frames(c, {m}, seed);
    c.target.min_valid = 99;
    c.target.max_rms = 0.01;
    c.target.text = "valid >= 99 %, RMS <= 0.01 px";
    return c;
}

MotionCase rotation_case(double degrees, uint64_t seed) {
    MotionCase c;
    c.name = format("rotation %.0f deg", degrees);
    c.about = format("rotation by %.0f degrees from Y towards X (anticlockwise on screen) about the centre (%.1f, %.1f)",
                     degrees, centre, centre);
    const double a = degrees * 3.14159265358979323846 / 180.0;
    AffineMotion m = about_centre();
    m.dux_dx = std::cos(a) - 1.0;
    m.dux_dy = -std::sin(a);
    m.duy_dx = std::sin(a);
    m.duy_dy = std::cos(a) - 1.0;
    render_frames(c, {m}, seed);
    c.target.min_valid = degrees <= 5 ? 98 : 90;
    c.target.max_rms = 0.02;
    c.target.text = format("valid >= %.0f %%, RMS <= 0.02 px", c.target.min_valid);
    return c;
}

MotionCase stretch_case(double strain, uint64_t seed) {
    MotionCase c;
    c.name = format("strain %.0f %%", 100 * strain);
    c.about = format("uniaxial stretch of %.0f %% along X (the columns) about the centre", 100 * strain);
    render_frames(c, {stretch_y(strain)}, seed);
    c.target.min_valid = 98;
    c.target.max_strain = 0.002;
    c.target.text = "valid >= 98 %, strain error <= 0.002";
    return c;
}

MotionCase flat_hole_case(uint64_t seed) {
    MotionCase c;
    c.name = "flat hole";
    c.hole = Disc{centre, centre, 60.0};
    c.about = format("flat disc of grey %.0f, radius %.0f px at the centre, small motion, no mask", hole_grey,
                     c.hole->radius);
    c.pattern = std::make_shared<const SpecklePattern>(case_size, case_size, pattern_pad, seed);
    const SpecklePattern& pattern = *c.pattern;
    const Disc hole = *c.hole;
    render_frames(
        c,
        [&pattern, hole](double x, double y) {
            const double r = std::hypot(x - hole.x, y - hole.y);
            const double w = std::clamp((r - hole.radius) / hole_rim + 0.5, 0.0, 1.0);
            return w == 0.0 ? hole_grey : w * pattern.value(x, y) + (1.0 - w) * hole_grey;
        },
        {small_motion(1.0)}, seed);
    // "All points outside the hole": every counted point whose subset lies
    // wholly outside the disc (the count leaves out the others).
    c.target.min_valid = 100;
    c.target.text = "every point outside the hole valid";
    return c;
}

MotionCase stretch_sequence_case(int frames, double strain_per_frame, uint64_t seed) {
    MotionCase c;
    const double n = frames;
    c.name = format("%.0f frames x %.0f %%", n, 100 * strain_per_frame);
    c.about = format("frame k: uniaxial stretch of k x %.0f %% along X about the centre, k = 1 .. %.0f",
                     100 * strain_per_frame, n);
    std::vector<AffineMotion> motions;
    for (int k = 1; k <= frames; ++k) motions.push_back(stretch_y(k * strain_per_frame));
    render_frames(c, motions, seed);
    c.target.min_valid = 90;
    c.target.max_rms = 0.02;
    c.target.text = "last frame valid >= 90 %, RMS <= 0.02 px";
    return c;
}

MotionCase black_frame_case(uint64_t seed) {
    MotionCase c;
    c.name = "black frame 2 of 5";
    c.about = "frame k: u = k x -0.188, v = k x 0.124 px plus gradients up to k x 5e-4; frame 2 all zero";
    // Frame k moves 0.4 k times the small motion: at most 1.6 px anywhere by
    // frame 5, so every frame counts the same points and frames 3-5 compare
    // with frame 1 point for point.
    std::vector<AffineMotion> motions;
    for (int k = 1; k <= 5; ++k) motions.push_back(small_motion(0.4 * k));
    render_frames(c, motions, seed);
    CaseFrame& black = c.frames[1];
    black.blank = true;
    std::fill(black.image.pixels.begin(), black.image.pixels.end(), 0.0);
    c.target.recover_within = 1.0;
    c.target.text = "frames 3-5 valid as frame 1 (within 1 point)";
    return c;
}

MotionCase demo_motion_case() {
    MotionCase c;
    c.name = "small: demo motion";
    // The motion and pattern of `vantrel demo` (tools/vantrel/demo_command.cpp),
    // with the cases' camera noise.
    AffineMotion m = about_centre();
    m.tx = 0.37;
    m.ty = -0.58;
    m.dux_dx = 0.002;
    m.duy_dx = 0.0005;
    m.dux_dy = 0.001;
    m.duy_dy = -0.0015;
    c.about = "translation u -0.58, v 0.37 px plus gradients of 1e-3, the demo pair with noise 2";
    c.pattern = std::make_shared<const SpecklePattern>(case_size, case_size, 8.0, 20261212);
    const SpecklePattern& pattern = *c.pattern;
    render_frames(c, [&pattern](double x, double y) { return pattern.value(x, y); }, {m}, 5);
    // "As today": the figures of the tracker this table was first printed
    // with (default settings, every point valid, RMS error 0.00911 px),
    // rounded up to the printed precision. Its time is measured afresh on
    // the same pair by baseline_pipeline_seconds.
    c.target.min_valid = 100;
    c.target.max_rms = 0.0092;
    c.target.max_time_ratio = 1.2;
    c.target.text = "valid >= 100 %, RMS <= 0.0092 px, time <= 1.2 x baseline (the first tracker's figures)";
    return c;
}

const std::vector<std::string>& motion_case_keys() {
    static const std::vector<std::string> keys = {"rigid-15",    "rigid-40",           "rotation-5",
                                                  "rotation-20", "strain-10",          "flat-hole",
                                                  "strain-sequence-15", "black-frame", "demo-motion",
                                                  "sample5"};
    return keys;
}

std::optional<MotionCase> make_motion_case(const std::string& key, const std::string& sample5_folder) {
    std::optional<MotionCase> c;
    if (key == "rigid-15") c = rigid_shift_case(15.3, 11);
    else if (key == "rigid-40") c = rigid_shift_case(40.3, 12);
    else if (key == "rotation-5") c = rotation_case(5, 13);
    else if (key == "rotation-20") c = rotation_case(20, 14);
    else if (key == "strain-10") c = stretch_case(0.10, 15);
    else if (key == "flat-hole") c = flat_hole_case(16);
    else if (key == "strain-sequence-15") c = stretch_sequence_case(15, 0.03, 17);
    else if (key == "black-frame") c = black_frame_case(18);
    else if (key == "demo-motion") c = demo_motion_case();
    else if (key == "sample5") c = sample5_case(sample5_folder);
    else throw HostError("no motion case '" + key + "'");
    if (c) c->key = key;
    return c;
}

std::optional<MotionCase> sample5_case(const std::string& folder) {
    const std::string ref = folder + "/Sample5_Reference.tif";
    const std::string img = folder + "/Sample5-001_X0.10_Y0.10_N2_C100_R20.tif";
    if (!std::filesystem::exists(ref) || !std::filesystem::exists(img)) return std::nullopt;
    MotionCase c;
    c.name = "small: Sample 5";
    c.about = "DIC Challenge Sample 5, rigid shift of 0.10 px along X and Y (recorded images)";
    c.reference = read_image(ref);
    AffineMotion m;
    m.tx = m.ty = 0.10;
    c.frames.push_back({read_image(img), m, false});
    // "As today", as for the demo motion: every point valid, RMS error
    // 0.004999 px.
    c.target.min_valid = 100;
    c.target.max_rms = 0.0050;
    c.target.max_time_ratio = 1.2;
    c.target.text = "valid >= 100 %, RMS <= 0.0050 px, time <= 1.2 x baseline (the first tracker's figures)";
    return c;
}

} // namespace vantrel_host
