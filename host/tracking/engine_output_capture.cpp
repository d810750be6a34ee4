// Standard output taken off fd 1 while the engine runs, split into the engine's lines and everyone else's.
#include "tracking/engine_output_capture.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vantrel_host {
namespace {

// A function-local static gives every capture the same mutex, constructed on first use.
std::mutex& stdout_mutex() {
    static std::mutex m;
    return m;
}

// A memfd is used where available. Otherwise a tmpfile's descriptor is duplicated so that fclose
// leaves a descriptor of its own open. Returns -1 when neither can be had.
int anonymous_file() {
#ifdef MFD_CLOEXEC
    const int memory = memfd_create("vantrel-engine-output", MFD_CLOEXEC);
    if (memory >= 0) return memory;
#endif
    FILE* f = std::tmpfile();
    if (!f) return -1;
    const int fd = dup(fileno(f));
    std::fclose(f);
    return fd;
}

// Loops over partial writes and stops silently on an error or a zero-byte write.
void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

std::string read_all(int fd) {
    std::string text;
    // Writes through fd 1 share this descriptor's file offset, which now sits at the end, so the
    // file must be rewound before reading.
    if (lseek(fd, 0, SEEK_SET) != 0) return text;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
}

} // namespace

bool is_engine_line(const std::string& line) {
    // rfind with position 0 matches only at the start of the line, so each check is a prefix test.
    for (const char* start : {"main ", "    point: ", "\tpp, ux = ", "\tcp, ux = ", "    in, ux = "})
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

EngineOutputCapture::EngineOutputCapture(bool active) {
    if (!active) return;
    // The lock is taken before flushing and redirecting, so two captures never swap fd 1 at the
    // same time.
    lock_ = std::unique_lock<std::mutex>(stdout_mutex());
    // Flushing here sends output buffered before the capture to the real standard output instead
    // of into the file.
    std::fflush(stdout);
    capture_fd_ = anonymous_file();
    saved_fd_ = capture_fd_ >= 0 ? dup(STDOUT_FILENO) : -1;
    // On any failure everything is undone and the lock is released. saved_fd_ = -1 then marks the
    // capture inactive, which restore and finish both check.
    if (saved_fd_ < 0 || dup2(capture_fd_, STDOUT_FILENO) < 0) {
        if (saved_fd_ >= 0) close(saved_fd_);
        if (capture_fd_ >= 0) close(capture_fd_);
        saved_fd_ = capture_fd_ = -1;
        lock_.unlock();
    }
}

EngineOutputCapture::~EngineOutputCapture() { restore(); }

void EngineOutputCapture::restore() {
    if (saved_fd_ < 0) return;
    std::fflush(stdout);  // the engine's printf may still hold a line
    dup2(saved_fd_, STDOUT_FILENO);
    close(saved_fd_);
    saved_fd_ = -1;
}

EngineOutput EngineOutputCapture::finish() {
    EngineOutput out;
    if (saved_fd_ < 0) return out;
    restore();
    const std::string text = read_all(capture_fd_);
    close(capture_fd_);
    capture_fd_ = -1;
    std::string others;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A final line without a newline is still taken whole.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (is_engine_line(line)) {
            out.text += line;
            ++out.lines;
        } else {
            others += line;
        }
        at = end;
    }
    // By now fd 1 is restored, so the other writers' lines reach the real standard output before
    // the lock is released, keeping their order.
    write_all(STDOUT_FILENO, others.data(), others.size());
    lock_.unlock();
    return out;
}

} // namespace vantrel_host
