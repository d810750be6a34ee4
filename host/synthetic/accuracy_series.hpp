// The sub-pixel translation series behind `vantrel accuracy`: a synthetic
// speckle pattern moved by 0.0, 0.1, ..., 1.0 px along x and along y, with
// camera-like noise (Gaussian, then 8-bit rounding) in both images, tracked
// with several interpolation and pre-filter choices. For each it gives the
// bias curve (mean error against the shift) and the standard deviation, and
// for each noise level the random-error bound sigma*sqrt(2)/sqrt(sum g^2)
// over the subset (g the noise-free reference's gradient along the axis,
// sigma the noise including rounding), as an RMS over the points.
#pragma once
#include "tracking/deformed_input.hpp"
#include "tracking/track_settings.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel_host {

struct AccuracyChoice {
    InterpMode mode = InterpMode::bspline_table;
    double prefilter = 0.0;
};

std::string choice_label(const AccuracyChoice& choice);  // "bspline-table s0.8"

struct AccuracyRequest {
    int32_t size = 256;                     // image rows = cols
    std::vector<double> noise_levels{2.0, 5.0};  // grey levels, standard deviation
    int shift_steps = 10;                   // shifts k / shift_steps, k = 0 .. shift_steps
    std::vector<AccuracyChoice> choices;
    TrackSettings settings;                 // subset, step, search, ...; mode and prefilter come from the choice
    uint64_t seed = 20261212;
    std::function<void(const std::string&)> progress;  // optional: told what runs next
};

// Errors at one shift along one axis.
struct ShiftError {
    double shift = 0;
    double mean = 0, sd = 0;  // of (measured - true), in px, over valid points
    int valid = 0;
};

struct AccuracyCurve {
    AccuracyChoice choice;
    size_t noise_index = 0;
    std::vector<ShiftError> along[2];  // [0] moves along the rows' index (Y), [1] along the columns' (X)
    double max_abs_bias(int axis) const;
    double max_sd(int axis) const;
    double pooled_sd(int axis) const;  // sqrt of the mean of sd^2 over the shifts
};

struct AccuracySeries {
    int32_t size = 0;
    int points = 0;
    std::vector<double> noise_levels;
    std::vector<double> effective_noise;     // sqrt(noise^2 + 1/12)
    std::vector<std::array<double, 2>> bound;  // per noise level, per axis
    std::vector<AccuracyCurve> curves;        // noise-major, then choice order
    const AccuracyCurve* find(size_t noise_index, const AccuracyChoice& choice) const;
};

AccuracySeries run_accuracy_series(const AccuracyRequest& rq);

// The image axis a curve's index moves along, as every output names it: "Y"
// (down the rows) for 0, "X" (along the columns) for 1.
inline const char* shift_axis_name(int axis) { return axis == 0 ? "Y" : "X"; }

// The series as CSV: noise,mode,prefilter,axis,shift,mean_error,sd,valid,bound.
std::string accuracy_csv_text(const AccuracySeries& series);

} // namespace vantrel_host
