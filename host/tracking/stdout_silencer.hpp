// Discards what is written to standard output (file descriptor 1) while it
// lives: the engine prints diagnostic lines there, which would mix with the
// tool's own output.
#pragma once

namespace vantrel_host {

class StdoutSilencer {
public:
    explicit StdoutSilencer(bool active);
    ~StdoutSilencer();
    StdoutSilencer(const StdoutSilencer&) = delete;
    StdoutSilencer& operator=(const StdoutSilencer&) = delete;

private:
    int saved_ = -1;
};

} // namespace vantrel_host
