// Runs the vantrel program and captures its exit code and output.
#include "cli_run.hpp"
#include "scratch_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

const std::filesystem::path& process_dir() { return scratch_dir(); }

} // namespace

std::string fresh_dir(const std::string& name) {
    const auto dir = process_dir() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

CliRun run_vantrel(const std::vector<std::string>& args) {
    static int counter = 0;
    const std::string base = fresh_dir("streams") + "/" + std::to_string(counter++);
    std::string cmd = quote(VANTREL_CLI);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " >" + quote(base + ".out") + " 2>" + quote(base + ".err");
    const int status = std::system(cmd.c_str());
    CliRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    return r;
}
