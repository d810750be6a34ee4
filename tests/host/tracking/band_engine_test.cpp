// A sequence tracked with its waves run by two band engines, each reading
// its half of the files' strips, gives the bits of the tracker that runs
// them itself: on the first stage, on a prior, and around a turn resampled
// away (which stays with the tracker); points whose subsets straddle the
// seam between the bands included. Each engine decodes only rows within a
// few blocks of its band.
#include "images/image_io.hpp"
#include "scratch_dir.hpp"
#include "synthetic/synthetic.hpp"
#include "tracking/band_engine.hpp"
#include "tracking/sequence_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vantrel_host;

namespace {

constexpr int32_t rows = 600, cols = 121, seam = rows / 2;

std::string speckle_file(const std::string& name, const AffineMotion& m, uint64_t seed) {
    const SpecklePattern pattern(rows, cols, 4.0, 11);
    Image im = render_speckle(pattern, rows, cols, m);
    add_camera_noise(im, seed, 2.0, 0.0);
    const std::string path = scratch_file(name);
    write_tiff_gray(path, im, 8);
    return path;
}

// What a split run's driver does with the waves: each point goes to the
// engine of the band its start row lies in, each engine learns of every
// new input with its checkpoints.
struct TwoBands {
    ReferenceTracker* tracker = nullptr;
    std::string frame;
    std::unique_ptr<BandEngine> engines[2];
    int64_t serial = -1;

    void operator()(const std::vector<int32_t>& which, const std::vector<double>& starts, std::vector<double>& records,
                    std::vector<uint8_t>& off_image) {
        if (tracker->plain_inputs() != serial) {
            for (auto& e : engines) e->set_frame(frame, tracker->frame_checkpoints());
            serial = tracker->plain_inputs();
        }
        records.assign(7 * which.size(), 0.0);
        off_image.assign(which.size(), 0);
        for (int band = 0; band < 2; ++band) {
            std::vector<size_t> entries;
            std::vector<GridPoint> points;
            std::vector<double> stats, band_starts, band_records;
            std::vector<uint8_t> band_off;
            for (size_t e = 0; e < which.size(); ++e) {
                const GridPoint p = tracker->points()[static_cast<size_t>(which[e])];
                const double start_row = p.x + std::trunc(starts[2 * e]);
                if ((start_row < seam) != (band == 0)) continue;
                entries.push_back(e);
                points.push_back(p);
                for (int k = 0; k < 2; ++k) {
                    stats.push_back(tracker->reference_stats()[2 * static_cast<size_t>(which[e]) + k]);
                    band_starts.push_back(starts[2 * e + k]);
                }
            }
            engines[band]->track(points, stats, band_starts, band_records, band_off);
            for (size_t k = 0; k < entries.size(); ++k) {
                std::copy_n(&band_records[7 * k], 7, &records[7 * entries[k]]);
                off_image[entries[k]] = band_off[k];
            }
        }
    }
};

TEST(BandEngine, WavesRunInBandsGiveTheTrackersOwnBits) {
    AffineMotion far, small, turned;
    far.tx = 14.6, far.ty = -11.2;
    small.tx = 15.1, small.ty = -10.7;
    const double a = 6.0 * M_PI / 180.0;
    turned.dux_dx = std::cos(a) - 1, turned.duy_dx = std::sin(a), turned.dux_dy = -std::sin(a);
    turned.duy_dy = std::cos(a) - 1, turned.cx = (rows - 1) / 2.0, turned.cy = (cols - 1) / 2.0;
    const std::string reference = speckle_file("reference.tif", AffineMotion{}, 2);
    const std::vector<std::string> frames = {speckle_file("far.tif", far, 3), speckle_file("small.tif", small, 4),
                                             speckle_file("turned.tif", turned, 5)};
    TrackSettings settings;
    settings.threads = 2;
    const std::vector<GridPoint> grid = make_grid(rows, cols, settings.step, std::nullopt, nullptr);
    SequenceTracker own(read_image_samples(reference), grid, settings);
    SequenceTracker split(read_image_samples(reference), grid, settings);
    auto bands = std::make_shared<TwoBands>();
    bands->tracker = &split.base();
    for (auto& e : bands->engines) e = std::make_unique<BandEngine>(reference, settings);
    split.base().run_waves_with([bands](const std::vector<int32_t>& w, const std::vector<double>& s,
                                        std::vector<double>& r, std::vector<uint8_t>& o) { (*bands)(w, s, r, o); });

    const int32_t reach = input_reach(settings.subset_size, settings.search_radius);
    for (const std::string& frame : frames) {
        SCOPED_TRACE(frame);
        bands->frame = frame;
        const FrameResult a = own.track(read_image_samples(frame)), b = split.track(read_image_samples(frame));
        ASSERT_GT(a.valid_count, static_cast<int>(own.points().size() * 3 / 4));
        ASSERT_EQ(a.records.size(), b.records.size());
        EXPECT_EQ(std::memcmp(a.records.data(), b.records.data(), a.records.size() * sizeof(double)), 0);
        EXPECT_EQ(a.status, b.status);
        // Valid points whose subsets straddle the seam.
        int straddling = 0;
        for (size_t i = 0; i < own.points().size(); ++i)
            straddling += a.valid[i] && std::abs(own.points()[i].x - seam) < settings.subset_size / 2;
        EXPECT_GT(straddling, 3);
    }
    // Blocks of at least `reach` rows, each point reading the blocks next
    // to its own, and the pre-filter's rows around them.
    const int32_t beyond = 3 * reach + 8;
    EXPECT_LE(bands->engines[0]->frame_span().second, seam + beyond);
    EXPECT_LE(bands->engines[0]->reference_span().second, seam + beyond);
    EXPECT_GE(bands->engines[1]->frame_span().first, seam - beyond);
    EXPECT_GE(bands->engines[1]->reference_span().first, seam - beyond);
    EXPECT_LT(bands->engines[0]->frame_rows_read() + bands->engines[1]->frame_rows_read(), 2 * rows);
}

} // namespace
