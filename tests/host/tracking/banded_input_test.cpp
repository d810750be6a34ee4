// The deformed input in blocks of rows: each block holds the whole table's
// numbers in its rows, and a run whose table is kept in its smallest blocks
// gives the bits of the run that keeps the whole table, points whose
// subsets straddle the blocks' seams included, on every path a frame takes
// (no motion, the first stage, a motion resampled away, a prior). Images
// whose whole table holds more than 2^31 doubles are read right.
#include "synthetic/synthetic.hpp"
#include "tracking/banded_input.hpp"
#include "tracking/sequence_tracker.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vantrel_host;

namespace {

constexpr int32_t rows = 300, cols = 181;
constexpr double centre_x = (rows - 1) / 2.0, centre_y = (cols - 1) / 2.0;

Image speckle(const AffineMotion& m, uint64_t seed) {
    const SpecklePattern pattern(rows, cols, 4.0, 11);
    Image im = render_speckle(pattern, rows, cols, m);
    add_camera_noise(im, seed, 2.0, 0.0);
    return im;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(BandedInput, EveryBlockHoldsTheWholeTablesRows) {
    // 15 blocks of 20 rows, three at once; and an image of two blocks. The
    // image is smoothed where blocks read it, a block of 64 rows at a time,
    // one block kept.
    for (const int32_t height : {rows, 30}) {
        Image image = speckle(AffineMotion{}, 1);
        image.rows = height;
        image.pixels.resize(static_cast<size_t>(height) * cols);
        for (InterpMode mode : {InterpMode::bspline_table, InterpMode::bicubic_table, InterpMode::bilinear_table}) {
            SCOPED_TRACE(std::string(interp_mode_name(mode)) + ", " + std::to_string(height) + " rows");
            const DeformedInput whole = prepare_deformed_input(prefiltered(image, 0.8, 1), mode, 1);
            SmoothedImage smoothed(ImageSamples(image), 0.8, 2, 1);
            BandedInput in;
            in.reset(smoothed, mode, 2, 1, 20);  // the smallest blocks: 20 rows
            ASSERT_EQ(in.block_rows(), 20);
            ASSERT_EQ(in.blocks(), (height + 19) / 20);
            const size_t row = static_cast<size_t>(cols) * static_cast<size_t>(in.form().coef_stride);
            // Out of order, each block asked for after others pushed it out.
            for (int32_t e = 0; e < in.blocks(); ++e) {
                const int32_t k = (7 * e) % in.blocks();
                in.require(k);
                for (int32_t j = std::max(0, k - 1); j <= std::min(in.blocks() - 1, k + 1); ++j) {
                    const size_t first = static_cast<size_t>(j) * 20 * row;
                    const size_t count = static_cast<size_t>(std::min(20, height - 20 * j)) * row;
                    ASSERT_EQ(std::memcmp(in.data() + first, whole.data.data() + first, count * sizeof(double)), 0)
                        << "block " << j << " after asking for " << k;
                }
            }
            EXPECT_GE(in.blocks_made(), in.blocks());
        }
    }
}

// One sequence tracked three times: the whole table against its smallest
// blocks (the tracker's blocks are 55 rows: the 21 px subsets of a 10 px
// grid straddle every seam), with the images held whole and as samples
// smoothed 64 rows at a time (and everything tracking made given back
// after each frame).
TEST(BandedInput, TrackingInBlocksGivesTheWholeTablesBits) {
    AffineMotion small, far, turned;
    small.tx = 0.4, small.ty = -0.3;
    far.tx = 14.6, far.ty = -11.2;
    const double a = 6.0 * M_PI / 180.0;
    turned.dux_dx = std::cos(a) - 1, turned.duy_dx = std::sin(a), turned.dux_dy = -std::sin(a);
    turned.duy_dy = std::cos(a) - 1, turned.cx = centre_x, turned.cy = centre_y;
    const Image reference = speckle(AffineMotion{}, 2);
    const std::vector<Image> frames = {speckle(small, 3), speckle(far, 4), speckle(turned, 5), speckle(turned, 6)};
    for (InterpMode mode : {InterpMode::bspline_table, InterpMode::bicubic_table, InterpMode::bilinear_table}) {
        SCOPED_TRACE(interp_mode_name(mode));
        TrackSettings whole, blocks;
        whole.mode = blocks.mode = mode;
        whole.threads = blocks.threads = 2;
        whole.memory = 0;
        blocks.memory = 1;
        const std::vector<GridPoint> grid = make_grid(rows, cols, whole.step, std::nullopt, nullptr);
        SequenceTracker a(reference, grid, whole), b(reference, grid, blocks);
        SequenceTracker c(ImageSamples(reference), grid, blocks);
        for (size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k + 1));
            const FrameResult fa = a.track(frames[k]), fb = b.track(frames[k]);
            const FrameResult fc = c.track(ImageSamples(frames[k]));
            c.release_buffers();  // made again for the next frame
            EXPECT_GT(fa.valid_count, static_cast<int>(a.points().size() / 2));
            EXPECT_TRUE(same_bits(fa.records, fb.records));
            EXPECT_EQ(fa.status, fb.status);
            EXPECT_TRUE(same_bits(fa.records, fc.records));
            EXPECT_EQ(fa.status, fc.status);
        }
    }
}

// An array of n doubles that takes memory only where it is written.
struct Sparse {
    double* p = nullptr;
    size_t bytes = 0;
    explicit Sparse(size_t n) : bytes(n * sizeof(double)) {
        void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        p = m == MAP_FAILED ? nullptr : static_cast<double*>(m);
    }
    ~Sparse() {
        if (p != nullptr) munmap(p, bytes);
    }
};

// The engine reads a whole-image table through 64-bit indices: a point
// whose cells lie past element 2^31 of a 11600 x 11600 table (the image
// holds 2^27 + 0.3 M pixels) gets the result of the same strip of speckle
// tracked in a 40-row image, to rounding of its larger coordinates.
TEST(BandedInput, TheEngineReadsTablesBeyondTwoToTheThirtyOneDoubles) {
    constexpr int32_t n = 11600, strip = 40, at = n - strip, px = n - 20, py = n - 100;
    ASSERT_GT(int64_t{n} * n * 16, int64_t{1} << 31);
    const SpecklePattern pattern(strip, n, 4.0, 3);
    AffineMotion moved;
    moved.tx = 0.3, moved.ty = -0.2;
    Image ref = render_speckle(pattern, strip, n, AffineMotion{}), def = render_speckle(pattern, strip, n, moved);
    std::vector<double> small_table(static_cast<size_t>(strip) * n * 16);
    interpolate_frame_cubic(small_table.data(), def.pixels.data(), strip, n);
    Sparse big_ref(static_cast<size_t>(n) * n), big_table(static_cast<size_t>(n) * n * 16);
    ASSERT_NE(big_ref.p, nullptr);
    ASSERT_NE(big_table.p, nullptr);
    std::copy(ref.pixels.begin(), ref.pixels.end(), big_ref.p + static_cast<size_t>(at) * n);
    std::copy(small_table.begin(), small_table.end(), big_table.p + static_cast<size_t>(at) * n * 16);

    const std::vector<pixel_offset> subset = make_subset_offsets(21, SubsetShape::square), search = make_search_offsets(2);
    double mean = 0, norm = 0;
    for (const pixel_offset& o : subset) mean += ref.at(20 + o.dx, py + o.dy);
    mean /= static_cast<double>(subset.size());
    for (const pixel_offset& o : subset) norm += std::pow(ref.at(20 + o.dx, py + o.dy) - mean, 2);
    std::vector<double> stats(9, 0.0);
    stats[7] = std::sqrt(norm);
    stats[8] = mean;
    correlation_settings cs{};
    cs.max_iterations = 20, cs.num_threads = 1, cs.chunk_size = 1, cs.coef_stride = 16, cs.interp_kind = 1;
    cs.image_form = 6, cs.tolerance = 1e-6, cs.min_correlation = 0.5;
    auto track = [&](const double* reference, const double* table, int32_t rows, int32_t x) {
        const double coords[2] = {static_cast<double>(x), static_cast<double>(py)};
        std::vector<double> result = {0, 0, 0, 0, 0, 0, 1.0};
        const problem_dims dims{rows, n, 1, static_cast<int32_t>(search.size()), static_cast<int32_t>(subset.size())};
        vantrel(reference, table, coords, search.data(), subset.data(), &dims, stats.data(), result.data(), &cs);
        return result;
    };
    const std::vector<double> small = track(ref.pixels.data(), small_table.data(), strip, 20);
    const std::vector<double> big = track(big_ref.p, big_table.p, n, px);
    ASSERT_NEAR(small[0], 0.3, 0.05);
    ASSERT_NEAR(small[1], -0.2, 0.05);
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(big[k], small[k], 1e-9) << "record element " << k;
}

} // namespace
