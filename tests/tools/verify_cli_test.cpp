// vantrel verify end to end on two fast cases: the table's rows, the exit
// code of a missed target, the files of --out, the note when the settings
// are not the defaults, and the refusal of an unknown case.
#include "cli_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

int lines_in(const fs::path& path) {
    std::ifstream f(path);
    std::string line;
    int n = 0;
    while (std::getline(f, line)) ++n;
    return n;
}

TEST(VantrelVerify, RowsPassOrFailAndAMissedTargetExitsFour) {
    // With the defaults both cases pass; asking for a correlation no match
    // reaches loses every point, so the row fails and the exit code says so.
    const std::string out = fresh_dir("verify");
    const CliRun r = run_vantrel({"verify", "--case", "rigid-15,black-frame", "--threads", "2", "--out", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("NOT the defaults (--threads 2)"), std::string::npos) << r.out;
    for (const std::string row : {"| rigid 15.3 px ", "| black frame 2 of 5 "}) {
        const size_t at = r.out.find(row);
        ASSERT_NE(at, std::string::npos) << row << "\n" << r.out;
        EXPECT_NE(r.out.substr(at, r.out.find('\n', at) - at).find("| PASS "), std::string::npos) << row;
    }
    EXPECT_NE(r.out.find("2 of 2 rows pass"), std::string::npos) << r.out;
    EXPECT_EQ(lines_in(fs::path(out) / "verify.csv"), 3);
    for (const char* image : {"rigid-15/reference.png", "rigid-15/frame_01.png", "black-frame/frame_05.png"})
        EXPECT_TRUE(fs::exists(fs::path(out) / image)) << image;
    const CliRun strict = run_vantrel({"verify", "--case", "rigid-15", "--min-corr", "0.9999"});
    EXPECT_EQ(strict.exit_code, 4) << strict.err;
    EXPECT_NE(strict.out.find("| FAIL "), std::string::npos) << strict.out;
    EXPECT_NE(strict.out.find("0 of 1 rows pass"), std::string::npos) << strict.out;
}

TEST(VantrelVerify, RefusesAnUnknownCaseAndCaseOutsideVerify) {
    const CliRun unknown = run_vantrel({"verify", "--case", "rigid-15,spin"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("--case: 'spin' is none of rigid-15,"), std::string::npos) << unknown.err;
    const CliRun elsewhere = run_vantrel({"demo", "--case", "rigid-15"});
    EXPECT_EQ(elsewhere.exit_code, 2);
    EXPECT_NE(elsewhere.err.find("--case: not used by demo"), std::string::npos) << elsewhere.err;
}

} // namespace
