// Standard output sent to /dev/null while the engine runs.
#include "tracking/stdout_silencer.hpp"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel_host {

StdoutSilencer::StdoutSilencer(bool active) {
    if (!active) return;
    // Flushes stdio first so text written earlier still reaches the real output. If /dev/null
    // cannot be opened, or dup fails, nothing is redirected.
    std::fflush(stdout);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) return;
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
}

StdoutSilencer::~StdoutSilencer() {
    if (saved_ < 0) return;
    // Flushes before restoring, so buffered text written while silenced goes to /dev/null.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

} // namespace vantrel_host
