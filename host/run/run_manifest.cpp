// Writing and reading the run manifest run.json.
#include "run/run_manifest.hpp"

#include "error.hpp"
#include "images/atomic_file.hpp"

#include <fstream>
#include <set>

namespace vantrel_host {

void write_manifest(const std::string& path, const RunManifest& m, bool with_state) {
    Json j = {{"tool", "vantrel"}, {"identity", m.identity}, {"complete_frames", m.frames.size()},
              {"frames", m.frames}};
    // Doubles are written in their shortest form that reads back to the same bits.
    if (with_state) j["state"] = m.state;
    write_text_file(path, j.dump(1, ' ', false, Json::error_handler_t::replace) + "\n");
}

RunManifest read_manifest(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw HostError(path + ": cannot read the run manifest");
    try {
        const Json j = Json::parse(in);
        RunManifest m;
        m.identity = j.at("identity");
        for (const Json& f : j.at("frames")) m.frames.push_back(f);
        if (j.contains("state")) m.state = j.at("state").get<std::vector<double>>();
        if (j.at("complete_frames").get<size_t>() != m.frames.size()) throw HostError("frame count");
        return m;
    } catch (const std::exception& e) {
        throw HostError(path + ": not a run manifest of vantrel (" + e.what() + ")");
    }
}

std::string identity_differences(const Json& a, const Json& b) {
    std::set<std::string> keys;
    for (const auto& [k, v] : a.items()) keys.insert(k);
    for (const auto& [k, v] : b.items()) keys.insert(k);
    std::string text;
    for (const std::string& k : keys)
        if (!a.contains(k) || !b.contains(k) || a.at(k) != b.at(k)) text += (text.empty() ? "" : ", ") + k;
    return text;
}

} // namespace vantrel_host
