// The memory estimate of a run against hand counts, the budget's forms, and
// the grid's count beyond what a list may hold.
#include "error.hpp"
#include "tracking/grid.hpp"
#include "tracking/memory_budget.hpp"
#include "tracking/run_memory.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

using namespace vantrel_host;

TEST(RunMemory, BytesPerPixelOfEveryMode) {
    struct Row {
        InterpMode mode;
        int64_t table, filtered, plain;  // deformed input; whole run with and without the pre-filter
    };
    // The two images 16 (smoothed where they lie, so the pre-filter costs
    // nothing more), the tracker's own 16, the whole input table.
    const Row rows[] = {{InterpMode::bspline_table, 128, 160, 160},  {InterpMode::bicubic_table, 128, 160, 160},
                        {InterpMode::bilinear_table, 32, 64, 64},    {InterpMode::bicubic_pixel, 0, 32, 32},
                        {InterpMode::bilinear_pixel, 0, 32, 32}};
    for (const Row& r : rows) {
        SCOPED_TRACE(interp_mode_name(r.mode));
        EXPECT_EQ(deformed_input_bytes_per_pixel(r.mode), r.table);
        RunShape run;
        run.settings.mode = r.mode;
        run.settings.threads = 2;
        EXPECT_EQ(run_bytes_per_pixel(run), r.filtered);
        run.settings.prefilter = 0;
        EXPECT_EQ(run_bytes_per_pixel(run), r.plain);
        // The tool: the decoder's samples 8, a mask 8; the maps cost by their
        // own size, not the image's.
        run.files = run.mask = run.maps = true;
        run.map_pixels = 1600 * 1200;
        EXPECT_EQ(run_bytes_per_pixel(run), r.plain + 16);
        // Two map canvases at once, 4 bytes per pixel of their image area.
        EXPECT_EQ(map_bytes(run), 2 * 4 * 1600 * 1200);
        // An updated reference: a good frame kept, its own tracker.
        run.settings.reference = ReferenceMode::incremental;
        EXPECT_EQ(run_bytes_per_pixel(run), r.plain + 16 + 24);
    }
}

TEST(RunMemory, WholeRunByHand) {
    RunShape run;
    run.rows = 100;
    run.cols = 200;
    run.settings.threads = 1;  // subset 21, search 2, bspline-table, pre-filter 0.8
    run.points = 50;
    const int64_t program = 16 << 20;
    const int64_t pixels = 20000 * 160;  // the whole table fits the 1 GiB aim
    const int64_t points = 50 * (161 + 144 + 57 * 2);
    // 441 subset pixels, 25 search offsets, a 25 x 25 window.
    const int64_t thread = 8 * (14 * 441 + 25 + 625) + 1024;
    const int64_t shared = 8 * (441 + 25);
    // The first stage: checkpoints, two of 100 rows and two more, of 200
    // columns; one match of a 33 x 33 patch (half 16) within +-25 px (a
    // quarter of 100): a region of 83 x 83 in FFTs of 90 x 90 (real and
    // 90 x 46 complex, twice), window sums 2 * 84^2 and norms 83^2, and
    // the 2 * 27 + 1 coefficient rows a pose at scale 1 / 1.1 reads
    // (ceil(sqrt(2) * 16 * 1.1) + 2 = 27).
    const int64_t first_stage = 8 * (6 * 200) + 8 * (2 * (8100 + 2 * 90 * 46) + 2 * 84 * 84 + 83 * 83 + 33 * 33 + 55 * 200);
    EXPECT_EQ(estimate_run_bytes(run), program + pixels + points + thread + shared + first_stage);
    EXPECT_EQ(estimate_run_bytes(run), 20593910);
    // vantrel_host_deformed_input: image copy, table and the caller's array.
    EXPECT_EQ(estimate_deformed_input_bytes(100, 200, InterpMode::bilinear_table), 20000 * (8 + 32 + 32));
}

// Images held as 8-bit samples cost a byte a pixel each instead of eight,
// and the rows smoothed from them are kept within the aim: the whole
// estimate stays within every aim that leaves room for a table, and the
// smoothed rows hold at least two blocks of 64 rows each.
TEST(RunMemory, ImagesHeldAsSamplesStayWithinTheAim) {
    RunShape run;
    run.rows = 4000;
    run.cols = 3000;
    run.settings.threads = 2;
    run.points = 100000;
    const int64_t doubles = run_bytes_per_pixel(run);
    run.sample_bytes = 1;
    EXPECT_EQ(run_bytes_per_pixel(run), doubles - 14);
    run.reads_ahead = true;
    EXPECT_EQ(run_bytes_per_pixel(run), doubles - 13);
    for (int64_t aim : {int64_t{400} << 20, int64_t{1} << 30, int64_t{3} << 30}) {
        SCOPED_TRACE(aim);
        run.settings.memory = aim;
        ASSERT_GT(deformed_input_budget(run), 0);
        EXPECT_LE(estimate_run_bytes(run), aim);
        EXPECT_GE(smoothed_page_budget(run), 2 * 64 * 3000 * 8);
    }
    run.settings.memory = 0;  // no aim: the whole table, the whole smoothed images
    EXPECT_EQ(smoothed_page_budget(run), int64_t{4000} * 3000 * 8);
}

TEST(RunMemory, BudgetForms) {
    struct Form {
        const char* text;
        int64_t bytes;
    };
    const Form forms[] = {{"1000000", 1000000}, {"512M", 512LL << 20}, {"1.5G", 1536LL << 20},
                          {"2GiB", 2LL << 30},  {"64k", 64 << 10}};
    for (const Form& f : forms) {
        setenv(memory_budget_variable, f.text, 1);
        const auto limit = memory_limit();
        ASSERT_TRUE(limit.has_value()) << f.text;
        EXPECT_LE(limit->bytes, f.bytes) << f.text;  // MemAvailable may be lower still
        if (limit->bytes == f.bytes)
            EXPECT_EQ(limit->source, "the " + format_bytes(f.bytes) + " that VANTREL_MEMORY_BUDGET allows");
    }
    for (const char* bad : {"2x", "-1", "G", "1e400", "4 G"}) {
        setenv(memory_budget_variable, bad, 1);
        EXPECT_THROW(memory_limit(), HostError) << bad;
    }
    unsetenv(memory_budget_variable);
    EXPECT_EQ(format_bytes(1536), "1.5 KB");
    EXPECT_EQ(format_bytes(20531526), "20 MB");
    EXPECT_EQ(format_bytes(1000), "1000 bytes");
}

// The grid list holds at most 2^31 - 1 points: (2^31 - 1)^2 nodes are an
// error, not a wrapped count or a list that grows until out of memory.
TEST(RunMemory, GridCountBeyondAList) {
    EXPECT_EQ(grid_layout(INT32_MAX, INT32_MAX, 1, std::nullopt).count(), 4611686014132420609LL);
    try {
        make_grid(INT32_MAX, INT32_MAX, 1, std::nullopt, nullptr);
        FAIL() << "no error";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()), "--step: 1 gives 4611686014132420609 grid points, more than 2147483647");
    }
    EXPECT_THROW(grid_layout(10, 10, 0, std::nullopt), HostError);
}
