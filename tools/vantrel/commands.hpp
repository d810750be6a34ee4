// The commands of the tool; each returns the process exit code and
// throws HostError for a one-line error.
#pragma once
#include "options.hpp"

namespace vantrel_cli {

int run_track(const Options& options);
int run_demo(const Options& options);
int run_accuracy(const Options& options);
int run_verify(const Options& options);

// The version and commit the summary records.
const char* tool_version();
const char* tool_commit();

} // namespace vantrel_cli
