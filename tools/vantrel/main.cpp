// vantrel: command-line tracker over the correlation library.
#include "build_commit.hpp"
#include "commands.hpp"
#include "error.hpp"
#include "interrupt.hpp"
#include "options.hpp"

#include <cstdio>
#include <exception>
#include <new>

// VANTREL_VERSION and VANTREL_COMMIT are macros from build_commit.hpp.
const char* vantrel_cli::tool_version() { return VANTREL_VERSION; }
const char* vantrel_cli::tool_commit() { return VANTREL_COMMIT; }

int main(int argc, char** argv) {
    using namespace vantrel_cli;
    Options o;
    try {
        o = parse_options(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        // A parse error exits with 2, the usage-error code.
        return 2;
    }
    try {
        // help and version return before the interrupt handler is installed.
        if (o.command == "help") {
            std::fputs(help_text, stdout);
            return 0;
        }
        if (o.command == "version") {
            std::puts("vantrel " VANTREL_VERSION " (commit " VANTREL_COMMIT ")");
            return 0;
        }
        // Only track keeps complete frames for --resume, so only its interrupt message carries the
        // hint.
        install_interrupt_handler(o.command == "track" ? "; the complete frames are kept: the same command with "
                                                         "--resume finishes the run"
                                                       : "");
        if (o.command == "accuracy") return run_accuracy(o);
        if (o.command == "verify") return run_verify(o);
        // parse_options admits only track, demo, accuracy and verify besides help and version, so
        // any other command reaching here is demo.
        return o.command == "track" ? run_track(o) : run_demo(o);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vantrel: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", e.what());
    }
    // Any exception escaping a command ends the process with 1.
    return 1;
}
