// The measurement behind the default strain window: RMS error of du/dX on a
// synthetic sinusoidal field (period falling from 500 to 65 px) and on zero
// motion, for the subsets' own gradients, several window sizes and the
// adaptive window.
#include "fields/strain_window.hpp"
#include "synthetic/synthetic.hpp"
#include "tracking/grid.hpp"
#include "tracking/sequence_tracker.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vantrel_host;

namespace {

// Columns run along X, so the wave varies across the 2048 columns and is the same on every row.
constexpr int32_t rows = 589, cols = 2048;
constexpr double amplitude = 0.1;  // px

// The period falls geometrically from 500 px at X = 0 to 65 px at X = 2047; at mid-image it is
// 500·√0.13 ≈ 180 px.
double period(double X) { return 500.0 * std::pow(65.0 / 500.0, X / (cols - 1)); }

// u = amplitude sin(phase(X)), phase' = 2 pi / period(X).
double phase(double X) {
    // L is negative (about −0.000997). Integrating 2π/period(X) = 2π/500·e^(−LX) from 0 gives this
    // closed form, with phase(0) = 0.
    const double L = std::log(65.0 / 500.0) / (cols - 1);
    return 2 * M_PI / 500.0 * (1 - std::exp(-L * X)) / L;
}
double u_of(double X, double amp) { return amp * std::sin(phase(X)); }
// The chain rule on u_of: amp·cos(phase)·phase'. This is the exact strain the windowed gradients
// are scored against.
double du_dX(double X, double amp) { return amp * std::cos(phase(X)) * 2 * M_PI / period(X); }

struct Errors {
    double slow = 0, all = 0;  // RMS (strain) where period > 250 px, and everywhere
};

// Points whose gradient is not finite are skipped. The slow region, period > 250 px, is X below
// about 2047·ln0.5/ln0.13 ≈ 695.
Errors window_errors(const std::vector<GridPoint>& points, const FrameResult& f, int window, double amp) {
    const std::vector<DisplacementGradient> g = windowed_gradients(points, f.records, f.valid, StrainWindow{window});
    double slow = 0, all = 0;
    int n_slow = 0, n_all = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(g[i].du_dx)) continue;
        const double X = points[i].y;  // columns run along X
        const double e = g[i].du_dx - du_dX(X, amp);
        all += e * e, ++n_all;
        if (period(X) > 250) slow += e * e, ++n_slow;
    }
    // If no point qualifies, 0/0 gives NaN.
    return {std::sqrt(slow / n_slow), std::sqrt(all / n_all)};
}

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 3;
    // 0 selects the subsets' own gradients, as the label below shows.
    const int windows[] = {0, 51, 61, 81, 101, StrainWindow::adaptive};
    std::printf("| seed | window | RMS strain error, period > 250 px | RMS error, whole image | zero motion |\n|---|---|---|---|---|\n");
    for (int k = 0; k < seeds; ++k) {
        const uint64_t seed = 77 + static_cast<uint64_t>(k);
        const SpecklePattern pattern(rows, cols, 10.0, seed);
        Image ref = render_speckle(pattern, rows, cols, AffineMotion{});
        Image still = ref, wave = ref;
        for (int32_t x = 0; x < rows; ++x)
            for (int32_t y = 0; y < cols; ++y) {
                double X = y;  // the material point that moves to column y
                // Inverts y = X + u(X) by fixed-point iteration. |u'| ≤ 0.1·2π/65 ≈ 0.0097, so
                // each step shrinks the error about a hundredfold.
                for (int it = 0; it < 20; ++it) X = y - u_of(X, amplitude);
                // The pattern is sampled analytically at the real column X, with rows unmoved.
                wave.at(x, y) = pattern.value(x, X);
            }
        add_camera_noise(ref, seed + 1, 2.5, 0.0);
        add_camera_noise(wave, seed + 2, 2.5, 0.0);
        add_camera_noise(still, seed + 3, 2.5, 0.0);
        const TrackSettings s;
        // Two trackers on the same reference: one follows the wave, and the other follows the
        // unmoved image, whose error is the zero-motion column.
        SequenceTracker t(ref, make_grid(rows, cols, s.step, std::nullopt, nullptr), s);
        const FrameResult fw = t.track(wave);
        SequenceTracker t0(ref, make_grid(rows, cols, s.step, std::nullopt, nullptr), s);
        const FrameResult fs = t0.track(still);
        for (int w : windows) {
            const Errors e = window_errors(t.points(), fw, w, amplitude);
            const Errors z = window_errors(t0.points(), fs, w, 0.0);
            const std::string name = w == 0                        ? "subset's own"
                                     : w == StrainWindow::adaptive ? "auto"
                                                                   : std::to_string(w) + " px";
            std::printf("| %llu | %s | %.0f µε | %.0f µε | %.0f µε |\n", static_cast<unsigned long long>(seed),
                        name.c_str(), 1e6 * e.slow, 1e6 * e.all, 1e6 * z.all);
        }
    }
}
