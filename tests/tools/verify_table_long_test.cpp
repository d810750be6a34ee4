// The whole Targets table of vantrel verify (about half a minute on two
// cores, so label "long"): every case prints its row, and the first
// tracker misses targets, exit code 4.
#include "cli_run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VantrelVerifyTable, EveryCasePrintsItsRow) {
    const CliRun r = run_vantrel({"verify"});
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_NE(r.out.find("threads: the defaults."), std::string::npos) << r.out;
    for (const char* row : {"| rigid 15.3 px ", "| rigid 40.3 px ", "| rotation 5 deg ", "| rotation 20 deg ",
                            "| strain 10 % ", "| flat hole ", "| 15 frames x 3 % ", "| black frame 2 of 5 ",
                            "| small: demo motion "})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
    // Sample 5: its row, or the note that its images are absent.
    EXPECT_TRUE(r.out.find("| small: Sample 5 ") != std::string::npos ||
                r.out.find("small: Sample 5: row skipped") != std::string::npos)
        << r.out;
}

} // namespace
