// The tool's accuracy options end to end: the accuracy command's files and
// summary, and the messages for bad --interp, --prefilter and --size values.
#include "cli_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(VantrelAccuracy, WritesTheSeriesAndThePlot) {
    const std::string out = fresh_dir("accuracy");
    const CliRun r = run_vantrel({"accuracy", "--size", "80", "--step", "20", "--quiet", "--out", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("bspline-table s0.8 along Y: largest |bias|"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(fs::path(out) / "accuracy.png"));
    // Two noise levels x six choices x two axes x eleven shifts.
    std::ifstream csv(fs::path(out) / "accuracy.csv");
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "noise,mode,prefilter,axis,shift,mean_error,sd,valid,bound");
    int rows = 0;
    while (std::getline(csv, line)) ++rows;
    EXPECT_EQ(rows, 2 * 6 * 2 * 11);
}

TEST(VantrelAccuracy, RejectsBadChoicesByName) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"track", "a.png", "b.png", "--out", "o", "--interp", "spline"},
         "--interp: 'spline' is not bspline, bicubic or bilinear"},
        {{"demo", "--prefilter", "-0.5"}, "--prefilter: value is not a sigma from 0 (off) to 10 pixels"},
        {{"accuracy", "--size", "20"}, "--size: 20 is not between 48 and 4096"},
    };
    for (const auto& c : cases) {
        const CliRun r = run_vantrel(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
