// The vantrel tool as a process on a benchmark pair: the pair written as
// 16-bit TIFF files, one `vantrel track` run with its CPU time and its
// summary's timings, and the error of its table against the pair's known
// motion.
#pragma once

#include "workload.hpp"

#include <string>
#include <vector>

namespace bench {

// reference.tif and deformed.tif of the workload's pair in dir (created if
// missing), grey levels times 100, rounded.
void write_pair_tiff(const Workload &w, const std::string &dir);

// Mean and RMS of (measured - true) displacement over the valid points.
struct ToolErrors {
    double mean_ux = 0, rms_ux = 0, mean_uy = 0, rms_uy = 0;
};

struct ToolRun {
    bool ok = false;
    int points = 0;                // tracked points (valid or lost)
    double prepare_s = 0, track_s = 0; // the summary's timings (wall)
    double cpu_s = 0;              // CPU time of the whole process
    ToolErrors errors;
};

// `tool track dir/reference.tif dir/deformed.tif --out dir/out --quiet
// --no-maps` plus `args`, and its results against the motion of w.
ToolRun run_tool(const std::string &tool, const std::string &dir, const std::vector<std::string> &args,
                 const Workload &w);

} // namespace bench
