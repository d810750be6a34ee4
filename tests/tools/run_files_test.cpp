// A run of the vantrel program never leaves a misleading file: failed
// writes, interrupts, folders of earlier runs, resumed runs, the summary's
// provenance.
#include "cli_run.hpp"

#include "images/image_io.hpp"
#include "synthetic/synthetic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vantrel_host;
namespace fs = std::filesystem;

namespace {

// A 256 x 256 speckle reference and frames moved by 0.3 px per frame along x.
std::vector<std::string> speckle_sequence(const std::string& dir, int frames) {
    const int32_t n = 256;
    const SpecklePattern pattern(n, n, 6.0, 17);
    std::vector<std::string> paths;
    for (int k = 0; k <= frames; ++k) {
        AffineMotion m;
        m.tx = 0.3 * k;
        const std::string path = dir + "/f" + std::to_string(k) + ".png";
        write_png_gray(path, render_speckle(pattern, n, n, m), 8);
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> file_names(const std::string& dir) {
    std::vector<std::string> names;
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool has_temporary(const std::string& dir) {
    for (const std::string& n : file_names(dir))
        if (n.find(".part") != std::string::npos) return true;
    return false;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + " ";
    return s;
}

std::vector<std::string> track_args(const std::vector<std::string>& images, const std::string& out,
                                    std::vector<std::string> extra) {
    std::vector<std::string> args{"track"};
    args.insert(args.end(), images.begin(), images.end());
    args.insert(args.end(), {"--out", out, "--quiet"});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

} // namespace

// A full disk, felt as a file size limit: the write fails with the system's
// reason, named with the file, and no temporary file stays behind.
TEST(RunFiles, AFailedWriteNamesTheFileAndTheReasonAndLeavesNoTemporary) {
    const std::string dir = fresh_dir("write_fails");
    const auto images = speckle_sequence(dir, 1);
    struct Case {
        std::vector<std::string> options;
        std::string names;
    };
    const std::vector<Case> cases = {
        {{"--no-maps", "--step", "5"}, "frame_0001.csv: cannot write: "},  // a 300 kB table
        {{"--step", "40"}, "frame_0001_"},                                  // a small table, then the maps
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/out";
        fs::remove_all(out);
        const auto args = track_args(images, out, c.options);
        const CliRun r = run_vantrel(args, CliLimits{64 * 1024});
        EXPECT_EQ(r.exit_code, 1) << joined(args) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string(": cannot write: ") + std::strerror(EFBIG) + "\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(has_temporary(out)) << joined(file_names(out));
        EXPECT_FALSE(fs::exists(out + "/summary.json"));
    }
}
