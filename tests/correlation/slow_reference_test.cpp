// One point tracked by a slow, literal transcription of the search and the
// refinement (every power from pow, every sum written out in its order),
// compared bit for bit with vantrel, trace lines included. Covers the bilinear pixel mode and the
// bicubic table mode, convergence, a margin exit in a later iteration and a
// first iteration cut short at the margin.
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace engine_test {
namespace {

// Expected result of one point: the seven doubles the engine writes for it, and the exact text it
// should print.
struct Outcome {
    std::vector<double> record;
    std::string printed;
};

// The whole per-point flow for a point that passes the gates and the window
// test, on a fresh thread (samples never written count as zeros).
Outcome slow_track(const Problem &p, std::size_t i) {
    const correlation_settings &s = p.settings;
    const int n = static_cast<int>(p.subset.size());
    const int cols = p.cols;
    const double *def = p.deformed.data();
    const double *ref = p.reference.data();
    // Each point owns nine stats doubles; slot 7 is the square root of the summed squared
    // deviations of the reference subset and slot 8 is its mean.
    const double norm_r = p.stats[9 * i + 7], mean_r = p.stats[9 * i + 8];
    // trunc rounds toward zero, so a coordinate of 18.3 gives pixel 18 and -0.5 gives 0.
    const int xp = static_cast<int>(std::trunc(p.coords[2 * i]));
    const int yp = static_cast<int>(std::trunc(p.coords[2 * i + 1]));
    // The first two of the point's seven result doubles are the starting displacement, also
    // truncated: 3.5 becomes 3 and -2.5 becomes -2.
    const int gu = static_cast<int>(std::trunc(p.result[7 * i]));
    const int gv = static_cast<int>(std::trunc(p.result[7 * i + 1]));
    // The integer search base is the point's pixel moved by the truncated start; every search
    // offset is added to it.
    const int bx = xp + gu, by = yp + gv;
    // In the search only the first double of each pixel's group of coef_stride values is read, so
    // table layouts are sampled through their leading coefficient.
    const int stride = s.coef_stride;
    // Images are row-major with x as the row index: pixel (x, y) sits at x * cols + y.
    const auto R = [&](int j) { return ref[(xp + p.subset[j].dx) * cols + (yp + p.subset[j].dy)]; };
    // Only point 0 is traced; the margin line further down is printed for any point.
    const bool trace = s.verbose != 0 && i == 0;
    Outcome out;
    if (trace) {
        // The point line shows the x of point 1, or 0.0 when there is a single point.
        const double next_x = p.coords.size() > 2 ? p.coords[2] : 0.0;
        out.printed += format("    point: %d,  coord: % 2.3f, % 2.3f, %2.3f, %2.3f, %2.3f\n", 0,
                              p.coords[0], p.coords[1], next_x, p.result[6], p.stats[7]);
        out.printed += format("\tpp, ux = % 7d, uy = % 7d, c = %2.4f,\n", gu, gv, p.result[6]);
    }

    // Integer search.
    double best_c = -1.0;
    // With an empty search list nothing beats -1, so the search reports (0, 0) and -1 and the
    // refinement starts at the point's own pixel, not at the start.
    int best_u = 0, best_v = 0;
    // A negative count means the whole list, zero means no candidates at all.
    const int num_search = p.num_search < 0 ? static_cast<int>(p.search.size()) : p.num_search;
    for (int k = 0; k < num_search; ++k) {
        const int cx = bx + p.search[k].dx, cy = by + p.search[k].dy;
        const auto D = [&](int j) {
            return def[((cx + p.subset[j].dx) * cols + (cy + p.subset[j].dy)) * stride];
        };
        double sum = 0.0;
        // Each sum is accumulated one term at a time in subset order, matching the engine's
        // rounding step for step.
        for (int j = 0; j < n; ++j) sum = sum + D(j);
        const double mean_d = sum / n;
        double dev = 0.0;
        for (int j = 0; j < n; ++j) dev = dev + (D(j) - mean_d) * (D(j) - mean_d);
        const double norm_d = std::sqrt(dev);
        double S = 0.0;
        for (int j = 0; j < n; ++j) {
            // Difference of the two zero-mean, unit-norm samples; identical subsets give S = 0 and
            // c = 1.
            const double e = (R(j) - mean_r) / norm_r - (D(j) - mean_d) / norm_d;
            S = S + e * e;
        }
        // S lies in [0, 4], so c runs from 0 for opposite patterns to 1 for a perfect match.
        const double c = 1.0 - 0.5 * std::sqrt(S);
        // The strict comparison keeps the first of equally scored candidates.
        if (c > best_c) {
            best_c = c;
            // The winner is stored as a displacement (start plus offset), not as an absolute
            // pixel.
            best_u = gu + p.search[k].dx;
            best_v = gv + p.search[k].dy;
        }
    }

    if (trace) out.printed += format("\tcp, ux = % 7d, uy = % 7d, c = %2.4f,\n", best_u, best_v, best_c);

    // Refinement.
    double P[6] = {static_cast<double>(best_u), static_cast<double>(best_v), 0, 0, 0, 0};
    // Sample values and gradients per subset pixel; they persist across passes and start at zero.
    std::vector<double> S(n, 0.0), GX(n, 0.0), GY(n, 0.0);
    // iter counts passes from 1; active drops to 0 when the loop must end.
    int iter = 1, active = 1;
    double c = 0.0;
    bool flat = false;
    while (true) {
        // g collects the gradient, H the 6x6 matrix and u the step inv36 returns.
        double g[6] = {0, 0, 0, 0, 0, 0}, H[36] = {}, u[6];
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            const int dx = p.subset[j].dx, dy = p.subset[j].dy;
            // The point's pixel plus the offset, moved by the translation in P[0] and P[1] and
            // stretched by P[2] to P[5] times the offset.
            const double x = static_cast<double>(xp + dx) + P[0] + P[2] * dx + P[4] * dy;
            const double y = static_cast<double>(yp + dy) + P[1] + P[3] * dx + P[5] * dy;
            // The sample needs 2 pixels of room on each side; x = rows - 2 still passes. The break
            // leaves only this sample loop, so the pass goes on with later samples still holding
            // the previous pass's values, zeros on the first pass, and a sum over the samples
            // before this one.
            if (!(x - 2 >= 0 && x + 2 <= p.rows && y - 2 >= 0 && y + 2 <= p.cols)) {
                out.printed += format("main %d, %d,  %d,  %2.4f, %2.4f\n", static_cast<int>(i), xp, yp, x, y);
                active = 0;
                break;
            }
            // floor picks the cell, so fx and fy lie in [0, 1).
            const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
            const double fx = x - cx, fy = y - cy;
            // Bilinear pixel mode reads the raw pixels directly, without the stride.
            if (s.interp_kind == 2) { // bilinear pixel mode
                const double f00 = def[cx * cols + cy], f01 = def[cx * cols + cy + 1];
                const double f10 = def[(cx + 1) * cols + cy], f11 = def[(cx + 1) * cols + cy + 1];
                // At fx = fy = 0 the value is f00; at fx = 1, fy = 0 it is f00 + A = f10.
                const double A = f10 - f00, B = f01 - f00, Z = ((f00 + f11) - f10) - f01;
                S[j] = ((A * fx + f00) + B * fy) + (Z * fx) * fy;
                GX[j] = Z * fy + A;
                GY[j] = Z * fx + B;
            } else { // bicubic table mode
                // In table mode each cell holds 16 coefficients; a[ii + 4 * jj] multiplies fx^ii *
                // fy^jj.
                const double *a = def + (cx * cols + cy) * stride;
                double v = 0.0, gx = 0.0, gy = 0.0;
                // Every power comes from pow and the terms are added in this nested order, as the
                // engine's rounding requires.
                for (int ii = 0; ii <= 3; ++ii)
                    for (int jj = 0; jj <= 3; ++jj) v = v + std::pow(fy, jj) * (std::pow(fx, ii) * a[ii + 4 * jj]);
                // The x derivative starts at ii = 1, since the fx^0 terms have none.
                for (int ii = 1; ii <= 3; ++ii)
                    for (int jj = 0; jj <= 3; ++jj)
                        gx = gx + std::pow(fy, jj) * ((ii * a[ii + 4 * jj]) * std::pow(fx, ii - 1));
                // Likewise the y derivative starts at jj = 1.
                for (int ii = 0; ii <= 3; ++ii)
                    for (int jj = 1; jj <= 3; ++jj)
                        gy = gy + std::pow(fy, jj - 1) * ((jj * a[ii + 4 * jj]) * std::pow(fx, ii));
                S[j] = v;
                GX[j] = gx;
                GY[j] = gy;
            }
            // Accumulated inside the sample loop, so a margin break leaves a partial sum.
            sum = sum + S[j];
        }
        const double mean_d = sum / n;
        double dev = 0.0;
        for (int k = 0; k < n; ++k) dev = dev + (S[k] - mean_d) * (S[k] - mean_d);
        const double norm_d = std::sqrt(dev);
        // A flat deformed subset ends the loop before any update; its score is forced to -1e12
        // below.
        if (std::fabs(norm_d) < 1e-5) {
            flat = true;
            break;
        }
        // Scale factors of the residual's derivative, with the matrix built from outer products of
        // first derivatives only.
        const double q1 = 2 / norm_d, q2 = 2 / (norm_d * norm_d);
        double T = 0.0;
        for (int j = 0; j < n; ++j) {
            const double dx = p.subset[j].dx, dy = p.subset[j].dy;
            // Derivatives of the sample with respect to the six entries of P: the gradient times
            // 1, dx or dy.
            const double a[6] = {GX[j], GY[j], dx * GX[j], dx * GY[j], dy * GX[j], dy * GY[j]};
            const double r = (R(j) - mean_r) / norm_r - (S[j] - mean_d) / norm_d;
            for (int k = 0; k < 6; ++k) {
                g[k] = g[k] - (q1 * r) * a[k];
                // Only the lower triangle (m <= k) is built, with the product added before the old
                // value.
                for (int m = 0; m <= k; ++m) H[6 * k + m] = (q2 * a[k]) * a[m] + H[6 * k + m];
            }
            T = T + r * r;
        }
        // The lower triangle is mirrored into the upper one.
        for (int k = 0; k < 6; ++k)
            for (int m = 0; m <= k; ++m) H[6 * m + k] = H[6 * k + m];
        // c is scored at P before this pass's update, so the final c belongs to the parameters one
        // step earlier.
        c = 1 - 0.5 * std::sqrt(T);
        if (trace)
            out.printed += format("    in, ux = % 3.4f, uy = % 2.4f, c=%2.4f iter: %d\n", P[0], P[1], c, iter);
        // inv36 is given g and H and writes the step u, which is subtracted from P.
        inv36(g, H, u);
        for (int k = 0; k < 6; ++k) P[k] = P[k] - u[k];
        // Plain Euclidean length of all six updates together.
        const double step = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2] + u[3] * u[3] +
                                      u[4] * u[4] + u[5] * u[5]);
        // Convergence is tested before the iteration limit.
        if (step < s.tolerance) active = 0;
        else if (iter >= s.max_iterations) active = 0;
        // iter is incremented even on the last pass, and a margin exit also reaches this point
        // after its update.
        iter = iter + 1;
        if (active != 1) break;
    }
    if (flat) c = -1e12;
    bool finite = true;
    for (const double v : P) finite = finite && std::isfinite(v);
    // Any non-finite parameter, or a score below the minimum, replaces all seven values with
    // -1e12.
    if (s.min_correlation > c || !finite) out.record.assign(7, -1e12);
    else out.record = {P[0], P[1], P[2], P[3], P[4], P[5], c};
    return out;
}

constexpr int kSize = 40;

// The speckle pattern is built once and shared by every case.
const Speckle &pattern() {
    static const Speckle speckle(kSize, kSize, 2.5);
    return speckle;
}

TEST(EngineSlowReference, OnePointMatchesBitForBit) {
    struct Case {
        const char *name;
        Mode mode;
        double x, y, ux, uy; // point and starting displacement
        double sx, sy;       // translation of the deformed image
        int num_search;      // -1: the whole list, 0: empty
        int search_reach;    // the list is square(search_reach)
        // Whether the engine is expected to print a margin line.
        bool leaves_margin;
    };
    const Case cases[] = {
        {"converges", Mode::BilinearPixel, 18.3, 21.7, 0, 0, 0.45, -0.7, -1, 2, false},
        {"converges", Mode::BicubicTable, 18.3, 21.7, 1, -1, 0.45, -0.7, -1, 2, false},
        {"later exit", Mode::BilinearPixel, kSize - 6, 20, 0, 0, 0.6, 0.1, -1, 0, true},
        {"later exit", Mode::BicubicTable, 20, kSize - 6, 0, 0, 0.1, 0.6, -1, 0, true},
        {"first pass cut", Mode::BilinearPixel, kSize - 5, 20, -8, 0, 0.3, 0.2, 0, 0, true},
        {"first pass cut", Mode::BicubicTable, 20, kSize - 5, 0, -8, 0.3, 0.2, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << mode_name(c.mode));
        Problem p;
        p.rows = p.cols = kSize;
        p.reference = sample_image(kSize, kSize, pattern());
        // The deformed image is the pattern shifted by (sx, sy), with a slight stretch about x =
        // 20.
        p.use_mode(c.mode, sample_image(kSize, kSize, [&](double x, double y) {
                       return pattern()(x - c.sx - 0.01 * (x - 20), y - c.sy + 0.005 * (x - 20));
                   }));
        p.subset = square(4);
        p.search = square(c.search_reach);
        p.num_search = c.num_search;
        // No score is rejected; only non-finite parameters can invalidate the point.
        p.settings.min_correlation = -INFINITY;
        // The tight tolerance keeps the refinement running for several passes.
        p.settings.tolerance = 1e-9;
        p.settings.verbose = 1;
        p.add_point(c.x, c.y, c.ux, c.uy);
        // Computed before run, so slow_track sees the start values exactly as given.
        const Outcome expected = slow_track(p, 0);
        const std::string printed = capture_stdout([&] { p.run(); });
        EXPECT_EQ(printed, expected.printed);
        EXPECT_EQ(c.leaves_margin, printed.find("main ") != std::string::npos) << printed;
        // memcmp compares bits, so -0.0 against 0.0 or differing NaNs would fail here, unlike
        // EXPECT_EQ on doubles.
        EXPECT_EQ(0, std::memcmp(p.record(0), expected.record.data(), 7 * sizeof(double)))
            << p.record(0)[0] << " " << p.record(0)[1] << " vs " << expected.record[0] << " "
            << expected.record[1];
    }
}

} // namespace
} // namespace engine_test
