/*
 * Runs the vantrel tool as a child process on a benchmark pair and scores its output.
 * write_pair_tiff fills dir first; run_tool then spawns the tool on the same dir and reads back
 * out/summary.json and out/frame_0001.csv. A failed spawn or a nonzero exit returns a ToolRun with
 * ok false and every number zero.
 */
#include "tool_runs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h> // environ

namespace bench {
namespace {

// Least significant byte first, to match the "II" byte order.
void put16(std::string &out, uint16_t v) { out.append({char(v & 0xff), char(v >> 8)}); }
void put32(std::string &out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(char((v >> (8 * k)) & 0xff));
}

// A single-strip uncompressed 16-bit grey TIFF (little-endian).
void write_tiff16(const std::string &path, const std::vector<double> &image, int32_t rows, int32_t cols) {
    std::string out = "II";
    put16(out, 42);
    put32(out, 8);
    // Pixel data follows the 8-byte header, the 2-byte entry count, nine 12-byte entries and the
    // 4-byte next-directory offset: 122 bytes.
    const uint32_t data_at = 8 + 2 + 9 * 12 + 4, bytes = uint32_t(rows) * uint32_t(cols) * 2;
    put16(out, 9);
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        put16(out, tag);
        put16(out, type);
        put32(out, 1);
        // A SHORT value sits in the first two bytes of the four-byte value field.
        if (type == 3) { // SHORT, left-justified
            put16(out, uint16_t(value));
            put16(out, 0);
        } else {
            put32(out, value);
        }
    };
    entry(256, 4, uint32_t(cols)); // width: the fast index
    entry(257, 4, uint32_t(rows));
    entry(258, 3, 16);             // bits per sample
    entry(259, 3, 1);              // no compression
    entry(262, 3, 1);              // black is zero
    entry(273, 4, data_at);        // strip offset
    entry(277, 3, 1);              // samples per pixel
    entry(278, 4, uint32_t(rows)); // rows per strip
    entry(279, 4, bytes);
    put32(out, 0);
    // Grey level ×100, rounded and clamped: 20.0 becomes 2000, and anything above 655.35 becomes
    // 65535.
    for (double v : image) put16(out, uint16_t(std::clamp(std::round(v * 100.0), 0.0, 65535.0)));
    std::ofstream(path, std::ios::binary).write(out.data(), std::streamsize(out.size()));
}

double json_number(const std::string &text, const std::string &key) {
    const std::size_t at = text.find("\"" + key + "\":");
    // The +3 skips the two quotes and the colon; a missing key gives NaN. Only a number right
    // after the colon is read.
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size() + 3);
}

// The table's errors against the motion: a point (x, y) of the reference
// moves by u + G (p - c), c the image centre, as bench::make_speckle moves
// its spots.
ToolErrors table_errors(const std::string &csv, const Workload &w) {
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line); // header
    const Motion &m = w.motion;
    const double cx = 0.5 * w.rows, cy = 0.5 * w.cols;
    double sx = 0, sy = 0, qx = 0, qy = 0;
    long n = 0;
    while (std::getline(in, line)) {
        // Only rows that contain ",valid" enter the errors.
        if (line.find(",valid") == std::string::npos) continue;
        double x = 0, y = 0, ux = 0, uy = 0;
        // The first four comma-separated fields are x, y, ux and uy.
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &ux, &uy) != 4) continue;
        const double ex = ux - (m.ux + m.dux_dx * (x - cx) + m.dux_dy * (y - cy));
        const double ey = uy - (m.uy + m.duy_dx * (x - cx) + m.duy_dy * (y - cy));
        sx += ex;
        sy += ey;
        qx += ex * ex;
        qy += ey * ey;
        ++n;
    }
    ToolErrors e;
    // With no valid rows, every error stays zero.
    if (n == 0) return e;
    e.mean_ux = sx / n;
    e.mean_uy = sy / n;
    e.rms_ux = std::sqrt(qx / n);
    e.rms_uy = std::sqrt(qy / n);
    return e;
}

} // namespace

void write_pair_tiff(const Workload &w, const std::string &dir) {
    // The result is ignored, so an existing dir is reused.
    mkdir(dir.c_str(), 0755);
    write_tiff16(dir + "/reference.tif", w.images.reference, w.rows, w.cols);
    write_tiff16(dir + "/deformed.tif", w.images.deformed, w.rows, w.cols);
}

ToolRun run_tool(const std::string &tool, const std::string &dir, const std::vector<std::string> &args,
                 const Workload &w) {
    std::vector<std::string> words = {tool,   "track",  dir + "/reference.tif", dir + "/deformed.tif", "--out",
                                      dir + "/out", "--quiet", "--no-maps"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    // words outlives argv and the spawn, so these pointers stay valid.
    for (std::string &s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ToolRun run;
    // posix_spawn does not search PATH, so tool must be a path to the executable.
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    // CPU time is user plus system time of the child, as reported by wait4.
    run.cpu_s = double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) +
                1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    std::stringstream summary;
    summary << std::ifstream(dir + "/out/summary.json").rdbuf();
    const std::string text = summary.str();
    run.prepare_s = json_number(text, "prepare_seconds");
    run.track_s = json_number(text, "track_seconds");
    run.points = int(json_number(text, "tracked"));
    run.errors = table_errors(dir + "/out/frame_0001.csv", w);
    // ok needs both timings found in the summary.
    run.ok = std::isfinite(run.prepare_s) && std::isfinite(run.track_s);
    return run;
}

} // namespace bench
