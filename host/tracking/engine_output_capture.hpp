// Takes what the engine prints on standard output during a call (its
// diagnostic lines, "main 95, 30,  490, ..." when a sample leaves the
// margin) off file descriptor 1 and keeps it, so that the program's own
// standard output stays its own and no engine line is lost.
//
// File descriptor 1 belongs to the whole process, so one capture runs at a
// time: a process-wide mutex is held from the start to the end of a capture
// (other tracker calls wait). Anything another thread writes to fd 1 in the
// meantime lands in the capture too; the lines that are not the engine's
// are written on to the real standard output when the capture ends, late
// but whole and in their order.
#pragma once
#include <mutex>
#include <string>

namespace vantrel_host {

struct EngineOutput {
    std::string text;  // the engine's lines, as printed
    int lines = 0;
};

// True for a line in one of the engine's five diagnostic formats.
bool is_engine_line(const std::string& line);

class EngineOutputCapture {
public:
    // Flushes stdout and points fd 1 at an anonymous file. With active false,
    // or when no file can be had, nothing is captured and output goes
    // through as before.
    explicit EngineOutputCapture(bool active = true);
    ~EngineOutputCapture();  // restores fd 1 if finish() was not called
    EngineOutputCapture(const EngineOutputCapture&) = delete;
    EngineOutputCapture& operator=(const EngineOutputCapture&) = delete;

    // Restores fd 1, hands on the lines that are not the engine's and
    // returns the engine's.
    EngineOutput finish();

private:
    std::unique_lock<std::mutex> lock_;
    int saved_fd_ = -1;
    int capture_fd_ = -1;

    void restore();
};

} // namespace vantrel_host
