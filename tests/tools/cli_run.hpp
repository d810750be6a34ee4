// Runs the vantrel program with arguments and collects its exit code and
// both output streams; a started process can be held before it runs, so a
// test can prepare files that depend on its process id.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct CliRun {
    int exit_code = -1;
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string out, err;
};

struct CliLimits {
    long long max_file_bytes = -1;  // RLIMIT_FSIZE with SIGXFSZ ignored: writes past it fail with EFBIG
};

// The program started and held before exec until release().
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& args, const CliLimits& limits = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    pid_t pid() const { return pid_; }
    void release();
    bool running() const;  // not yet exited (the exit status is left for wait)
    CliRun wait();

private:
    pid_t pid_ = -1;
    int hold_fd_ = -1;
    std::string base_;
};

CliRun run_vantrel(const std::vector<std::string>& args, const CliLimits& limits = {});

// A fresh empty folder under the system's temporary folder.
std::string fresh_dir(const std::string& name);
