// Inputs at and past the limits of the vantrel interface: the last sampling
// positions of the bicubic pixel mode, reference subsets and integers that do
// not fit, a failed scratch allocation, thread and chunk counts below one,
// singular systems, and samples a point never wrote.
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The scratch test asks for more memory than exists; under AddressSanitizer
// the allocation must fail like calloc does, not abort the process.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace engine_test {
namespace {

constexpr int kSize = 48;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Speckle &pattern() {
    static const Speckle speckle(kSize + 1, kSize + 1, 3.0);
    return speckle;
}

// Copies a rows x cols image into memory that ends at an inaccessible page.
void fill(GuardedArray<double> &out, int rows, int cols,
          const std::function<double(double, double)> &f) {
    for (int x = 0; x < rows; ++x)
        for (int y = 0; y < cols; ++y) out[static_cast<std::size_t>(x) * cols + y] = f(x, y);
}

// Subset pixels exactly at x = rows - 2 and y = cols - 2 in the first
// iteration. In the bicubic pixel mode their neighbourhood reaches one row or
// column past the image; the images end at an inaccessible page, so a read
// there would fault. The pixels past the edge carry no weight, so the same
// points on a copy with one more row and column of arbitrary values give the
// same bits.
TEST(EngineLimits, BicubicPixelModeAtTheLastMarginPositionReadsNothingPastTheImage) {
    const auto ref_f = [](double x, double y) { return pattern()(x, y); };
    const auto def_f = [](double x, double y) { return pattern()(x - 0.3, y - 0.2); };
    GuardedArray<double> ref(kSize * kSize), def(kSize * kSize);
    fill(ref, kSize, kSize, ref_f);
    fill(def, kSize, kSize, def_f);

    const auto setup = [](Problem &p) {
        p.subset = square(2);
        p.search = {{0, 0}};
        p.settings.max_iterations = 1;
        p.settings.min_correlation = -INFINITY;
        p.add_point(kSize - 4, kSize - 4); // the corner pixel (rows - 2, cols - 2)
        p.add_point(kSize - 4, 20);        // along x only
        p.add_point(20, kSize - 4);        // along y only
    };
    Problem guarded;
    guarded.rows = guarded.cols = kSize;
    guarded.reference_ptr = ref.data();
    guarded.deformed_ptr = def.data();
    setup(guarded);
    guarded.run();

    const int big = kSize + 1;
    uint64_t s = 11;
    const auto extended = [&](const std::function<double(double, double)> &f) {
        return sample_image(big, big, [&](double x, double y) {
            if (x < kSize && y < kSize) return f(x, y);
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(s >> 40) / 1000.0;
        });
    };
    Problem wide;
    wide.rows = wide.cols = big;
    wide.reference = extended(ref_f);
    wide.deformed = extended(def_f);
    setup(wide);
    wide.run();

    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(is_invalid(guarded.record(i))) << "point " << i;
        EXPECT_EQ(0, std::memcmp(guarded.record(i), wide.record(i), 7 * sizeof(double)))
            << "point " << i;
    }
}

// A reference subset that leaves the reference image is not correlated: the
// search base is moved inside by the starting displacement, and the
// reference image ends at an inaccessible page.
TEST(EngineLimits, ReferenceSubsetOutsideTheImageGivesTheInvalidMarker) {
    GuardedArray<double> ref(kSize * kSize);
    fill(ref, kSize, kSize, [](double x, double y) { return pattern()(x, y); });
    Problem p;
    p.rows = p.cols = kSize;
    p.reference_ptr = ref.data();
    p.deformed = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x, y); });
    p.subset = square(3);
    p.search = square(1);
    p.settings.min_correlation = -INFINITY;
    p.add_point(kSize - 1, kSize - 1, -20, -20);
    p.add_point(kSize - 3, 20, -20, 0);
    p.add_point(20, 2, 0, 20);
    p.add_point(1, 20, 20, 0);
    p.add_point(20, 20); // inside: tracked
    p.run();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(is_invalid(p.record(i))) << "point " << i;
    EXPECT_NEAR(p.record(4)[0], 0.0, 1e-9);
}

// Coordinates and starting displacements that do not fit int32 after
// truncation, and search bases that overflow, give the invalid marker.
TEST(EngineLimits, ValuesThatDoNotFitInt32GiveTheInvalidMarker) {
    struct Case {
        double x, y, ux, uy;
    };
    const double big = 3e9, max32 = 2147483647.0, min32 = -2147483648.0;
    const Case cases[] = {
        {big, 20, 0, 0},       {20, -big, 0, 0},       {kNaN, 20, 0, 0},
        {20, INFINITY, 0, 0},  {20, 20, big, 0},       {20, 20, 0, -big},
        {20, 20, kNaN, 0},     {20, 20, 0, -INFINITY}, {20, 20, max32, 0},
        {max32 + 0.5, 20, 1, 0}, {20, 20, -1e12, -1e12}, {-1.5, 20, 0, min32},
        {20, -1.5, 0, min32},  {20, 20, min32 - 0.5, 0},
    };
    Problem p;
    p.rows = p.cols = kSize;
    p.reference = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x, y); });
    p.deformed = p.reference;
    p.subset = square(2);
    p.search = square(1);
    p.settings.min_correlation = -1e12; // lets the old invalid marker through gate 1
    for (const Case &c : cases) p.add_point(c.x, c.y, c.ux, c.uy, -1e12);
    p.add_point(20, 20, 0.5, -0.5);
    p.run();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(is_invalid(p.record(i))) << "case " << i;
    EXPECT_NEAR(p.record(std::size(cases))[0], 0.0, 1e-9);
    EXPECT_NEAR(p.record(std::size(cases))[6], 1.0, 1e-9);
}

// Scratch for 2^31 - 1 subset pixels on 2^14 threads cannot be allocated
// (each sample buffer would take 256 TiB, more than the address space):
// every record gets the invalid marker, and neither offset list is read past
// element 0, which ends at an inaccessible page.
TEST(EngineLimits, FailedScratchAllocationMarksEveryPointInvalid) {
    GuardedArray<pixel_offset> search(1), subset(1);
    search[0] = {0, 0};
    subset[0] = {0, 0};
    const int32_t huge = std::numeric_limits<int32_t>::max();
    Problem p;
    p.rows = p.cols = kSize;
    p.reference = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x, y); });
    p.deformed = p.reference;
    p.add_point(20, 20);
    p.add_point(24, 24);
    p.add_point(kNaN, 1);
    p.settings.num_threads = 1 << 14;
    p.settings.min_correlation = -INFINITY;
    const problem_dims dims{kSize, kSize, 3, huge, huge};
    const std::string out = capture_stdout([&] {
        vantrel(p.reference.data(), p.deformed.data(), p.coords.data(), search.data(),
                subset.data(), &dims, p.stats.data(), p.result.data(), &p.settings);
    });
    EXPECT_EQ(out, "");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(is_invalid(p.record(i))) << "point " << i;

    // Leave a sane thread count behind for the rest of the process.
    Problem reset;
    reset.rows = reset.cols = kSize;
    reset.reference = p.reference;
    reset.deformed = p.deformed;
    reset.run();
}

// Thread counts and chunk sizes below one act as one.
TEST(EngineLimits, ThreadsAndChunksBelowOneActAsOne) {
    const auto make = [](int threads, int chunk) {
        Problem p;
        p.rows = p.cols = kSize;
        p.reference = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x, y); });
        p.deformed = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x - 0.4, y + 0.7); });
        p.subset = square(5);
        p.search = square(2);
        for (int k = 0; k < 6; ++k) p.add_point(14 + 3 * k, 30 - 2 * k);
        p.settings.num_threads = threads;
        p.settings.chunk_size = chunk;
        p.settings.verbose = 1;
        return p;
    };
    Problem one = make(1, 1);
    const std::string one_out = capture_stdout([&] { one.run(); });
    struct Case {
        int threads, chunk;
    };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{1, 0}, Case{1, -5}, Case{0, 0},
                         Case{std::numeric_limits<int32_t>::min(), 0}}) {
        SCOPED_TRACE(::testing::Message() << "threads " << c.threads << " chunk " << c.chunk);
        Problem p = make(c.threads, c.chunk);
        const std::string out = capture_stdout([&] { p.run(); });
        EXPECT_EQ(out, one_out); // one thread: point 0 is always traced
        EXPECT_EQ(0, std::memcmp(p.result.data(), one.result.data(), p.result.size() * sizeof(double)));
    }
}

// A subset one pixel wide (or tall) leaves two columns of H zero: the update
// is not finite, and such parameters are not a result.
TEST(EngineLimits, NonFiniteParametersGiveTheInvalidMarker) {
    struct Case {
        std::vector<pixel_offset> subset;
        int max_iterations;
    };
    const Case cases[] = {{rectangle(0, 4), 1}, {rectangle(4, 0), 1}, {rectangle(0, 4), 5}};
    for (const Case &c : cases) {
        Problem p;
        p.rows = p.cols = kSize;
        p.reference = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x, y); });
        p.deformed = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x - 0.4, y + 0.7); });
        p.subset = c.subset;
        p.search = square(1);
        p.settings.max_iterations = c.max_iterations;
        p.settings.min_correlation = -INFINITY;
        p.add_point(20, 20);
        capture_stdout([&] { p.run(); });
        EXPECT_TRUE(is_invalid(p.record(0))) << "max_iterations " << c.max_iterations;
    }
}

// A first iteration that stops at the margin never writes the samples of the
// later subset pixels. They are taken as zeros, so the result does not depend
// on the point that the thread processed before.
TEST(EngineLimits, FirstIterationStoppedAtTheMarginDoesNotSeeEarlierPoints) {
    const auto make = [](bool with_earlier_point) {
        Problem p;
        p.rows = p.cols = kSize;
        p.reference = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x, y); });
        p.deformed = sample_image(kSize, kSize, [](double x, double y) { return pattern()(x - 0.4, y + 0.7); });
        p.subset = square(2);
        p.num_search = 0; // the refinement starts at the point's own pixel
        p.settings.min_correlation = -INFINITY;
        if (with_earlier_point) p.add_point(20, 20);
        p.add_point(kSize - 3, 20, -10, 0); // x = rows - 1 at subset pixel 20 of 25
        return p;
    };
    Problem alone = make(false), after = make(true);
    const std::string out_alone = capture_stdout([&] { alone.run(); });
    const std::string out_after = capture_stdout([&] { after.run(); });
    EXPECT_EQ(out_alone, "main 0, 45,  20,  47.0000, 18.0000\n");
    EXPECT_EQ(out_after, "main 1, 45,  20,  47.0000, 18.0000\n");
    EXPECT_FALSE(is_invalid(alone.record(0)));
    EXPECT_EQ(0, std::memcmp(alone.record(0), after.record(1), 7 * sizeof(double)));
}

} // namespace
} // namespace engine_test
