// vantrel: command-line tracker over the correlation library.
#include "commands.hpp"
#include "error.hpp"
#include "options.hpp"

#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char** argv) {
    using namespace vantrel_cli;
    Options o;
    try {
        o = parse_options(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        return 2;
    }
    try {
        if (o.command == "help") {
            std::fputs(help_text, stdout);
            return 0;
        }
        if (o.command == "version") {
            std::puts("vantrel " VANTREL_VERSION);
            return 0;
        }
        if (o.command == "accuracy") return run_accuracy(o);
        if (o.command == "verify") return run_verify(o);
        return o.command == "track" ? run_track(o) : run_demo(o);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vantrel: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", e.what());
    }
    return 1;
}
