/*
 * Scalar counterparts of the engine's integer search, one bicubic refinement iteration, a whole
 * one-thread bicubic-table run, the coefficient table build and a pow timing unit. literal_vantrel
 * runs plain_search for each point's integer start and then iterates: it samples the coefficient
 * table through literal_power_sums and passes the samples to accumulate_and_solve, which sums the
 * Gauss-Newton system and solves it with inv36. plain_refine_iteration uses the same accumulation.
 * Point records hold seven doubles: six parameters, then the correlation. Per-point stats hold
 * nine, with the reference norm at 7 and the mean at 8.
 */
#include "baselines.hpp"
#include "interpolation/bicubic_matrix.hpp"

#include <cmath>
#include <cstring>
#include <vector>

// The yardsticks stay scalar: the compiler may not vectorise them.
#define PLAIN __attribute__((optimize("no-tree-vectorize")))

namespace bench {
namespace {

// Written into all seven entries of a rejected record; the benchmarks count tracked points by
// comparing entry 6 with -1e12.
constexpr double kInvalid = -1e12;

// Doubles per pixel in the deformed array of each mode. Indexing with it reads entry 0 of each
// pixel's block.
int32_t stride_of(Mode m) {
    return m == Mode::BilinearTable ? 4 : m == Mode::BicubicTable ? 16 : 1;
}

// The library's bicubic matrix (a constant; the slow paths only need its
// entries, not the library's way of using them).
using dic::interp::bicubic_matrix;

// Power sums of one table entry with pow at every term.
PLAIN void literal_power_sums(const double *c, double fx, double fy, double &S, double &gx, double &gy) {
    // Coefficients are laid out as c[i + 4 * j], with i the power of fx and j the power of fy. S
    // is the value, gx its derivative along x and gy along y. Each product keeps its grouping,
    // because the results are compared with the library bit for bit.
    S = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) S = S + std::pow(fy, j) * (std::pow(fx, i) * c[i + 4 * j]);
    gx = 0.0;
    for (int i = 1; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            gx = gx + std::pow(fy, j) * ((i * c[i + 4 * j]) * std::pow(fx, i - 1));
    gy = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 1; j < 4; ++j)
            gy = gy + std::pow(fy, j - 1) * ((j * c[i + 4 * j]) * std::pow(fx, i));
}

// Gauss-Newton sums of one subset, accumulated as written: gradient and the
// lower triangle per pixel, then the mirror.
PLAIN double accumulate_and_solve(const Workload &w, int32_t xp, int32_t yp, double mean_r, double norm_r,
                            const double *S, const double *GX, const double *GY, double mean_d,
                            double norm_d, double *update) {
    // g is the gradient and H the 6 x 6 matrix, row-major. a is the pixel's row for u, v and the
    // four gradient terms, which are weighted by dx and dy.
    double g[6] = {}, H[36] = {}, a[6];
    const double q1 = 2.0 / norm_d, q2 = 2.0 / (norm_d * norm_d);
    double T = 0.0;
    for (int32_t j = 0; j < w.n(); ++j) {
        const double dx = w.subset[j].dx, dy = w.subset[j].dy;
        a[0] = GX[j];
        a[1] = GY[j];
        a[2] = dx * GX[j];
        a[3] = dx * GY[j];
        a[4] = dy * GX[j];
        a[5] = dy * GY[j];
        // Reference sample at the integer subset pixel; the first coordinate is the row, so the
        // index is x * cols + y.
        const double R = w.images.reference[(xp + w.subset[j].dx) * w.cols + yp + w.subset[j].dy];
        // Residual of the two zero-mean, norm-scaled samples.
        const double r = (R - mean_r) / norm_r - (S[j] - mean_d) / norm_d;
        for (int k = 0; k < 6; ++k) {
            g[k] = g[k] - (q1 * r) * a[k];
            // Only the lower triangle (m <= k) is summed here; the loop below mirrors it.
            for (int m = 0; m <= k; ++m) H[6 * k + m] = (q2 * a[k]) * a[m] + H[6 * k + m];
        }
        T = T + r * r;
    }
    for (int k = 0; k < 6; ++k)
        for (int m = 0; m <= k; ++m) H[6 * m + k] = H[6 * k + m];
    // T is the sum of squared residuals, so T = 0 gives c = 1 and T = 1 gives c = 0.5.
    const double c = 1.0 - 0.5 * std::sqrt(T);
    // inv36 reads the full matrix, so the mirror must come before it.
    inv36(g, H, update);
    return c;
}

} // namespace

// Each candidate takes three passes over the subset: the mean, the deviation, then the criterion.
// Only a strictly greater c replaces the best, so the first of equal candidates wins. A NaN c, as
// from a flat deformed subset, never wins. If nothing wins, the function returns -1 with (u, v) =
// (0, 0).
PLAIN double plain_search(const Workload &w, Mode mode, int32_t i, int32_t gu, int32_t gv, int32_t &u,
                    int32_t &v) {
    const int32_t xp = static_cast<int32_t>(w.coords[2 * i]), yp = static_cast<int32_t>(w.coords[2 * i + 1]);
    const double norm_r = w.stats[9 * i + 7], mean_r = w.stats[9 * i + 8];
    const double *def = w.deformed(mode);
    const double *ref = w.images.reference.data();
    const int32_t stride = stride_of(mode), cols = w.cols, n = w.n();
    const pixel_offset *sub = w.subset.data();
    double best_c = -1.0;
    u = v = 0;
    for (int32_t k = 0; k < w.candidates(); ++k) {
        // Candidates are offsets from the guess (gu, gv); the returned (u, v) includes the guess
        // but not the point's coordinates.
        const int32_t cx = xp + gu + w.search_list[k].dx, cy = yp + gv + w.search_list[k].dy;
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j) sum = sum + def[((cx + sub[j].dx) * cols + cy + sub[j].dy) * stride];
        const double mean_d = sum / n;
        double dev = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            const double d = def[((cx + sub[j].dx) * cols + cy + sub[j].dy) * stride] - mean_d;
            dev = dev + d * d;
        }
        const double norm_d = std::sqrt(dev);
        double crit = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            const double r = ref[(xp + sub[j].dx) * cols + yp + sub[j].dy];
            const double d = def[((cx + sub[j].dx) * cols + cy + sub[j].dy) * stride];
            const double diff = (r - mean_r) / norm_r - (d - mean_d) / norm_d;
            crit = crit + diff * diff;
        }
        const double c = 1.0 - 0.5 * std::sqrt(crit);
        if (c > best_c) {
            best_c = c;
            u = gu + w.search_list[k].dx;
            v = gv + w.search_list[k].dy;
        }
    }
    return best_c;
}

// Warps the subset by the affine parameters P: P[0] and P[1] shift it, and P[2] to P[5] weight dx
// and dy. It samples the bicubic table with no range check, so P must keep every sample inside the
// image. The thread_local buffers are reused from call to call and resized to the subset size.
PLAIN double plain_refine_iteration(const Workload &w, int32_t i, const double P[6], double update[6]) {
    const int32_t xp = static_cast<int32_t>(w.coords[2 * i]), yp = static_cast<int32_t>(w.coords[2 * i + 1]);
    const double norm_r = w.stats[9 * i + 7], mean_r = w.stats[9 * i + 8];
    thread_local std::vector<double> S, GX, GY;
    S.resize(w.n());
    GX.resize(w.n());
    GY.resize(w.n());
    double sum = 0.0;
    for (int32_t j = 0; j < w.n(); ++j) {
        const double dx = w.subset[j].dx, dy = w.subset[j].dy;
        // Example: xp = 100, dx = 2, dy = -1, P = (0.3, 0, 0.01, 0, 0, 0) gives x = 102 + 0.3 +
        // 0.02 = 102.32.
        const double x = ((static_cast<double>(xp + w.subset[j].dx) + P[0]) + P[2] * dx) + P[4] * dy;
        const double y = ((static_cast<double>(yp + w.subset[j].dy) + P[1]) + P[3] * dx) + P[5] * dy;
        // Flooring keeps the fractions in [0, 1). For x = 102.32 this gives cx = 102 and fx =
        // 0.32.
        const auto cx = static_cast<int32_t>(std::floor(x)), cy = static_cast<int32_t>(std::floor(y));
        const double fx = x - cx, fy = y - cy;
        // The index is formed in size_t, so cx * cols is not computed in int32.
        const double *c = &w.table[16 * (static_cast<std::size_t>(cx) * w.cols + cy)];
        const double ps[4] = {1.0, fx, std::pow(fx, 2.0), std::pow(fx, 3.0)};
        const double pt[4] = {1.0, fy, std::pow(fy, 2.0), std::pow(fy, 3.0)};
        double s = 0.0, gx = 0.0, gy = 0.0;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) s = s + pt[b] * (ps[a] * c[a + 4 * b]);
        for (int a = 1; a < 4; ++a)
            for (int b = 0; b < 4; ++b) gx = gx + pt[b] * ((a * c[a + 4 * b]) * ps[a - 1]);
        for (int a = 0; a < 4; ++a)
            for (int b = 1; b < 4; ++b) gy = gy + pt[b - 1] * ((b * c[a + 4 * b]) * ps[a]);
        S[j] = s;
        GX[j] = gx;
        GY[j] = gy;
        sum = sum + s;
    }
    const double mean_d = sum / w.n();
    double dev = 0.0;
    for (int32_t k = 0; k < w.n(); ++k) dev = dev + (S[k] - mean_d) * (S[k] - mean_d);
    // Unlike literal_vantrel, this passes norm_d on without testing it for zero.
    return accumulate_and_solve(w, xp, yp, mean_r, norm_r, S.data(), GX.data(), GY.data(), mean_d,
                                std::sqrt(dev), update);
}

// On entry, result holds the start records: entries 0 and 1 are the integer guess, and entry 6 is
// tested against min_correlation. On exit, each record holds either P and c or kInvalid.
PLAIN void literal_vantrel(const Workload &w, const correlation_settings &s, double *result) {
    const int32_t n = w.n(), rows = w.rows, cols = w.cols;
    std::vector<double> S(n), GX(n), GY(n);
    // The extents start at zero, so each range always includes zero.
    int32_t min_sdx = 0, max_sdx = 0, min_sdy = 0, max_sdy = 0, min_dx = 0, max_dx = 0, min_dy = 0, max_dy = 0;
    for (const auto &o : w.subset) {
        min_sdx = std::min(min_sdx, o.dx), max_sdx = std::max(max_sdx, o.dx);
        min_sdy = std::min(min_sdy, o.dy), max_sdy = std::max(max_sdy, o.dy);
    }
    for (const auto &o : w.search_list) {
        min_dx = std::min(min_dx, o.dx), max_dx = std::max(max_dx, o.dx);
        min_dy = std::min(min_dy, o.dy), max_dy = std::max(max_dy, o.dy);
    }
    for (int32_t i = 0; i < w.points(); ++i) {
        double *rec = result + 7 * i;
        const double norm_r = w.stats[9 * i + 7], mean_r = w.stats[9 * i + 8];
        if (s.min_correlation > rec[6] || 1e-5 > norm_r) {
            for (int k = 0; k < 7; ++k) rec[k] = kInvalid;
            continue;
        }
        const int32_t xp = static_cast<int32_t>(w.coords[2 * i]), yp = static_cast<int32_t>(w.coords[2 * i + 1]);
        const int32_t gu = static_cast<int32_t>(rec[0]), gv = static_cast<int32_t>(rec[1]);
        const int32_t bx = xp + gu, by = yp + gv;
        // The farthest search position, widened by the subset, must keep a 2-pixel margin inside
        // the image.
        if (!(double(bx) + min_dx + min_sdx - 2.0 >= 0 && double(bx) + max_dx + max_sdx + 2.0 <= rows &&
              double(by) + min_dy + min_sdy - 2.0 >= 0 && double(by) + max_dy + max_sdy + 2.0 <= cols)) {
            for (int k = 0; k < 7; ++k) rec[k] = kInvalid;
            continue;
        }
        int32_t u, v;
        // Only (u, v) is used; the search's correlation is dropped.
        plain_search(w, Mode::BicubicTable, i, gu, gv, u, v);
        double P[6] = {double(u), double(v), 0, 0, 0, 0}, upd[6];
        double c = 0.0;
        for (int32_t iter = 1;; ++iter) {
            double sum = 0.0;
            bool outside = false;
            for (int32_t j = 0; j < n; ++j) {
                const double dx = w.subset[j].dx, dy = w.subset[j].dy;
                const double x = ((static_cast<double>(xp + w.subset[j].dx) + P[0]) + P[2] * dx) + P[4] * dy;
                const double y = ((static_cast<double>(yp + w.subset[j].dy) + P[1]) + P[3] * dx) + P[5] * dy;
                // After this break, the later entries of S keep their values from the previous
                // iteration. The update is still computed and applied, and then the loop ends.
                if (!(x - 2.0 >= 0.0 && x + 2.0 <= rows && y - 2.0 >= 0.0 && y + 2.0 <= cols)) {
                    outside = true;
                    break;
                }
                const auto cx = static_cast<int32_t>(std::floor(x)), cy = static_cast<int32_t>(std::floor(y));
                literal_power_sums(&w.table[16 * (static_cast<std::size_t>(cx) * cols + cy)], x - cx, y - cy,
                                   S[j], GX[j], GY[j]);
                sum = sum + S[j];
            }
            const double mean_d = sum / n;
            double dev = 0.0;
            for (int32_t k = 0; k < n; ++k) dev = dev + (S[k] - mean_d) * (S[k] - mean_d);
            const double norm_d = std::sqrt(dev);
            // A flat deformed subset ends the point with c = kInvalid and leaves P unchanged.
            if (std::fabs(norm_d) < 1e-5) {
                c = kInvalid;
                break;
            }
            c = accumulate_and_solve(w, xp, yp, mean_r, norm_r, S.data(), GX.data(), GY.data(), mean_d,
                                     norm_d, upd);
            double step = 0.0;
            for (int k = 0; k < 6; ++k) P[k] = P[k] - upd[k];
            for (int k = 0; k < 6; ++k) step = step + upd[k] * upd[k];
            // A negative tolerance never stops the loop, so the point runs exactly max_iterations
            // iterations.
            if (outside || std::sqrt(step) < s.tolerance || iter >= s.max_iterations) break;
        }
        bool finite = true;
        for (double p : P) finite = finite && std::isfinite(p);
        if (s.min_correlation > c || !finite) {
            for (int k = 0; k < 7; ++k) rec[k] = kInvalid;
            continue;
        }
        // Copies the six parameters into rec[0..5].
        std::memcpy(rec, P, sizeof P);
        rec[6] = c;
    }
}

// Pixels within 2 of any edge get zero coefficients; with rows = 512 the rows kept are 2 to 509.
// Each interior pixel's vector holds the four corner values, then central differences along x,
// along y, and the cross difference, all multiplied by bicubic_matrix.
PLAIN void plain_frame_cubic(double *table, const double *image, int32_t rows, int32_t cols) {
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y) {
            double *a = table + 16 * (static_cast<std::size_t>(x) * cols + y);
            if (x < 2 || x > rows - 3 || y < 2 || y > cols - 3) {
                for (int r = 0; r < 16; ++r) a[r] = 0.0;
                continue;
            }
            auto f = [&](int p, int q) { return image[(x + p) * cols + y + q]; };
            double vec[16];
            const int px[4] = {0, 1, 0, 1}, qy[4] = {0, 0, 1, 1};
            for (int k = 0; k < 4; ++k) {
                const int p = px[k], q = qy[k];
                vec[k] = f(p, q);
                vec[4 + k] = (f(p + 1, q) - f(p - 1, q)) * 0.5;
                vec[8 + k] = (f(p, q + 1) - f(p, q - 1)) * 0.5;
                vec[12 + k] = (((f(p + 1, q + 1) - f(p + 1, q - 1)) - f(p - 1, q + 1)) + f(p - 1, q - 1)) * 0.25;
            }
            // Recomputes entry 13, the cross difference at corner (1, 0), with the subtractions in
            // another order. The value is the same in exact arithmetic; only the rounding can
            // differ.
            vec[13] = (((f(2, 1) - f(0, 1)) - f(2, -1)) + f(0, -1)) * 0.25;
            for (int r = 0; r < 16; ++r) {
                double acc = 0.0;
                for (int m = 0; m < 16; ++m) acc = acc + bicubic_matrix[r][m] * vec[m];
                a[r] = acc;
            }
        }
}

// The squares and cubes of both fractions, which is the pow work of one refinement sample.
PLAIN double four_pows(double fx, double fy) {
    return ((std::pow(fx, 2.0) + std::pow(fx, 3.0)) + std::pow(fy, 2.0)) + std::pow(fy, 3.0);
}

} // namespace bench
