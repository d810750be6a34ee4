// The calls that once took a caller of libvantrel_host down (a crash inside
// OpenMP, a hang on a FIFO, a wrapped grid count, gigabytes for a small
// request), each now a status and a one-line message naming the argument.
#include "scratch_dir.hpp"
#include <vantrel_host.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double sentinel = -777.25;

struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t status;
    std::string message;  // the message starts with it
};

void expect_refused(const Case& k, const std::vector<double>& out) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.call(), k.status);
    const std::string message = vantrel_host_last_error();
    EXPECT_EQ(message.rfind(k.message, 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
    for (double v : out) ASSERT_EQ(v, sentinel);
}

// Sets an environment variable for one test and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_.empty())
            unsetenv(name_);
        else
            setenv(name_, old_.c_str(), 1);
    }

private:
    const char* name_;
    std::string old_;
};

} // namespace

TEST(HostileCalls, LimitsAreTheDocumentedOnes) {
    vantrel_host_limits l{};
    vantrel_host_get_limits(&l);
    EXPECT_EQ(l.max_threads, 1024);
    EXPECT_EQ(l.min_subset_size, 3);
    EXPECT_EQ(l.max_subset_size, 1001);
    EXPECT_EQ(l.max_step, 100000);
    EXPECT_EQ(l.max_search_radius, 200);
    EXPECT_EQ(l.max_iter, 10000);
    EXPECT_EQ(l.max_count, 2147483647);
    EXPECT_EQ(l.max_image_pixels, 2147483647);
    EXPECT_EQ(l.max_prefilter, 10.0);
    vantrel_host_get_limits(nullptr);  // ignored
}

// Thread counts beyond the limit reached OpenMP unchecked: 100000 crashed
// it, 2^31 - 1 made it abort for 481 GB.
TEST(HostileCalls, ThreadCountsOutOfRange) {
    const std::vector<double> image(8 * 8, 1.0);
    std::vector<double> out(16 * 8 * 8, sentinel);
    int32_t form[3] = {-1, -1, -1};
    std::vector<Case> cases;
    for (const int32_t t : {100000, INT32_MAX, 1025, -1, INT32_MIN}) {
        const std::string message = "threads: " + std::to_string(t) + " is not between 0 (all cores) and 1024";
        cases.push_back({"gaussian_prefilter",
                         [&, t] { return vantrel_host_gaussian_prefilter(image.data(), 8, 8, 1.0, t, out.data()); },
                         VANTREL_HOST_INVALID_ARGUMENT, message});
        cases.push_back({"bspline_table", [&, t] { return vantrel_host_bspline_table(image.data(), 8, 8, t, out.data()); },
                         VANTREL_HOST_INVALID_ARGUMENT, message});
        cases.push_back({"library_table", [&, t] { return vantrel_host_library_table(image.data(), 8, 8, t, out.data()); },
                         VANTREL_HOST_INVALID_ARGUMENT, message});
        cases.push_back({"deformed_input",
                         [&, t] {
                             return vantrel_host_deformed_input(image.data(), 8, 8, VANTREL_HOST_BICUBIC_TABLE, t,
                                                                out.data(), 16 * 64, form);
                         },
                         VANTREL_HOST_INVALID_ARGUMENT, message});
        cases.push_back({"deformed_input form only",
                         [&, t] { return vantrel_host_deformed_input(nullptr, 8, 8, 0, t, nullptr, 0, form); },
                         VANTREL_HOST_INVALID_ARGUMENT, message});
    }
    for (const Case& k : cases) expect_refused(k, out);
    EXPECT_EQ(form[0], -1);
}

// A FIFO was opened before it was known to be a regular file: the call
// waited for a writer for ever. A device and a folder are refused alike.
TEST(HostileCalls, PathsThatAreNotRegularFiles) {
    const std::string fifo = scratch_file("frame.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = scratch_file("a_folder.png");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::vector<double> out(16, sentinel);
    int32_t rows = 0, cols = 0, depth = 0;
    vantrel_host_settings settings;
    vantrel_host_default_settings(&settings);
    std::vector<Case> cases;
    for (const auto& [path, kind] : {std::pair<std::string, std::string>{fifo, "a FIFO"},
                                     {"/dev/null", "a device"}, {folder, "a folder"}}) {
        const std::string message = path + ": cannot read: " + kind + ", not a regular file";
        cases.push_back({"image_info", [&, p = path] { return vantrel_host_image_info(p.c_str(), &rows, &cols, &depth); },
                         VANTREL_HOST_IO_ERROR, message});
        cases.push_back({"read_image",
                         [&, p = path] { return vantrel_host_read_image(p.c_str(), out.data(), 16, &rows, &cols); },
                         VANTREL_HOST_IO_ERROR, message});
        cases.push_back({"band_engine_create",
                         [&, p = path] {
                             vantrel_host_band_engine* engine = nullptr;
                             const int32_t status = vantrel_host_band_engine_create(p.c_str(), &settings, -1, &engine);
                             vantrel_host_band_engine_destroy(engine);
                             return status;
                         },
                         VANTREL_HOST_IO_ERROR, message});
        cases.push_back({"tracker_create_from_file",
                         [&, p = path] {
                             vantrel_host_tracker* tracker = nullptr;
                             const int32_t status =
                                 vantrel_host_tracker_create_from_file(p.c_str(), nullptr, 0, &settings, -1, &tracker);
                             vantrel_host_tracker_destroy(tracker);
                             return status;
                         },
                         VANTREL_HOST_IO_ERROR, message});
    }
    for (const Case& k : cases) expect_refused(k, out);
    EXPECT_EQ(rows + cols + depth, 0);
}

// The grid counted in 32 bits: 2^31 - 1 rows, one column, step 100000 gave
// 33,565,169 points; a region near the end of the range grew until out of
// memory.
TEST(HostileCalls, GridNearTheEndOfTheInt32Range) {
    int64_t count = -1;
    ASSERT_EQ(vantrel_host_grid(INT32_MAX, 1, 100000, nullptr, nullptr, nullptr, 0, &count), VANTREL_HOST_OK)
        << vantrel_host_last_error();
    // 2147483646 = 21474 * 100000 + 83646: 21475 rows of nodes, the first at 83646 / 2.
    EXPECT_EQ(count, 21475);
    std::vector<int32_t> points(2 * count);
    ASSERT_EQ(vantrel_host_grid(INT32_MAX, 1, 100000, nullptr, nullptr, points.data(), 2 * count, &count),
              VANTREL_HOST_OK);
    EXPECT_EQ(points[0], 41823);
    EXPECT_EQ(points[2 * count - 2], 41823 + 21474 * 100000);

    // Rows 2^31 - 100 .. 2^31 - 2 (99 of them) at step 100000: one node, 98 / 2 in.
    const int32_t near_end[4] = {INT32_MAX - 99, 0, INT32_MAX, 1};
    ASSERT_EQ(vantrel_host_grid(INT32_MAX, 1, 100000, near_end, nullptr, points.data(), 2, &count), VANTREL_HOST_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(points[0], INT32_MAX - 99 + 49);
    // Step 1 over the last three rows: three nodes, the last one 2^31 - 2.
    const int32_t last_rows[4] = {INT32_MAX - 3, 0, INT32_MAX, 1};
    ASSERT_EQ(vantrel_host_grid(INT32_MAX, 1, 1, last_rows, nullptr, points.data(), 6, &count), VANTREL_HOST_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(points[4], INT32_MAX - 1);
}

// A run that cannot fit the memory budget is refused before anything is
// allocated for it, naming what it needs.
TEST(HostileCalls, RunsAboveTheMemoryBudget) {
    const ScopedEnv budget("VANTREL_MEMORY_BUDGET", "1M");
    const std::vector<double> image(300 * 300, 1.0);
    std::vector<double> out(16, sentinel);
    vantrel_host_settings s;
    vantrel_host_default_settings(&s);
    s.threads = 1;
    const int32_t candidates[2] = {150, 150};
    vantrel_host_tracker* tracker = nullptr;
    int32_t form[3];
    const std::vector<Case> cases = {
        {"tracker",
         [&] { return vantrel_host_tracker_create(image.data(), 300, 300, candidates, 1, &s, &tracker); },
         VANTREL_HOST_OUT_OF_MEMORY,
         // 16 MB for the program alone exceeds the budget.
         "tracker: the run of 1 points on 300 x 300 images in bspline-table mode (32 bytes per pixel and 6.1 MB of "
         "table in blocks) needs "},
        {"deformed input",
         [&] {
             return vantrel_host_deformed_input(image.data(), 300, 300, VANTREL_HOST_BICUBIC_TABLE, 1, out.data(),
                                                16 * 90000, form);
         },
         // 90000 pixels * (8 + 128 + 128) bytes = 23760000 bytes.
         VANTREL_HOST_OUT_OF_MEMORY, "image: the bicubic-table input of a 300 x 300 image needs 23 MB, more than the "
                                     "1.0 MB that VANTREL_MEMORY_BUDGET allows"},
    };
    for (const Case& k : cases) expect_refused(k, out);
    EXPECT_EQ(tracker, nullptr);
    // The estimate alone, given even when refused, with the run's aim held to
    // the 1 MB budget, so the table in its smallest blocks (three of 55 rows
    // of 300 * 128 bytes, and 12 checkpoint rows of 300 * 8): 16 MB + 90000
    // pixels * 32 + 6336000 + 28800 + 1 point * 419 + one thread's 55616 +
    // 3728 shared; and the first stage: 12 checkpoint rows of 300 * 8 of
    // the reference, one match of a 33 x 33 patch within +-75 px (a region
    // of 183 x 183 in FFTs of 192 x 192, real and 192 x 97 complex, twice;
    // window sums 2 * 184^2, norms 183^2) and 55 coefficient rows of 300.
    int64_t bytes = 0;
    EXPECT_EQ(vantrel_host_run_memory(300, 300, &s, 1, &bytes), VANTREL_HOST_OUT_OF_MEMORY);
    const int64_t first_stage = 28800 + 8 * (2 * (192 * 192 + 2 * 192 * 97) + 2 * 184 * 184 + 183 * 183 + 33 * 33 + 55 * 300);
    EXPECT_EQ(bytes, 16777216 + 90000 * 32 + 6336000 + 28800 + 419 + 55616 + 3728 + first_stage);
    // Aims through the interface: the default is the unaimed call's; the
    // whole table (0) adds 90000 pixels * 128 bytes and drops the blocks and
    // checkpoints; bytes are held to the budget as well.
    int64_t aimed = 0;
    EXPECT_EQ(vantrel_host_run_memory_aimed(300, 300, &s, VANTREL_HOST_MEMORY_DEFAULT, 1, &aimed),
              VANTREL_HOST_OUT_OF_MEMORY);
    EXPECT_EQ(aimed, bytes);
    EXPECT_EQ(vantrel_host_run_memory_aimed(300, 300, &s, VANTREL_HOST_MEMORY_WHOLE_TABLE, 1, &aimed),
              VANTREL_HOST_OUT_OF_MEMORY);
    EXPECT_EQ(aimed, bytes + 90000 * 128 - 6336000 - 28800);
    EXPECT_EQ(vantrel_host_run_memory_aimed(300, 300, &s, int64_t{1} << 40, 1, &aimed), VANTREL_HOST_OUT_OF_MEMORY);
    EXPECT_EQ(aimed, bytes);
    EXPECT_EQ(vantrel_host_run_memory(300, 300, &s, 1, nullptr), VANTREL_HOST_INVALID_ARGUMENT);
    EXPECT_EQ(vantrel_host_run_memory(300, 300, &s, -1, &bytes), VANTREL_HOST_INVALID_ARGUMENT);

    const ScopedEnv malformed("VANTREL_MEMORY_BUDGET", "lots");
    EXPECT_EQ(vantrel_host_tracker_create(image.data(), 300, 300, candidates, 1, &s, &tracker),
              VANTREL_HOST_INVALID_ARGUMENT);
    EXPECT_EQ(std::string(vantrel_host_last_error()),
              "VANTREL_MEMORY_BUDGET: 'lots' is not a size such as 4G, 512M or 1000000");
}
