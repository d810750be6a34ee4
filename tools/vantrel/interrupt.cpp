// The signal handler of the tool: sweep the cleanup table, say so, exit.
#include "interrupt.hpp"

#include "images/interrupt_cleanup.hpp"

#include <csignal>
#include <unistd.h>

namespace vantrel_cli {
namespace {

const char* interrupt_hint = "";

void write_all(const char* text) {
    size_t left = 0;
    while (text[left] != '\0') ++left;
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Async-signal-safe: the table's atomics, unlink, rmdir, write and _exit.
extern "C" void on_interrupt(int signal_number) {
    vantrel_host::interrupt_cleanup::remove_all_from_signal_handler();
    write_all("vantrel: interrupted");
    write_all(interrupt_hint);
    write_all("\n");
    ::_exit(128 + signal_number);
}

} // namespace

void install_interrupt_handler(const char* hint) {
    interrupt_hint = hint;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigfillset(&action.sa_mask);  // a second Ctrl-C waits for the first one's sweep
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

} // namespace vantrel_cli
