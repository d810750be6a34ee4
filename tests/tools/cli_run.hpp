// Runs the vantrel program with arguments and collects its exit code and
// both output streams.
#pragma once
#include <string>
#include <vector>

struct CliRun {
    int exit_code = -1;
    std::string out, err;
};

CliRun run_vantrel(const std::vector<std::string>& args);

// A fresh empty folder under the system's temporary folder.
std::string fresh_dir(const std::string& name);
