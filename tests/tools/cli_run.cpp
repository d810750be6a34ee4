// Runs the vantrel program and captures its exit code and output.
#include "cli_run.hpp"
#include "scratch_dir.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened yields an empty string.
std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(int hold_fd, const char* out, const char* err, char** argv, long long max_bytes) {
    // Blocks until release() writes a byte. If the parent closes the pipe without writing, read
    // returns 0 and the child exits with 126.
    char go = 0;
    if (read(hold_fd, &go, 1) != 1) _exit(126);
    close(hold_fd);
    // The stream files are opened only after release, so they are truncated when the run really
    // starts.
    const int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644), e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    if (max_bytes >= 0) {
        const rlimit lim{static_cast<rlim_t>(max_bytes), static_cast<rlim_t>(max_bytes)};
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // process; the ignored disposition survives execv.
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
    }
    // execv returns only on failure, so 127 means the exec failed and 126 means setup failed.
    execv(argv[0], argv);
    _exit(127);
}

} // namespace

std::string fresh_dir(const std::string& name) {
    const auto dir = scratch_dir() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

CliProcess::CliProcess(const std::vector<std::string>& args, const CliLimits& limits) {
    static int counter = 0;
    std::filesystem::create_directories(scratch_dir() / "streams");
    // The counter gives each process started here its own .out/.err pair.
    base_ = (scratch_dir() / "streams" / std::to_string(counter++)).string();
    const std::string out = base_ + ".out", err = base_ + ".err";
    std::vector<std::string> all{VANTREL_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // If pipe fails, pid_ stays -1 and wait() returns the default CliRun with exit_code -1.
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[1]);
        exec_child(fds[0], out.c_str(), err.c_str(), argv.data(), limits.max_file_bytes);
    }
    // The parent keeps only the write end; closing or writing it is what lets the child go on.
    close(fds[0]);
    hold_fd_ = fds[1];
}

CliProcess::~CliProcess() {
    // wait() releases the child first, so a child that was never released does not block forever.
    if (pid_ > 0) wait();
}

void CliProcess::release() {
    if (hold_fd_ < 0) return;
    const char go = 1;
    if (write(hold_fd_, &go, 1) != 1) {}
    close(hold_fd_);
    hold_fd_ = -1;
}

bool CliProcess::running() const {
    // WNOWAIT leaves the exit status for wait(). si_pid stays 0 while the child has not exited.
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

CliRun CliProcess::wait() {
    CliRun r;
    if (pid_ <= 0) return r;
    release();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child ended by a signal gets exit_code -1, with the signal recorded separately.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = slurp(base_ + ".out");
    r.err = slurp(base_ + ".err");
    return r;
}

CliRun run_vantrel(const std::vector<std::string>& args, const CliLimits& limits) {
    CliProcess p(args, limits);
    return p.wait();
}
