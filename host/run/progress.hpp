// A one-line progress bar on stderr for sequences: frame k of N, points per
// second and the time left. On a terminal the line is redrawn in place;
// otherwise each update is its own line.
#pragma once

namespace vantrel_host {

class ProgressBar {
public:
    ProgressBar(int total, bool enabled);
    void update(int done, double points_per_second, double seconds_left);
    void finish();

private:
    int total_;
    bool enabled_;
    bool tty_;
};

} // namespace vantrel_host
