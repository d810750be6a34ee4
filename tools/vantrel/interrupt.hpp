// Ctrl-C (SIGINT), SIGTERM and SIGHUP end the tool at once with exit code
// 128 + the signal (130 for Ctrl-C), after the registered temporary files,
// the files of an unfinished frame and a folder the run created empty are
// removed (interrupt_cleanup).
#pragma once

namespace vantrel_cli {

// hint: the line printed on an interrupt after "vantrel: interrupted" (a
// string literal: it is read from the signal handler).
void install_interrupt_handler(const char* hint);

} // namespace vantrel_cli
