// What an earlier run left in the output folder, and a folder a failed run takes back.
#include "run/output_folder.hpp"

#include "error.hpp"
#include "images/atomic_file.hpp"
#include "images/interrupt_cleanup.hpp"
#include "output/map_options.hpp"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <unistd.h>

namespace vantrel_host {
namespace {

namespace fs = std::filesystem;

// Map names: every field that can be drawn, and ux and uy of earlier versions.
std::string map_names_pattern() {
    // The names joined by "|" become one alternation inside the file-name regex, as
    // "ux|uy|NAME|NAME".
    std::string names = "ux|uy";
    for (MapField f : all_map_fields()) names += std::string("|") + map_field_name(f);
    return names;
}

// Built once, on first use. Group 4 captures the digits after ".part", the process id in a
// temporary's name. regex_match needs the whole name to match, so a name such as
// frame_0001.csv.bak is not taken.
const std::regex& tool_file_name() {
    static const std::regex re(R"((run\.json|summary\.json|series\.pvd|table\.csv|frame_[0-9]{4,}\.(?:csv|vts|vtp)|)"
                               R"(frame_[0-9]{4,}_()" + map_names_pattern() + R"()\.png))" +
                               R"((\.part([0-9]+))?)");
    return re;
}

} // namespace

// An empty list comes back when dir is not a directory. The loop stops quietly at the first
// iteration error. The names are sorted, so messages and removals come in a fixed order.
std::vector<std::string> tool_files_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return names;
    const std::string own_pid = std::to_string(static_cast<long>(getpid()));
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::smatch m;
        if (!std::regex_match(name, m, tool_file_name())) continue;
        // A temporary named with this process's own id belongs to a write still under way, so it
        // is neither reported nor removed.
        if (m[4].matched && m[4].str() == own_pid) continue;  // this process's own temporary
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string describe_tool_files(const std::vector<std::string>& names) {
    std::vector<std::string> parts;
    size_t frame_files = 0, temporaries = 0;
    // The ".part" test comes first, so frame_0003.csv.part12 counts as a temporary, not a frame
    // file.
    for (const std::string& n : names) {
        if (n.find(".part") != std::string::npos) ++temporaries;
        else if (n.rfind("frame_", 0) == 0) ++frame_files;
        else parts.push_back(n);
    }
    if (frame_files) parts.push_back(std::to_string(frame_files) + " frame file" + (frame_files == 1 ? "" : "s"));
    if (temporaries) parts.push_back(std::to_string(temporaries) + " temporary file" + (temporaries == 1 ? "" : "s"));
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

void remove_files(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        std::error_code ec;
        const fs::path p = fs::path(dir) / n;
        // fs::remove returns false without an error when the file is already gone, and that case
        // passes.
        if (!fs::remove(p, ec) && ec) throw HostError(p.string() + ": cannot remove: " + ec.message());
    }
}

OutputFolder::OutputFolder(std::string dir) : dir_(std::move(dir)) {
    std::error_code ec;
    // An error from exists counts as a missing folder.
    created_ = !fs::exists(dir_, ec);
    make_directories(dir_);
    // Only a folder this object created is registered for removal on an interrupt.
    if (created_) cleanup_slot_ = interrupt_cleanup::add_folder(dir_);
}

OutputFolder::~OutputFolder() {
    interrupt_cleanup::release(cleanup_slot_);
    if (!created_) return;
    std::error_code ec;
    // The folder goes only when empty, so files already written keep it. Errors are ignored here
    // in the destructor.
    if (fs::is_empty(dir_, ec)) fs::remove(dir_, ec);
}

std::string OutputFolder::file(const std::string& name) const { return (fs::path(dir_) / name).string(); }

void OutputFolder::keep() {
    interrupt_cleanup::release(cleanup_slot_);
    cleanup_slot_ = -1;
    created_ = false;
}

} // namespace vantrel_host
