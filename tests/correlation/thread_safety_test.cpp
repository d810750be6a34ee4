// Results do not depend on the thread count or the chunk size, and calls
// from several host threads at once give what they give one at a time.
#include "sampling_modes.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <latch>
#include <random>
#include <thread>
#include <vector>

namespace {

// Equal bit patterns, so a NaN matches a NaN with the same bits and -0.0 differs from 0.0.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (std::bit_cast<uint64_t>(a[k]) != std::bit_cast<uint64_t>(b[k])) return false;
    return true;
}

// A random smooth scene, its shifted and slightly stretched copy, and points
// with random starts spread over the interior.
struct TrackingCase {
    int32_t rows = 36, cols = 32;
    std::vector<double> ref, def;
    std::vector<double> coords, stats, start;
    std::vector<pixel_offset> search, subset;
    SamplingMode mode;

    TrackingCase(unsigned seed, const SamplingMode &m) : mode(m) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        // Three sine waves with amplitudes 20 to 50, frequencies 0.2 to 0.7 and phases 0 to 6 on a
        // base of 100.
        double a[3], fx[3], fy[3], ph[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = 20.0 + 30.0 * u(rng);
            fx[k] = 0.2 + 0.5 * u(rng);
            fy[k] = 0.2 + 0.5 * u(rng);
            ph[k] = 6.0 * u(rng);
        }
        auto scene = [&](double x, double y) {
            double v = 100.0;
            for (int k = 0; k < 3; ++k) v += a[k] * std::sin(fx[k] * x + fy[k] * y + ph[k]);
            return v;
        };
        // Shift in each axis within (-0.5, 0.5), and a stretch of up to 1 percent about the middle
        // row.
        const double ux = u(rng) - 0.5, uy = u(rng) - 0.5, stretch = 0.01 * u(rng);
        std::vector<double> raw(static_cast<size_t>(rows) * cols);
        ref.resize(raw.size());
        for (int32_t x = 0; x < rows; ++x)
            for (int32_t y = 0; y < cols; ++y) {
                ref[x * cols + y] = scene(x, y);
                raw[x * cols + y] = scene(x - ux - stretch * (x - 0.5 * rows), y - uy);
            }
        def = deformed_layout(mode, raw, rows, cols);

        // A 7x7 subset (offsets -3 to 3) and a 5x5 search (offsets -2 to 2).
        for (int32_t dx = -3; dx <= 3; ++dx)
            for (int32_t dy = -3; dy <= 3; ++dy) subset.push_back({dx, dy});
        for (int32_t dx = -2; dx <= 2; ++dx)
            for (int32_t dy = -2; dy <= 2; ++dy) search.push_back({dx, dy});
        // Pixels from 6 to rows - 7 keep every search sample inside the image: 6 - 3 - 2 - 1 = 0
        // and rows - 7 + 6 = rows - 1.
        std::uniform_int_distribution<int32_t> px(6, rows - 7), py(6, cols - 7), g(-1, 1);
        for (int i = 0; i < 30; ++i) {
            const int32_t xp = px(rng), yp = py(rng);
            // The fraction in [0, 1) truncates back to xp.
            coords.push_back(xp + u(rng));
            coords.push_back(yp + u(rng));
            stats.resize(stats.size() + 9);
            subset_stats(ref, cols, xp, yp, subset, &stats[stats.size() - 9]);
            // The start is an integer in {-1, 0, 1} per axis with zero gradients; points 0, 7, 14,
            // 21 and 28 start with a NaN correlation, the others with 0.5.
            const double rec[7] = {static_cast<double>(g(rng)), static_cast<double>(g(rng)), 0, 0, 0, 0,
                                   i % 7 == 0 ? std::nan("") : 0.5};
            start.insert(start.end(), rec, rec + 7);
        }
    }

    // Each run starts from a fresh copy of the start records, so repeated runs are independent.
    std::vector<double> run(int32_t threads, int32_t chunk) const {
        const problem_dims d{rows, cols, static_cast<int32_t>(coords.size() / 2),
                             static_cast<int32_t>(search.size()), static_cast<int32_t>(subset.size())};
        const correlation_settings s{8,  threads, chunk, 0, mode.coef_stride, mode.interp_kind,
                                     mode.image_form, 1e-4, 0.0};
        std::vector<double> result = start;
        vantrel(ref.data(), def.data(), coords.data(), search.data(), subset.data(), &d, stats.data(),
                result.data(), &s);
        return result;
    }
};

// An image with a few non-finite pixels, and positions all over it and past it.
struct BatchCase {
    int32_t rows = 27, cols = 23;
    std::vector<double> image, coords;

    explicit BatchCase(unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int32_t k = 0; k < rows * cols; ++k) image.push_back(255.0 * u(rng));
        // One NaN and one infinite pixel test that non-finite input gives the same bits for every
        // split.
        image[5 * cols + 7] = std::nan("");
        image[20 * cols + 3] = INFINITY;
        for (int n = 0; n < 400; ++n) {
            // Coordinates span [-1, rows + 1) and [-1, cols + 1), so some lie outside the image.
            coords.push_back(-1.0 + (rows + 2) * u(rng));
            coords.push_back(-1.0 + (cols + 2) * u(rng));
        }
    }

    // The values, then the table.
    std::pair<std::vector<double>, std::vector<double>> run(int32_t threads, int32_t chunk) const {
        // The table holds 16 doubles per pixel.
        std::vector<double> values(coords.size() / 2), table(16 * image.size());
        const int32_t dims[3] = {rows, cols, static_cast<int32_t>(values.size())};
        const int32_t settings[2] = {threads, chunk};
        interpolate2d(coords.data(), values.data(), table.data(), image.data(), dims, settings);
        return {values, table};
    }
};

const SamplingMode kModes[] = {kBicubicPixel, kBilinearPixel, kBicubicTable, kBilinearTable};

TEST(ThreadCount, VantrelGivesTheSameBitsForAnyTeamAndChunk) {
    unsigned seed = 1;
    for (const SamplingMode &mode : kModes) {
        SCOPED_TRACE(mode.name);
        const TrackingCase c(seed++, mode);
        ::testing::internal::CaptureStdout(); // out-of-margin lines
        // One thread with chunk 1 is the baseline for all 56 combinations below.
        const std::vector<double> one = c.run(1, 1);
        bool all_same = true;
        for (int32_t threads = 1; threads <= 8; ++threads)
            for (int32_t chunk = 1; chunk <= 7; ++chunk) {
                const bool same = same_bits(c.run(threads, chunk), one);
                EXPECT_TRUE(same) << threads << " threads, chunk " << chunk;
                all_same = all_same && same;
            }
        ::testing::internal::GetCapturedStdout();
        int tracked = 0;
        // Counts points whose first value is not the -1e12 marker.
        for (size_t i = 0; i < one.size(); i += 7) tracked += one[i] != -1e12;
        EXPECT_GT(tracked, 0); // the case exercises the refinement
        // Stops after the first failing mode to keep the output short.
        if (!all_same) break;
    }
}

TEST(ThreadCount, Interpolate2dGivesTheSameBitsForAnyTeamAndChunk) {
    const BatchCase c(7);
    const auto one = c.run(1, 1);
    for (int32_t threads = 1; threads <= 8; ++threads)
        for (int32_t chunk = 1; chunk <= 7; ++chunk) {
            const auto team = c.run(threads, chunk);
            EXPECT_TRUE(same_bits(team.first, one.first)) << threads << " threads, chunk " << chunk;
            EXPECT_TRUE(same_bits(team.second, one.second)) << threads << " threads, chunk " << chunk;
        }
}

// Four host threads, each with its own data and its own team, call vantrel
// and interpolate2d at the same time, several times over.
TEST(HostThreads, ConcurrentCallsMatchCallsOneAtATime) {
    constexpr int kHosts = 4, kRounds = 3;
    std::vector<TrackingCase> tracking;
    std::vector<BatchCase> batch;
    std::vector<std::vector<double>> tracked_alone, values_alone;
    tracking.reserve(kHosts);
    batch.reserve(kHosts);
    ::testing::internal::CaptureStdout();
    for (int h = 0; h < kHosts; ++h) {
        tracking.emplace_back(100 + h, kModes[h % 4]);
        batch.emplace_back(200 + h);
        // The baseline uses the same thread count and chunk as that host's concurrent runs.
        tracked_alone.push_back(tracking[h].run(1 + h % 3, 1 + h));
        values_alone.push_back(batch[h].run(2, 1 + h).first);
    }

    std::vector<std::vector<std::vector<double>>> tracked(kHosts), values(kHosts);
    // The latch releases all four hosts together so their calls overlap.
    std::latch go(kHosts);
    std::vector<std::thread> hosts;
    hosts.reserve(kHosts);
    for (int h = 0; h < kHosts; ++h)
        hosts.emplace_back([&, h] {
            go.arrive_and_wait();
            for (int r = 0; r < kRounds; ++r) {
                // Each host writes only its own slot of tracked and values.
                tracked[h].push_back(tracking[h].run(1 + h % 3, 1 + h));
                values[h].push_back(batch[h].run(2, 1 + h).first);
            }
        });
    // All hosts are joined before any result is read.
    for (std::thread &t : hosts) t.join();
    ::testing::internal::GetCapturedStdout();

    for (int h = 0; h < kHosts; ++h)
        for (int r = 0; r < kRounds; ++r) {
            EXPECT_TRUE(same_bits(tracked[h][r], tracked_alone[h])) << "host " << h << ", round " << r;
            EXPECT_TRUE(same_bits(values[h][r], values_alone[h])) << "host " << h << ", round " << r;
        }
}

} // namespace
