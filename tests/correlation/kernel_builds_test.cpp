// Every build of the kernels, both power paths and both searches give the
// same bits: the reference is the baseline build with plain pow and the
// search that scores every candidate, the slowest and simplest path; the
// AVX2 and AVX-512 builds (where the CPU has them), the fast squares and
// cubes and the bounded search must match it exactly.
#include "correlation/run.hpp"
#include "interpolation/isa.hpp"
#include "interpolation/kernels.hpp"
#include "speckle.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using dic::Isa;

// An instruction-set build paired with a choice of power path: fast_powers selects the kernels'
// own squares and cubes instead of std::pow, and every test expects the bits not to change either
// way.
struct Path {
    Isa isa;
    bool fast_powers;
};

// The builds this CPU runs, each named once in the test log when missing.
std::vector<Isa> runnable_builds() {
    // Baseline goes in unchecked, because each comparison below takes its reference from it.
    std::vector<Isa> builds{Isa::Baseline};
    // AVX2 and AVX-512 join only when dic::isa_supported reports them; an unsupported build prints
    // one skip line and is left out.
    for (auto [isa, name] : {std::pair{Isa::Avx2, "AVX2"}, std::pair{Isa::Avx512, "AVX-512"}}) {
        if (dic::isa_supported(isa))
            builds.push_back(isa);
        else
            std::printf("skipping the %s build: this CPU or system does not run it\n", name);
    }
    return builds;
}

// Lists every path except the reference {Baseline, false}. With AVX2 only, the list is {Baseline,
// true}, {Avx2, false}, {Avx2, true}.
std::vector<Path> fast_paths() {
    std::vector<Path> paths;
    for (Isa isa : runnable_builds()) {
        if (isa != Isa::Baseline) paths.push_back({isa, false});
        paths.push_back({isa, true});
    }
    return paths;
}

// Compares bytes, not values, so 0.0 against -0.0 and NaNs with different payloads count as
// different. The size check comes first so memcmp never reads past the shorter vector.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The modes array pairs interp_kind 1 with bicubic and 2 with bilinear. image_form 6 marks a table
// read in steps of coef_stride doubles per pixel.
struct Mode {
    const char *name;
    int32_t interp_kind, image_form, coef_stride;
};

TEST(KernelBuilds, VantrelGivesTheSameBitsOnEveryPath) {
    constexpr int32_t kSize = 48;
    bench::Motion motion;
    motion.ux = 1.37;
    motion.uy = -0.81;
    motion.dux_dx = 0.01;
    motion.duy_dy = -0.008;
    motion.dux_dy = 0.004;
    const auto images = bench::make_speckle(kSize, kSize, motion, 5);
    // The bicubic table takes 16 coefficients per pixel. The bilinear cells take 5, of which only
    // four are written, so the fifth stays zero and serves as stride padding.
    std::vector<double> table(16 * kSize * kSize), cells(5 * kSize * kSize, 0.0);
    interpolate_frame_cubic(table.data(), images.deformed.data(), kSize, kSize);
    // The last row and column are skipped because each cell needs the pixel below and to the
    // right. For f00 = 10, f10 = 14, f01 = 11, f11 = 17 the cell is 10, 4, 1 and (10 + 17 - 14) -
    // 11 = 2.
    for (int32_t x = 0; x + 1 < kSize; ++x) // bilinear cells, stride 5
        for (int32_t y = 0; y + 1 < kSize; ++y) {
            const double *f = &images.deformed[x * kSize + y];
            double *c = &cells[5 * (x * kSize + y)];
            c[0] = f[0];
            c[1] = f[kSize] - f[0];
            c[2] = f[1] - f[0];
            c[3] = ((f[0] + f[kSize + 1]) - f[kSize]) - f[1];
        }

    // A 7 x 7 subset (49 pixels: groups of four and a remainder), a search
    // of +-2, points on a grid and a few whose refinement leaves the margin.
    const auto sub = bench::square_offsets(3), sea = bench::square_offsets(2);
    std::vector<pixel_offset> subset, search;
    // bench::square_offsets returns flat x, y pairs, which are regrouped here into pixel_offset.
    for (std::size_t k = 0; k < sub.size(); k += 2) subset.push_back({sub[k], sub[k + 1]});
    for (std::size_t k = 0; k < sea.size(); k += 2) search.push_back({sea[k], sea[k + 1]});
    std::vector<double> coords, stats, start;
    // Each grid point gets its coordinates, the nine statistics of its reference subset and a
    // seven-value start record of zero displacement ending in 1.
    for (int32_t x = 8; x <= kSize - 8; x += 3)
        for (int32_t y = 7; y <= kSize - 7; y += 4) {
            coords.insert(coords.end(), {double(x), double(y)});
            double st[9];
            bench::subset_stats(images.reference.data(), kSize, x, y, sub.data(), int32_t(subset.size()), st);
            stats.insert(stats.end(), st, st + 9);
            start.insert(start.end(), {0, 0, 0, 0, 0, 0, 1});
        }
    // The fields run rows, columns, point count, search count, subset count.
    problem_dims dims{kSize, kSize, int32_t(coords.size() / 2), int32_t(search.size()), int32_t(subset.size())};

    const Mode modes[] = {{"bilinear table", 2, 6, 5},
                          {"bilinear pixel", 2, 0, 1},
                          {"bicubic table", 1, 6, 16},
                          {"bicubic pixel", 1, 0, 1}};
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.name);
        correlation_settings s{};
        s.max_iterations = 20;
        s.num_threads = 2;
        s.chunk_size = 1;
        s.coef_stride = m.coef_stride;
        s.interp_kind = m.interp_kind;
        s.image_form = m.image_form;
        s.tolerance = 1e-9;
        s.min_correlation = -2.0;
        // The pixel form reads the raw deformed image. The table form reads cells for bilinear and
        // the 16-coefficient table for bicubic, so the stride and the layout always agree.
        const double *deformed = m.image_form != 6 ? images.deformed.data()
                                 : m.interp_kind == 2 ? cells.data()
                                                      : table.data();
        // Each call copies start, so every path begins from identical records. The defaults give
        // the bounded search with the standard window.
        auto run = [&](Path p, int64_t max_window = dic::engine::kMaxWindow, bool bounded = true) {
            std::vector<double> result = start;
            dic::engine::vantrel_with(images.reference.data(), deformed, coords.data(), search.data(),
                                      subset.data(), &dims, stats.data(), result.data(), &s, p.isa,
                                      p.fast_powers, max_window, bounded);
            return result;
        };
        // The reference scores every candidate on the baseline build with std::pow.
        const auto reference = run({Isa::Baseline, false}, dic::engine::kMaxWindow, false);
        int tracked = 0;
        // The seventh value of each record is the correlation. Requiring more than half the points
        // above 0.9 keeps the bit comparison from passing on records that are all invalid.
        for (std::size_t i = 6; i < reference.size(); i += 7) tracked += reference[i] > 0.9;
        EXPECT_GT(tracked, int(dims.num_points) / 2);
        // This check is separate because fast_paths leaves out {Baseline, false}, so the bounded
        // search of that path would go untested otherwise.
        EXPECT_TRUE(same_bits(reference, run({Isa::Baseline, false}))) << "bounded search, baseline build";
        for (Path p : fast_paths()) {
            EXPECT_TRUE(same_bits(reference, run(p)))
                << "build " << int(p.isa) << ", fast powers " << p.fast_powers;
            // The search reading the image directly instead of a window.
            EXPECT_TRUE(same_bits(reference, run(p, 0)))
                << "no window, build " << int(p.isa) << ", fast powers " << p.fast_powers;
        }
    }
}

// The bounded search of every build against the baseline build's search
// that scores every candidate, on images that strain the bound: near-ties,
// equal peaks, uncorrelated noise, flat and non-finite patches, huge
// values; in the pixel and the table forms, one refinement iteration after
// the search (so that any other winner shows in the records). A third form,
// a table with a non-finite or huge coefficient in some cells whose other
// coefficients are ordinary, checks the first iteration's whole-pixel sums.
TEST(KernelBuilds, BoundedSearchPicksWhatTheFullSearchPicksOnEveryBuild) {
    constexpr int32_t kSize = 40;
    bench::Motion half_pixel;
    half_pixel.ux = 0.5;
    half_pixel.uy = -1.5;
    const auto speckle = bench::make_speckle(kSize, kSize, half_pixel, 21);
    std::vector<double> periodic(kSize * kSize), noise(kSize * kSize), patched = speckle.deformed,
                                                                         huge = speckle.deformed;
    std::mt19937_64 rng(6);
    for (int32_t x = 0; x < kSize; ++x)
        for (int32_t y = 0; y < kSize; ++y) {
            // Rows repeat columns 10 to 13 of the reference with period four. A search of plus or
            // minus 3 then sees candidates four columns apart that score equally, so the tie rule
            // is tested.
            periodic[x * kSize + y] = speckle.reference[x * kSize + 10 + y % 4];
            // Integers 0 to 255 with no relation to the reference.
            noise[x * kSize + y] = double(rng() % 256);
        }
    // A constant patch of rows 10 to 15 and columns 8 to 29, which makes some deformed subsets
    // flat.
    for (int32_t x = 10; x < 16; ++x)
        for (int32_t y = 8; y < 30; ++y) patched[x * kSize + y] = 9.0;
    // Non-finite pixels inside some subsets and next to others (whose
    // table cells then hold non-finite coefficients beside finite values).
    for (const int32_t at : {20 * kSize + 20, 21 * kSize + 17, 13 * kSize + 31}) patched[at] = NAN;
    for (const int32_t at : {26 * kSize + 14, 30 * kSize + 21}) patched[at] = INFINITY;
    // Scaling every value by 1e140 scales each product by 1e280, pushing sums toward overflow.
    for (double &v : huge) v *= 1e140;
    const std::vector<double> *images[] = {&speckle.deformed, &periodic, &noise, &patched, &huge};

    const auto sub = bench::square_offsets(3), sea = bench::square_offsets(3);
    std::vector<pixel_offset> subset, search;
    for (std::size_t k = 0; k < sub.size(); k += 2) subset.push_back({sub[k], sub[k + 1]});
    for (std::size_t k = 0; k < sea.size(); k += 2) search.push_back({sea[k], sea[k + 1]});
    std::vector<double> coords, stats, start;
    for (int32_t x = 8; x <= kSize - 9; x += 2)
        for (int32_t y = 8; y <= kSize - 9; y += 3) {
            coords.insert(coords.end(), {double(x), double(y)});
            double st[9];
            bench::subset_stats(speckle.reference.data(), kSize, x, y, sub.data(), int32_t(subset.size()), st);
            stats.insert(stats.end(), st, st + 9);
            start.insert(start.end(), {0, 0, 0, 0, 0, 0, 1});
        }
    const problem_dims dims{kSize, kSize, int32_t(coords.size() / 2), int32_t(search.size()), int32_t(subset.size())};
    for (const std::vector<double> *image : images)
        for (const int form : {0, 1, 2}) {
            const bool table = form > 0;
            SCOPED_TRACE(::testing::Message() << "image " << (image - images[0]) << ", form " << form);
            std::vector<double> cells(16 * kSize * kSize);
            interpolate_frame_cubic(cells.data(), image->data(), kSize, kSize);
            const double odd[] = {NAN, -INFINITY, 7e307}; // (3 x 7e307 overflows)
            if (form == 2)
                for (int32_t cell = 0; cell < kSize * kSize; cell += 101) cells[16 * cell + 9 + cell % 7] = odd[cell % 3];
            correlation_settings s{};
            // A single iteration after the search lets a different search winner show in the
            // records instead of being hidden by later convergence.
            s.max_iterations = 1;
            s.num_threads = 2;
            s.chunk_size = 3;
            s.coef_stride = table ? 16 : 1;
            s.interp_kind = 1;
            s.image_form = table ? 6 : 0;
            s.tolerance = 1e-9;
            // With no lower bound, no point is dropped by the correlation gate, so every search
            // result reaches the records.
            s.min_correlation = -INFINITY;
            // The power path stays fast, which the other tests show to be bit-identical. Only the
            // build and the bounded flag vary.
            auto run = [&](Isa isa, bool bounded) {
                std::vector<double> result = start;
                dic::engine::vantrel_with(speckle.reference.data(), table ? cells.data() : image->data(),
                                          coords.data(), search.data(), subset.data(), &dims, stats.data(),
                                          result.data(), &s, isa, true, dic::engine::kMaxWindow, bounded);
                return result;
            };
            const auto reference = run(Isa::Baseline, false);
            // Each runnable build, baseline included, must match the full search when it runs the
            // bounded search.
            for (Isa isa : runnable_builds()) EXPECT_TRUE(same_bits(reference, run(isa, true))) << "build " << int(isa);
        }
}

TEST(KernelBuilds, InterpolationGivesTheSameBitsOnEveryPath) {
    // With 70 columns and 37 rows, the table writers handle whole tiles and leftovers.
    constexpr int32_t kRows = 37, kCols = 70; // rows of several tiles and a remainder
    bench::Motion motion;
    const auto images = bench::make_speckle(kRows, kCols, motion, 9);
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    constexpr int32_t kPoints = 5000;
    std::vector<double> coords(2 * kPoints);
    for (int32_t k = 0; k < kPoints; ++k) {
        // One point in five sits on a whole row coordinate and one in five on a multiple of 1/64.
        // The rest are uniform, so both exact and general fractions are covered.
        const double fx = k % 5 == 0 ? 0.0 : k % 5 == 1 ? std::floor(u(rng) * 64) / 64 : u(rng);
        coords[2 * k] = std::floor(u(rng) * kRows) + fx;
        coords[2 * k + 1] = std::floor(u(rng) * kCols) + u(rng);
    }
    const int32_t dims[3] = {kRows, kCols, kPoints};
    const int32_t settings[2] = {2, 37};
    auto run = [&](Path p, std::vector<double> &table) {
        std::vector<double> values(kPoints);
        // The output is refilled with -1 before each run, so any entry left unwritten shows in the
        // comparison.
        table.assign(16 * kRows * kCols, -1.0);
        dic::interp::interpolate2d_with(coords.data(), values.data(), table.data(), images.deformed.data(),
                                        dims, settings, p.isa, p.fast_powers);
        return values;
    };
    std::vector<double> reference_table, table;
    const auto reference = run({Isa::Baseline, false}, reference_table);
    for (Path p : fast_paths()) {
        EXPECT_TRUE(same_bits(reference, run(p, table))) << "build " << int(p.isa);
        EXPECT_TRUE(same_bits(reference_table, table)) << "build " << int(p.isa);
        // frame_cubic_with must build the same table that interpolate2d_with built for the
        // reference.
        std::vector<double> frame(table.size(), -1.0);
        dic::interp::frame_cubic_with(frame.data(), images.deformed.data(), kRows, kCols, p.isa);
        EXPECT_TRUE(same_bits(reference_table, frame)) << "build " << int(p.isa);
        // Rows written past the caches (as for tables larger than them).
        std::fill(frame.begin(), frame.end(), -1.0);
        dic::interp::interp_kernels(p.isa).table_rows(frame.data(), images.deformed.data(), kRows, kCols, 0,
                                                      kRows, true);
        EXPECT_TRUE(same_bits(reference_table, frame)) << "streamed, build " << int(p.isa);
    }
}

TEST(KernelBuilds, FastSquaresAndCubesArePowsBits) {
    const std::vector<Isa> builds = runnable_builds();
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The fixed operands cover signed zeros, a value just below one, large values whose squares
    // overflow, infinities, NaN and the smallest subnormal.
    std::vector<double> operands = {0.0, -0.0, 0.5, 1.0 - 0x1p-53, 0x1p-251, 0x1p-250, 0x1p250, 1e300,
                                    INFINITY, -INFINITY, NAN, 5e-324, -0.75};
    // A random quarter of the operands is scaled down by up to 2^-59, a quarter is negated and the
    // rest lie in [0, 1).
    for (int k = 0; k < 200000; ++k) {
        const double x = u(rng);
        operands.push_back(k % 4 == 0 ? std::ldexp(x, -int(rng() % 60)) : k % 4 == 1 ? -x : x);
    }
    for (Isa isa : builds) {
        const auto &kernels = dic::interp::interp_kernels(isa);
        // The kernels' own agreement check must also pass on each build.
        EXPECT_TRUE(kernels.powers_agree());
        int differing = 0;
        for (double x : operands) {
            double sq, cu;
            kernels.square_and_cube(x, sq, cu);
            const double psq = std::pow(x, 2.0), pcu = std::pow(x, 3.0);
            // An operand counts once if either its square or its cube differs from std::pow in any
            // bit.
            differing += std::memcmp(&sq, &psq, sizeof sq) != 0 || std::memcmp(&cu, &pcu, sizeof cu) != 0;
        }
        EXPECT_EQ(differing, 0) << "build " << int(isa);
    }
}

} // namespace
