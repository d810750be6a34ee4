// The one-line progress bar of a sequence on stderr.
#include "run/progress.hpp"

#include <cstdio>
#include <unistd.h>

namespace vantrel_host {

ProgressBar::ProgressBar(int total, bool enabled)
    : total_(total), enabled_(enabled), tty_(isatty(STDERR_FILENO) != 0) {}

void ProgressBar::update(int done, double points_per_second, double seconds_left) {
    if (!enabled_) return;
    constexpr int width = 30;
    // With done 5 and total 20 this gives 5*30/20 = 7 filled cells. A total of 0 shows a full bar.
    const int filled = total_ > 0 ? done * width / total_ : width;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    // On a terminal, "\r" returns to the line start and the trailing spaces cover what a longer
    // earlier line left. Elsewhere each update ends in a newline.
    std::fprintf(stderr, "%sframe %d of %d [%s] %.0f points/s, %.0f s left%s", tty_ ? "\r" : "", done, total_, bar,
                 points_per_second, seconds_left, tty_ ? "   " : "\n");
    std::fflush(stderr);
}

void ProgressBar::finish() {
    // Only the redrawn terminal line lacks a final newline.
    if (enabled_ && tty_) std::fputc('\n', stderr);
}

} // namespace vantrel_host
