// Command-line options of the vantrel tool. Parsing errors are HostErrors
// whose message names the option and says what is wrong.
#pragma once
#include "fields/frame_fields.hpp"
#include "output/map_options.hpp"
#include "tracking/track_settings.hpp"

#include <set>
#include <string>
#include <vector>

namespace vantrel_cli {

struct Options {
    std::string command;               // "track", "demo", "accuracy", "verify", "help", "version"
    std::vector<std::string> inputs;   // track: reference then images
    std::string out_dir;
    std::string mask;
    vantrel_host::TrackSettings settings;
    bool quiet = false;
    vantrel_host::MapOptions maps;     // --maps, --range; no fields with --no-maps
    vantrel_host::FieldOptions fields;  // strain window and measure, length unit
    bool vtk = true;
    bool long_table = false;
    bool overwrite = false;            // replace the files of an earlier run in --out
    bool resume = false;               // track: finish an interrupted run in --out
    std::set<std::string> given;       // the options on the command line (--subset, ...)
    std::vector<std::string> command_line;
    int accuracy_size = 256;           // accuracy: rows = cols of the synthetic images
    std::vector<std::string> cases;    // verify: the cases to run, empty for all
};

Options parse_options(int argc, char** argv);

extern const char* const help_text;

} // namespace vantrel_cli
