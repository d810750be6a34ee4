// Bit-for-bit comparison of two builds of libvantrel.
//
//   compare_exact BEFORE.so AFTER.so [rounds] [seed]
//
// Loads both libraries side by side and feeds them the same random calls of
// every export: vantrel in all four interpolation modes (strides, thread
// counts, chunk sizes, shuffled subset and search lists, points near the
// edges, flat subsets, NaN gates; periodic, huge, tiny and low-contrast
// images that strain the bounded search), interpolate2d, interpolate_frame_cubic,
// interpolate_point_cubic (awkward fractions included) and inv36/inv6x6.
// Every output array is compared bit for bit (a NaN matches any NaN, see
// same_doubles), and with one thread the diagnostic lines are compared too.
// Exit status 0 means every bit agreed.
#include "speckle.hpp"
#include "vantrel.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Lib {
    decltype(&::vantrel) vantrel;
    decltype(&::interpolate2d) interpolate2d;
    decltype(&::interpolate_frame_cubic) frame;
    decltype(&::interpolate_point_cubic) point;
    decltype(&::inv36) inv36;
    decltype(&::inv6x6) inv6x6;
};

// Looks up name in handle h and casts it to the pointer type of f. A missing symbol prints
// dlerror's text and exits with status 2, so no comparison ever runs with a partly filled Lib.
template <typename F> void bind(void *h, const char *name, F &f) {
    f = reinterpret_cast<F>(dlsym(h, name));
    if (!f) {
        std::fprintf(stderr, "missing %s: %s\n", name, dlerror());
        std::exit(2);
    }
}

Lib load(const char *path) {
    // RTLD_NOW resolves every undefined symbol at load time, so a broken build fails here rather
    // than mid-run. RTLD_LOCAL keeps each library's symbols out of the global scope, so two builds
    // exporting the same names can be loaded side by side and each dlsym call finds its own
    // handle's copy.
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        std::exit(2);
    }
    Lib l{};
    bind(h, "vantrel", l.vantrel);
    bind(h, "interpolate2d", l.interpolate2d);
    bind(h, "interpolate_frame_cubic", l.frame);
    bind(h, "interpolate_point_cubic", l.point);
    bind(h, "inv36", l.inv36);
    bind(h, "inv6x6", l.inv6x6);
    return l;
}

using Rng = std::mt19937_64;
// Counters for the final summary. g_tracked counts points whose entry 6 after the first build's
// run is not -1e12, and g_points counts all points.
long g_failures = 0, g_checks = 0, g_tracked = 0, g_points = 0;

// Both ends are inclusive, so pick(rng, 0, 1) returns 0 or 1, while uni draws from [lo, hi).
int pick(Rng &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
double uni(Rng &rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// Equal bits, or both NaN. Which NaN an operation on two NaNs returns (its
// sign and payload) follows the operand order of the instruction, which a
// compiler may swap for commutative operations; it was never controlled by
// the source, so a NaN compares equal to any NaN. Every other value must
// agree bit for bit.
bool same_doubles(const void *a, const void *b, std::size_t bytes) {
    // Identical buffers are the common case, so one memcmp settles it before the per-element loop.
    if (std::memcmp(a, b, bytes) == 0) return true;
    const auto *x = static_cast<const double *>(a), *y = static_cast<const double *>(b);
    // Compares element by element. Trailing bytes past the last whole double are ignored, and 0.0
    // against -0.0 is a mismatch because their bits differ.
    for (std::size_t k = 0; k < bytes / sizeof(double); ++k)
        if (std::memcmp(x + k, y + k, sizeof(double)) != 0 && !(std::isnan(x[k]) && std::isnan(y[k])))
            return false;
    return true;
}

// Diagnostic lines equal up to the sign C prints for a NaN.
std::string without_nan_signs(std::string s) {
    // Erases the minus of every "-nan", searching again from the start each time, so "a=-nan
    // b=-nan" becomes "a=nan b=nan".
    for (std::size_t p; (p = s.find("-nan")) != std::string::npos;) s.erase(p, 1);
    return s;
}

void check(const char *what, long round, const void *a, const void *b, std::size_t bytes) {
    ++g_checks;
    if (same_doubles(a, b, bytes)) return;
    ++g_failures;
    std::fprintf(stderr, "MISMATCH %s in round %ld\n", what, round);
    const auto *x = static_cast<const double *>(a), *y = static_cast<const double *>(b);
    for (std::size_t k = 0; k < bytes / sizeof(double); ++k)
        if (std::memcmp(x + k, y + k, sizeof(double)) != 0 && !(std::isnan(x[k]) && std::isnan(y[k]))) {
            std::fprintf(stderr, "  first at element %zu: %.17g vs %.17g\n", k, x[k], y[k]);
            break;
        }
}

// Runs f with standard output sent to a temporary file and returns what it
// printed.
template <typename F> std::string captured(F &&f) {
    // Flushing first keeps output buffered earlier out of the temporary file. Flushing again after
    // f pushes the library's stdio output into the file before fd 1 is restored from the dup'd
    // copy.
    std::fflush(stdout);
    FILE *tmp = std::tmpfile();
    const int saved = dup(1);
    dup2(fileno(tmp), 1);
    f();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    std::rewind(tmp);
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, tmp)) > 0) text.append(buf, got);
    std::fclose(tmp);
    return text;
}

// A fraction drawn from a mix that includes the awkward ones: zero, short
// binary fractions (exact powers), values next to 1, tiny, subnormal, huge,
// negative and non-finite ones.
double awkward_fraction(Rng &rng, bool finite_unit_only) {
    // With finite_unit_only set, only cases 0 to 5 are drawn, and each lies in [0, 1). For
    // example, case 2 with pick 53 gives 1 - 2^-53, the largest double below 1. Cases 6 to 11 add
    // -0.0, tiny and subnormal values down to about 2^-1071, magnitudes up to 2^400, negatives,
    // NaN and infinities.
    switch (pick(rng, 0, finite_unit_only ? 5 : 11)) {
    case 0: return 0.0;
    case 1: return pick(rng, 0, 1023) / 1024.0;
    case 2: return 1.0 - std::ldexp(1.0, -pick(rng, 1, 53));
    case 3: return std::ldexp(1.0 + uni(rng, 0, 1), -pick(rng, 1, 40));
    // A multiple of 2^-20 nudged by less than 2^-40, so it sits just off a short binary fraction.
    case 4: return pick(rng, 0, (1 << 20) - 1) / double(1 << 20) + std::ldexp(uni(rng, 0, 1), -40);
    case 5: return uni(rng, 0.0, 1.0);
    case 6: return -0.0;
    case 7: return std::ldexp(uni(rng, 0.5, 1), -pick(rng, 300, 1070));
    case 8: return std::ldexp(uni(rng, -1, 1), pick(rng, 0, 400));
    case 9: return uni(rng, -3.0, 3.0);
    case 10: return std::numeric_limits<double>::quiet_NaN();
    default: return pick(rng, 0, 1) ? INFINITY : -INFINITY;
    }
}

std::vector<double> random_image(Rng &rng, int32_t rows, int32_t cols) {
    // Kind 0 is uniform noise in [-100, 300). Every other kind starts from a speckle pair: kind 1
    // takes the reference, the rest take the deformed image. Kinds 4 and 5 leave it unchanged, and
    // kinds 2, 3, 6, 7, 8 and 9 each alter it as follows.
    const int kind = pick(rng, 0, 9);
    if (kind == 0) {
        std::vector<double> img(static_cast<std::size_t>(rows) * cols);
        for (double &v : img) v = uni(rng, -100, 300);
        return img;
    }
    // A small affine motion: shifts of up to 3 pixels and gradients of up to 0.03 (stretch) or
    // 0.02 (shear).
    bench::Motion m;
    m.ux = uni(rng, -3, 3);
    m.uy = uni(rng, -3, 3);
    m.dux_dx = uni(rng, -0.03, 0.03);
    m.duy_dy = uni(rng, -0.03, 0.03);
    m.dux_dy = uni(rng, -0.02, 0.02);
    m.duy_dx = uni(rng, -0.02, 0.02);
    auto pair = bench::make_speckle(rows, cols, m, rng());
    auto img = kind == 1 ? pair.reference : pair.deformed;
    if (kind == 3) { // a few non-finite and huge pixels
        for (int k = 0; k < 3; ++k) {
            const double odd[] = {INFINITY, -INFINITY, std::numeric_limits<double>::quiet_NaN(), 1e308, -1e308};
            // Indices span the whole image, so two of the three writes may land on the same pixel.
            img[pick(rng, 0, rows * cols - 1)] = odd[pick(rng, 0, 4)];
        }
    }
    if (kind == 6) { // periodic along y: search candidates that score exactly alike
        // For each x, every entry y at or past the period copies entry y % period. With period 3,
        // entries 3, 4 and 5 repeat entries 0, 1 and 2.
        const int32_t period = pick(rng, 2, 5);
        for (int32_t x = 0; x < rows; ++x)
            for (int32_t y = period; y < cols; ++y) img[x * cols + y] = img[x * cols + y % period];
    }
    if (kind == 7) // huge or tiny values
        for (double &v : img) v = std::ldexp(v, pick(rng, -560, 480));
    // For example, v = 200 becomes 1e7 + 0.002, so the contrast is tiny beside the offset.
    if (kind == 8) // small contrast on a large offset
        for (double &v : img) v = 1e7 + 1e-5 * v;
    if (kind == 9) // whole grey levels
        for (double &v : img) v = std::round(v);
    if (kind == 2) { // a flat patch: flat deformed subsets
        // A 20 by 20 patch clipped at the image edge; a corner near the last row or column gives a
        // smaller patch.
        const int32_t x0 = pick(rng, 0, rows - 1), y0 = pick(rng, 0, cols - 1);
        for (int32_t x = x0; x < std::min(rows, x0 + 20); ++x)
            for (int32_t y = y0; y < std::min(cols, y0 + 20); ++y) img[x * cols + y] = 77.0;
    }
    return img;
}

std::vector<pixel_offset> offsets(Rng &rng, int max_half, bool allow_empty) {
    std::vector<pixel_offset> list;
    // half = 0 yields only {0, 0}, and half = 6 yields a 13 by 13 square of 169 offsets.
    const int half = pick(rng, 0, max_half);
    for (int dx = -half; dx <= half; ++dx)
        for (int dy = -half; dy <= half; ++dy) list.push_back({dx, dy});
    // Shape 0 shuffles, 1 resamples, 2 shifts, and 3 to 5 keep the ordered square. The list is
    // never empty before the optional resize, so the resample's index range is valid.
    const int shape = pick(rng, 0, 5);
    if (shape == 0) std::shuffle(list.begin(), list.end(), rng);
    if (shape == 1) { // a random sparse shape, possibly with repeats
        std::vector<pixel_offset> sparse;
        const int count = pick(rng, 1, 40);
        for (int k = 0; k < count; ++k) sparse.push_back(list[pick(rng, 0, int(list.size()) - 1)]);
        list = sparse;
    }
    if (shape == 2) { // off-centre rectangle
        const int ox = pick(rng, -2, 2), oy = pick(rng, -2, 2);
        for (auto &o : list) o = {o.dx + ox, o.dy + oy};
    }
    // When allowed, one list in 16 is emptied.
    if (allow_empty && pick(rng, 0, 15) == 0) list.resize(0);
    return list;
}

void compare_vantrel(const Lib &before, const Lib &after, Rng &rng, long round) {
    const int32_t rows = pick(rng, 12, 80), cols = pick(rng, 12, 80);
    const auto reference = random_image(rng, rows, cols);
    const auto pixels = random_image(rng, rows, cols);

    correlation_settings s{};
    // The mode selects one of four pairings of bilinear or not with table or not. That pairing
    // fixes interp_kind, image_form and the stride range: 4 to 6 for bilinear tables, 16 to 18 for
    // cubic tables, and 1 to 3 for plain images.
    const int mode = pick(rng, 0, 3);
    const bool bilinear = mode < 2, table = mode % 2 == 0;
    s.interp_kind = bilinear ? 2 : (pick(rng, 0, 1) ? 1 : 3);
    s.image_form = table ? 6 : (pick(rng, 0, 1) ? 0 : 5);
    s.coef_stride = table ? (bilinear ? pick(rng, 4, 6) : pick(rng, 16, 18)) : pick(rng, 1, 3);
    // The settings include zero and negative iteration counts, zero and negative tolerances, and
    // very low correlation gates.
    s.max_iterations = pick(rng, -1, 25);
    s.num_threads = pick(rng, 1, 4);
    s.chunk_size = pick(rng, 1, 4);
    // Verbose output is turned on only for single-thread runs, which are also the only runs whose
    // diagnostic lines are compared below.
    s.verbose = s.num_threads == 1 ? pick(rng, 0, 1) : 0;
    const double tolerances[] = {1e-8, 1e-5, 1e-3, 0.0, -1.0};
    s.tolerance = tolerances[pick(rng, 0, 4)];
    const double gates[] = {-1e13, -1e12, -2.0, 0.0, 0.6, 0.95};
    s.min_correlation = gates[pick(rng, 0, 5)];

    // Deformed image in the layout of the mode.
    std::vector<double> deformed(static_cast<std::size_t>(rows) * cols * s.coef_stride);
    // Filling the whole buffer first gives the padding slots beyond the coefficients the same
    // noise for both builds.
    for (double &v : deformed) v = uni(rng, -50, 50);
    if (!table) {
        std::copy(pixels.begin(), pixels.end(), deformed.begin());
    } else if (bilinear) {
        for (int32_t x = 0; x < rows; ++x)
            for (int32_t y = 0; y < cols; ++y) {
                // Neighbours are clamped to the last row and column, so edge cells reuse edge
                // pixels. For f00=1, f10=4, f01=2, f11=7 the cell becomes 1, 3, 1, ((1+7)-4)-2 =
                // 2.
                const auto f = [&](int a, int b) {
                    return pixels[std::min(x + a, rows - 1) * cols + std::min(y + b, cols - 1)];
                };
                double *c = &deformed[(static_cast<std::size_t>(x) * cols + y) * s.coef_stride];
                c[0] = f(0, 0);
                c[1] = f(1, 0) - f(0, 0);
                c[2] = f(0, 1) - f(0, 0);
                c[3] = ((f(0, 0) + f(1, 1)) - f(1, 0)) - f(0, 1);
            }
    } else {
        std::vector<double> tab(static_cast<std::size_t>(rows) * cols * 16);
        // The cubic table comes from the first build's frame export, and both builds receive that
        // same table copied into cells spaced stride apart.
        before.frame(tab.data(), pixels.data(), rows, cols);
        for (std::size_t p = 0; p < static_cast<std::size_t>(rows) * cols; ++p)
            std::copy_n(&tab[16 * p], 16, &deformed[p * s.coef_stride]);
        if (pick(rng, 0, 3) == 0) // a caller's table: cells with one non-finite or huge coefficient
            for (int k = pick(rng, 1, 30); k > 0; --k) {
                const double odd[] = {INFINITY, -INFINITY, std::numeric_limits<double>::quiet_NaN(), 1e308, -7e307};
                // Coefficient index 1 to 15 leaves coefficient 0 of every cell untouched.
                deformed[pick(rng, 0, rows * cols - 1) * s.coef_stride + pick(rng, 1, 15)] = odd[pick(rng, 0, 4)];
            }
    }

    auto subset = offsets(rng, 6, true);
    auto search = offsets(rng, 3, true);
    problem_dims d{};
    d.rows = rows;
    d.cols = cols;
    // The dims keep the true counts, possibly zero. The placeholder pushed afterwards only gives
    // data() a real element to point at, and the count stays 0.
    d.num_subset_pixels = static_cast<int32_t>(subset.size());
    d.num_search_offsets = static_cast<int32_t>(search.size());
    if (subset.empty()) subset.push_back({pick(rng, -1, 1), 0});
    if (search.empty()) search.push_back({0, pick(rng, -1, 1)});
    d.num_points = pick(rng, 0, 40);

    // The extra slots keep the buffers non-empty when num_points is 0, and they are compared along
    // with the rest.
    std::vector<double> coords(2 * d.num_points + 2), stats(9 * d.num_points + 9),
        result(7 * d.num_points + 7);
    for (int32_t i = 0; i < d.num_points; ++i) {
        // Seven points in ten lie at least 8 from the edges; the others may fall outside the
        // image, on either side.
        const bool inner = pick(rng, 0, 9) < 7;
        coords[2 * i] = inner ? uni(rng, 8, rows - 8) : uni(rng, -1.5, rows + 1.0);
        coords[2 * i + 1] = inner ? uni(rng, 8, cols - 8) : uni(rng, -1.5, cols + 1.0);
        double *r = &result[7 * i];
        for (int k = 0; k < 7; ++k) r[k] = uni(rng, -1, 1);
        r[0] = uni(rng, -4, 4);
        r[1] = uni(rng, -4, 4);
        if (pick(rng, 0, 3) == 0) r[0] = std::trunc(r[0]);
        const int gate = pick(rng, 0, 19);
        r[6] = gate == 0 ? std::numeric_limits<double>::quiet_NaN() : gate == 1 ? -1e12 : 0.99;
        // Truncation rounds toward zero, so -1.5 gives -1 and -0.5 gives 0.
        const auto xp = static_cast<int32_t>(coords[2 * i]), yp = static_cast<int32_t>(coords[2 * i + 1]);
        // An empty subset leaves inside false, so such points get random statistics.
        bool inside = d.num_subset_pixels > 0;
        for (int32_t j = 0; j < d.num_subset_pixels; ++j) {
            const int32_t x = xp + subset[j].dx, y = yp + subset[j].dy;
            inside = inside && x >= 0 && x < rows && y >= 0 && y < cols;
        }
        double *st = &stats[9 * i];
        // Statistics are computed from the reference only when every subset pixel falls inside the
        // image; otherwise they are random values in [0, 100).
        if (inside)
            bench::subset_stats(reference.data(), cols, xp, yp,
                                reinterpret_cast<const int32_t *>(subset.data()), d.num_subset_pixels, st);
        else
            for (int k = 0; k < 9; ++k) st[k] = uni(rng, 0, 100);
        // One point in thirty gets st[7] set to zero, another st[7] set to NaN, and another st[8]
        // raised by 3.
        const int odd = pick(rng, 0, 29);
        if (odd == 0) st[7] = 0.0;
        if (odd == 1) st[7] = std::numeric_limits<double>::quiet_NaN();
        if (odd == 2) st[8] += 3.0;
    }

    // Both builds start from the same starting values in result, since entries 0, 1 and 6 are set
    // per point above.
    std::vector<double> result_before = result, result_after = result;
    auto run = [&](const Lib &l, std::vector<double> &out) {
        l.vantrel(reference.data(), deformed.data(), coords.data(), search.data(), subset.data(), &d,
                  stats.data(), out.data(), &s);
    };
    const std::string lines_before = captured([&] { run(before, result_before); });
    const std::string lines_after = captured([&] { run(after, result_after); });
    for (int32_t i = 0; i < d.num_points; ++i) {
        ++g_points;
        // Only the first build's results are counted.
        if (result_before[7 * i + 6] != -1e12) ++g_tracked;
    }
    char what[96];
    std::snprintf(what, sizeof what, "vantrel (mode %d, stride %d, threads %d)", mode, s.coef_stride,
                  s.num_threads);
    check(what, round, result_before.data(), result_after.data(), result.size() * sizeof(double));
    // The diagnostic lines are compared here as one check of their own, with NaN signs ignored.
    if (s.num_threads == 1) {
        ++g_checks;
        if (without_nan_signs(lines_before) != without_nan_signs(lines_after)) {
            ++g_failures;
            std::fprintf(stderr, "MISMATCH diagnostic lines in round %ld\n", round);
        }
    }
}

void compare_batch(const Lib &before, const Lib &after, Rng &rng, long round) {
    // Rows, cols and num may each be -1 or 0. r and c clamp to 1 so the image and table are real
    // buffers, while the exports receive the unclamped values.
    const int32_t rows = pick(rng, -1, 60), cols = pick(rng, -1, 60);
    const int32_t r = std::max(rows, 1), c = std::max(cols, 1);
    const auto image = random_image(rng, r, c);
    const int32_t num = pick(rng, -1, 300);
    std::vector<double> coords(2 * std::max(num, 1));
    for (double &v : coords) v = uni(rng, -0.5, std::max(r, c) + 0.5);
    for (int32_t k = 0; k < num; ++k) {
        // A quarter of the coordinates keep their integer part but get an awkward unit fraction.
        // About one x in 41 is replaced by any awkward value, NaN and infinities included.
        if (pick(rng, 0, 3) == 0) coords[2 * k] = std::floor(coords[2 * k]) + awkward_fraction(rng, true);
        if (pick(rng, 0, 3) == 0) coords[2 * k + 1] = std::floor(coords[2 * k + 1]) + awkward_fraction(rng, true);
        if (pick(rng, 0, 40) == 0) coords[2 * k] = awkward_fraction(rng, false);
    }
    const int32_t dims[3] = {rows, cols, num};
    const int32_t settings[2] = {pick(rng, 1, 4), pick(rng, 1, 50)};
    const std::size_t cells = static_cast<std::size_t>(r) * c * 16;
    // Outputs are prefilled with 1.5 and 2.5, so an element that one build writes and the other
    // leaves unwritten still shows up unless both happen to agree.
    std::vector<double> tb(cells, 1.5), ta(cells, 1.5), vb(std::max(num, 1), 2.5), va = vb;
    before.interpolate2d(coords.data(), vb.data(), tb.data(), image.data(), dims, settings);
    after.interpolate2d(coords.data(), va.data(), ta.data(), image.data(), dims, settings);
    check("interpolate2d values", round, vb.data(), va.data(), vb.size() * sizeof(double));
    check("interpolate2d table", round, tb.data(), ta.data(), cells * sizeof(double));

    // Refilling the tables keeps interpolate2d's tables from carrying over into the frame
    // comparison.
    std::fill(tb.begin(), tb.end(), -3.0);
    std::fill(ta.begin(), ta.end(), -3.0);
    before.frame(tb.data(), image.data(), rows, cols);
    after.frame(ta.data(), image.data(), rows, cols);
    check("interpolate_frame_cubic", round, tb.data(), ta.data(), cells * sizeof(double));
}

void compare_point(const Lib &before, const Lib &after, Rng &rng, long round) {
    const int32_t rows = pick(rng, 4, 20), cols = pick(rng, 4, 20);
    const auto image = random_image(rng, rows, cols);
    for (int k = 0; k < 200; ++k) {
        // cx is drawn from 1 to rows-3, so rows cx-1 to cx+2 all lie inside the image; cy works
        // the same way for columns.
        const int32_t cx = pick(rng, 1, rows - 3), cy = pick(rng, 1, cols - 3);
        // In three calls out of four, the fraction is finite and in [0, 1).
        const double fx = awkward_fraction(rng, pick(rng, 0, 3) != 0);
        const double fy = awkward_fraction(rng, pick(rng, 0, 3) != 0);
        // All three outputs are prefilled with the same values for both builds and compared
        // together.
        double ob[3] = {uni(rng, -1, 1), 0.0, uni(rng, -5, 5)}, oa[3] = {ob[0], ob[1], ob[2]};
        before.point(cx, cy, fx, fy, image.data(), &ob[0], &ob[1], &ob[2], cols);
        after.point(cx, cy, fx, fy, image.data(), &oa[0], &oa[1], &oa[2], cols);
        check("interpolate_point_cubic", round, ob, oa, sizeof ob);
    }
}

void compare_solver(const Lib &before, const Lib &after, Rng &rng, long round) {
    for (int k = 0; k < 20; ++k) {
        double m[36], b[6];
        // One entry in five is zero, giving sparse and often singular matrices, and one matrix in
        // ten also carries a NaN.
        for (double &v : m) v = pick(rng, 0, 4) == 0 ? 0.0 : uni(rng, -10, 10);
        for (double &v : b) v = uni(rng, -10, 10);
        if (pick(rng, 0, 9) == 0) m[pick(rng, 0, 35)] = std::numeric_limits<double>::quiet_NaN();
        // fn 0 calls inv36 and fn 1 calls inv6x6, each on fresh copies. Matrix and right-hand side
        // are compared afterwards too, so any in-place changes must also agree.
        for (auto fn : {0, 1}) {
            double mb[36], ma[36], bb[6], ba[6], xb[6] = {}, xa[6] = {};
            std::memcpy(mb, m, sizeof m);
            std::memcpy(ma, m, sizeof m);
            std::memcpy(bb, b, sizeof b);
            std::memcpy(ba, b, sizeof b);
            (fn ? before.inv6x6 : before.inv36)(bb, mb, xb);
            (fn ? after.inv6x6 : after.inv36)(ba, ma, xa);
            check("solver matrix", round, mb, ma, sizeof mb);
            check("solver rhs", round, bb, ba, sizeof bb);
            check("solver solution", round, xb, xa, sizeof xb);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BEFORE.so AFTER.so [rounds] [seed]\n", argv[0]);
        return 2;
    }
    const Lib before = load(argv[1]);
    const Lib after = load(argv[2]);
    // Defaults are 300 rounds and seed 1. atol and strtoull report no errors, so text that is not
    // a number gives 0.
    const long rounds = argc > 3 ? std::atol(argv[3]) : 300;
    const uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    for (long round = 0; round < rounds; ++round) {
        // Each round reseeds from the seed and its index, so round N draws the same values no
        // matter what earlier rounds consumed.
        Rng rng(seed * 1000003u + static_cast<uint64_t>(round));
        compare_vantrel(before, after, rng, round);
        compare_vantrel(before, after, rng, round);
        compare_batch(before, after, rng, round);
        compare_point(before, after, rng, round);
        compare_solver(before, after, rng, round);
    }
    std::fprintf(stderr, "compare_exact: %ld comparisons (%ld of %ld points tracked), %ld mismatches\n",
                 g_checks, g_tracked, g_points, g_failures);
    // Exit 0 when all comparisons agree, 1 on any mismatch; usage and loading errors use 2.
    return g_failures == 0 ? 0 : 1;
}
