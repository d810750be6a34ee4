// A run of the vantrel program never leaves a misleading file: failed
// writes, interrupts, folders of earlier runs, resumed runs, the summary's
// provenance.
#include "cli_run.hpp"

#include "images/image_io.hpp"
#include "synthetic/synthetic.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <csignal>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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
        long long limit;  // bytes a file may hold
    };
    const std::vector<Case> cases = {
        {{"--no-maps", "--step", "5"}, "frame_0001.csv: cannot write: ", 64 * 1024},  // a 300 kB table
        {{"--step", "40"}, "frame_0001_", 16 * 1024},  // a 5 kB table, then maps of about 45 kB
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/out";
        fs::remove_all(out);
        const auto args = track_args(images, out, c.options);
        const CliRun r = run_vantrel(args, CliLimits{c.limit});
        EXPECT_EQ(r.exit_code, 1) << joined(args) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string(": cannot write: ") + std::strerror(EFBIG) + "\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(has_temporary(out)) << joined(file_names(out));
        EXPECT_FALSE(fs::exists(out + "/summary.json"));
    }
}

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

nlohmann::json read_json(const std::string& path) { return nlohmann::json::parse(slurp(path)); }

// Every frame file of `got` equals the one of `want` byte for byte, and the
// summaries agree on every frame's counts and files.
void expect_same_results(const std::string& want, const std::string& got) {
    std::vector<std::string> frame_files;
    for (const std::string& n : file_names(want))
        if (n.rfind("frame_", 0) == 0) frame_files.push_back(n);
    ASSERT_FALSE(frame_files.empty());
    EXPECT_EQ(file_names(got), file_names(want));
    for (const std::string& n : frame_files) EXPECT_TRUE(slurp(want + "/" + n) == slurp(got + "/" + n)) << n;
    const auto a = read_json(want + "/summary.json"), b = read_json(got + "/summary.json");
    ASSERT_EQ(a["frames"].size(), b["frames"].size());
    for (size_t k = 0; k < a["frames"].size(); ++k)
        for (const char* key : {"index", "image", "csv", "maps", "valid", "lost", "lost_by_reason"})
            EXPECT_EQ(a["frames"][k][key], b["frames"][k][key]) << k << " " << key;
}

// Waits until the tool opens the FIFO to write and has written a byte into
// it; false if the tool ended first.
// The read end of the FIFO, opened before the tool starts, its buffer cut
// to one page: any file the tool writes there blocks it inside the write
// (a map of a few kB would otherwise fit the 64 kB a pipe holds, and the
// tool would finish the file before the signal came).
int open_small_pipe(const std::string& fifo) {
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) fcntl(fd, F_SETPIPE_SZ, 4096);
    return fd;
}

bool wait_until_writing(CliProcess& p, int fd) {
    if (fd < 0) return false;
    while (p.running()) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0 && (pfd.revents & POLLIN)) {
            char byte = 0;
            return read(fd, &byte, 1) == 1;
        }
    }
    return false;
}

} // namespace

// Ctrl-C (or a power cut, SIGKILL) while a frame's file is written: the
// temporary files and the unfinished frame's files go (Ctrl-C), the exit
// code says interrupted, and --resume then finishes the run with files as if
// it had never stopped. The file being written is a FIFO under the tool's
// temporary name, so the test knows the tool is inside that write.
TEST(RunFiles, AnInterruptedRunLeavesNoTemporaryAndResumesToTheSameFiles) {
    const std::string dir = fresh_dir("interrupt");
    const auto images = speckle_sequence(dir, 2);
    const std::vector<std::string> options{"--step", "5"};
    const std::string whole = dir + "/whole";
    ASSERT_EQ(run_vantrel(track_args(images, whole, options)).exit_code, 0);
    struct Case {
        std::string writing;  // the file the tool is writing when the signal comes
        int signal;
        size_t complete;      // frames complete after it
    };
    const std::vector<Case> cases = {
        {"frame_0001.csv", SIGINT, 0},
        {"frame_0001_u.png", SIGINT, 0},
        {"frame_0002.csv", SIGINT, 1},
        {"frame_0002_corr.png", SIGTERM, 1},
        {"frame_0002_v.png", SIGKILL, 1},  // no chance to clean: --resume does
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string out = dir + "/out" + std::to_string(i);
        fs::create_directories(out);
        CliProcess p(track_args(images, out, options));
        const std::string fifo = out + "/" + c.writing + ".part" + std::to_string(p.pid());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const int fd = open_small_pipe(fifo);
        p.release();
        ASSERT_TRUE(wait_until_writing(p, fd)) << c.writing;
        kill(p.pid(), c.signal);
        const CliRun r = p.wait();
        close(fd);
        if (c.signal == SIGKILL) {
            EXPECT_EQ(r.signal, SIGKILL);
        } else {
            EXPECT_EQ(r.exit_code, 128 + c.signal) << c.writing;
            EXPECT_EQ(r.err.rfind("vantrel: interrupted", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_FALSE(has_temporary(out)) << c.writing << ": " << joined(file_names(out));
            std::vector<std::string> left;
            for (const std::string& n : file_names(whole))
                if (n.rfind("frame_0001", 0) == 0 && c.complete == 1) left.push_back(n);
            if (c.complete == 1) left.push_back("run.json");
            std::sort(left.begin(), left.end());
            EXPECT_EQ(file_names(out), left) << c.writing;
        }
        const CliRun resumed = run_vantrel(track_args(images, out, {"--step", "5", "--resume"}));
        ASSERT_EQ(resumed.exit_code, 0) << c.writing << resumed.err;
        if (c.complete > 0) EXPECT_NE(resumed.out.find("1 complete before --resume"), std::string::npos);
        expect_same_results(whole, out);
    }
}

// A folder holding another run's results is refused by name; --overwrite
// removes only the tool's files; --resume takes only the same run.
TEST(RunFiles, AnEarlierRunIsRefusedUnlessOverwrittenOrResumed) {
    const std::string dir = fresh_dir("earlier");
    const auto images = speckle_sequence(dir, 2);
    const std::vector<std::string> one_frame{images[0], images[1]};
    struct Case {
        std::vector<std::string> images, options;
        int exit_code;
        std::string message;  // the start of the one line on stderr ("" when it succeeds)
        bool old_frame_2;     // frame_0002.csv of the earlier run still there
    };
    const std::vector<Case> cases = {
        {one_frame, {"--step", "20"}, 1, "vantrel: --out OUT: holds the results of an earlier run (run.json, "
                                          "series.pvd, summary.json, 14 frame files and 1 temporary file); "
                                          "add --overwrite", true},
        {images, {"--step", "20", "--resume"}, 1, "vantrel: --resume: OUT holds another run (different settings)",
         true},
        {one_frame, {"--step", "10", "--resume"}, 1, "vantrel: --resume: OUT holds another run (different frames)",
         true},
        {images, {"--step", "10", "--resume"}, 0, "", true},  // the same run, complete: the summary again
        {one_frame, {"--step", "20", "--overwrite"}, 0, "", false},
        {one_frame, {"--step", "20", "--overwrite", "--no-maps"}, 0, "", false},
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/out";
        fs::remove_all(out);
        ASSERT_EQ(run_vantrel(track_args(images, out, {"--step", "10"})).exit_code, 0);
        std::ofstream(out + "/notes.txt") << "the user's own file\n";
        std::ofstream(out + "/frame_0009.csv.part1") << "a temporary of a writer killed long ago\n";
        const auto before = file_names(out);
        const auto args = track_args(c.images, out, c.options);
        const CliRun r = run_vantrel(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << joined(args) << r.err;
        std::string message = c.message;
        if (const size_t at = message.find("OUT"); at != std::string::npos) message.replace(at, 3, out);
        if (c.exit_code != 0) {
            EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(file_names(out), before);
        } else {
            EXPECT_TRUE(fs::exists(out + "/summary.json"));
            EXPECT_FALSE(has_temporary(out));
        }
        EXPECT_TRUE(fs::exists(out + "/notes.txt"));
        EXPECT_EQ(fs::exists(out + "/frame_0002.csv"), c.old_frame_2) << joined(args);
        EXPECT_EQ(fs::exists(out + "/frame_0001_u.png"), !(c.exit_code == 0 && c.options.back() == "--no-maps"));
    }
}

// The maps are the ones asked for, named as the summary lists them; an
// earlier version's ux and uy maps count as the tool's files.
TEST(RunFiles, MapsAreTheOnesAskedFor) {
    const std::string dir = fresh_dir("maps");
    const auto images = speckle_sequence(dir, 1);
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> maps;
    };
    const std::vector<Case> cases = {
        {{}, {"umag", "u", "v", "e1", "corr"}},
        {{"--maps", "von_mises,u", "--range", "u=-1,1"}, {"von_mises", "u"}},
        {{"--maps", "none"}, {}},
        {{"--no-maps"}, {}},
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/out";
        fs::remove_all(out);
        std::vector<std::string> options{"--step", "20"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run_vantrel(track_args(images, out, options)).exit_code, 0) << joined(options);
        std::vector<std::string> want{"frame_0001.csv", "frame_0001.vts", "run.json", "series.pvd", "summary.json"},
            listed;
        for (const std::string& m : c.maps) {
            want.push_back("frame_0001_" + m + ".png");
            listed.push_back("frame_0001_" + m + ".png");
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(file_names(out), want) << joined(options);
        EXPECT_EQ(read_json(out + "/summary.json")["frames"][0]["maps"].get<std::vector<std::string>>(), listed);
    }
    fs::remove_all(dir + "/out");
    fs::create_directories(dir + "/out");
    std::ofstream(dir + "/out/frame_0001_ux.png") << "an earlier version's map\n";
    const CliRun r = run_vantrel(track_args(images, dir + "/out", {"--step", "20"}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("(1 frame file)"), std::string::npos) << r.err;
}

// summary.json tells which build wrote it, when, and from which command line;
// --version names the version and the git commit.
TEST(RunFiles, SummaryCarriesVersionDateAndCommandLine) {
    const std::string dir = fresh_dir("provenance");
    const auto images = speckle_sequence(dir, 1);
    const CliRun v = run_vantrel({"--version"});
    ASSERT_EQ(v.exit_code, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(v.out, m, std::regex(R"(vantrel ([0-9]+\.[0-9]+) \(commit ([0-9a-f]{7,}(-dirty)?|unknown)\)\n)")))
        << v.out;
    const auto args = track_args(images, dir + "/out", {"--step", "20", "--no-maps"});
    ASSERT_EQ(run_vantrel(args).exit_code, 0);
    const auto summary = read_json(dir + "/out/summary.json");
    EXPECT_EQ(summary["version"], m[1].str());
    EXPECT_EQ(summary["commit"], m[2].str());
    EXPECT_TRUE(std::regex_match(summary["date"].get<std::string>(),
                                 std::regex(R"(20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z)")))
        << summary["date"];
    std::vector<std::string> command_line{VANTREL_CLI};
    command_line.insert(command_line.end(), args.begin(), args.end());
    EXPECT_EQ(summary["command_line"].get<std::vector<std::string>>(), command_line);
}
