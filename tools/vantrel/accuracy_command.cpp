// vantrel accuracy: the sub-pixel translation series for every interpolation,
// with and without the pre-filter, against the known truth.
#include "commands.hpp"

#include "images/atomic_file.hpp"
#include "synthetic/accuracy_plot.hpp"
#include "synthetic/accuracy_series.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace vantrel_cli {

using namespace vantrel_host;

// Runs the translation series on a synthetic image of accuracy_size square, prints one table per
// noise level, then writes accuracy.csv and accuracy.png to out_dir; it returns 0, and failures
// arrive as exceptions.
int run_accuracy(const Options& o) {
    const TrackSettings& s = o.settings;
    AccuracyRequest rq;
    rq.settings = s;
    rq.size = o.accuracy_size;
    // The settings are checked against a size x size image before any folder is made.
    validate_settings(s, rq.size, rq.size);
    // The folder first: a run that cannot write its results fails at once.
    make_directories(o.out_dir);
    // The user's own mode and pre-filter: looked up among each noise level's curves below and
    // handed to the plot.
    const AccuracyChoice chosen{s.mode, s.prefilter};
    // Every interpolation raw and, when one is set, with the chosen pre-filter;
    // the chosen mode too if it is none of the three.
    std::vector<InterpMode> modes{InterpMode::bspline_table, InterpMode::bicubic_table, InterpMode::bilinear_pixel};
    // A mode outside the three, such as bicubic_pixel or bilinear_table, is appended so that the
    // chosen curve is computed.
    if (std::find(modes.begin(), modes.end(), s.mode) == modes.end()) modes.push_back(s.mode);
    for (InterpMode m : modes) {
        // For each mode, the filtered choice comes before the raw one; with prefilter 0 only raw
        // choices are added, so no pair repeats. Sigma 0.8 with bspline_table gives six choices,
        // and bicubic_pixel would give eight.
        if (s.prefilter > 0) rq.choices.push_back({m, s.prefilter});
        rq.choices.push_back({m, 0.0});
    }
    // A status line rewritten in place: only on a terminal, where \r works.
    const bool show_progress = !o.quiet && isatty(STDERR_FILENO) != 0;
    // Padding to 40 columns overwrites any longer status left from the step before.
    if (show_progress) rq.progress = [](const std::string& what) { std::fprintf(stderr, "\r%-40s", what.c_str()); };

    std::printf("vantrel accuracy: %d x %d synthetic speckle moved by 0.0 .. 1.0 px along Y and along X;\n"
                "camera noise (Gaussian, 8-bit rounding) in both images; subset %d %s, step %d, %d threads.\n"
                "Mean error (bias) in px at each shift; sd: standard deviation over the points (max over the\n"
                "shifts, and pooled: the RMS over the shifts); "
                "bound: sigma*sqrt(2)/sqrt(sum g^2) over the subset (sigma with rounding), RMS over the points.\n",
                rq.size, rq.size, s.subset_size, shape_name(s.shape), s.step, effective_threads(s));
    std::fflush(stdout);
    const AccuracySeries series = run_accuracy_series(rq);
    // Blanks the status line and returns the cursor, so the tables start on a clean line.
    if (show_progress) std::fprintf(stderr, "\r%-40s\r", "");

    for (size_t ni = 0; ni < series.noise_levels.size(); ++ni) {
        std::printf("\nnoise %g grey levels (with rounding %.3f), %d points; bound %.5f px (Y), %.5f px (X)\n",
                    series.noise_levels[ni], series.effective_noise[ni], series.points, series.bound[ni][0],
                    series.bound[ni][1]);
        std::printf("%-20s %4s  bias at shift 0.0, 0.1, ..., 1.0 (px) %38s %8s %8s %8s\n", "choice", "axis",
                    "max|bias|", "max sd", "sd/bound", "pooled");
        for (const AccuracyCurve& c : series.curves) {
            // The curves of all noise levels share one list; only this level's are printed here.
            if (c.noise_index != ni) continue;
            for (int axis = 0; axis < 2; ++axis) {
                std::printf("%-20s %4s ", choice_label(c.choice).c_str(), shift_axis_name(axis));
                for (const ShiftError& e : c.along[axis]) std::printf(" %+.4f", e.mean);
                // Both ratios are against this level's bound for the same axis, so 1.00 means the
                // spread equals the bound.
                std::printf(" %9.5f %8.5f %8.2f %8.2f\n", c.max_abs_bias(axis), c.max_sd(axis),
                            c.max_sd(axis) / series.bound[ni][axis], c.pooled_sd(axis) / series.bound[ni][axis]);
            }
        }
        const AccuracyCurve* mine = series.find(ni, chosen);
        const AccuracyCurve* raw = series.find(ni, {InterpMode::bicubic_table, 0.0});
        // The comparison is skipped when either curve is not found, or when the chosen choice is
        // itself raw images with the bicubic table.
        if (mine && raw && !(mine == raw)) {
            for (int axis = 0; axis < 2; ++axis)
                std::printf("%s along %s: largest |bias| %.5f px, %.2f of raw images with the bicubic table "
                            "(%.5f px); sd at most %.2f x the bound (%.2f pooled over the shifts)\n",
                            choice_label(chosen).c_str(), shift_axis_name(axis), mine->max_abs_bias(axis),
                            mine->max_abs_bias(axis) / raw->max_abs_bias(axis), raw->max_abs_bias(axis),
                            mine->max_sd(axis) / series.bound[ni][axis], mine->pooled_sd(axis) / series.bound[ni][axis]);
        }
    }

    const std::filesystem::path dir(o.out_dir);
    write_text_file((dir / "accuracy.csv").string(), accuracy_csv_text(series));
    // The chosen choice is passed along with the series.
    write_accuracy_plot((dir / "accuracy.png").string(), series, &chosen);
    std::printf("\nwrote %s and %s\n", (dir / "accuracy.csv").string().c_str(), (dir / "accuracy.png").string().c_str());
    return 0;
}

} // namespace vantrel_cli
