// Writing and reading the run manifest run.json.
#include "run/run_manifest.hpp"

#include "error.hpp"
#include "images/atomic_file.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>

namespace vantrel_host {
namespace {

// The manifest, with the state when one is given.
void write_with(const std::string& path, const RunManifest& m, const std::vector<double>* state) {
    const Json j = {{"tool", "vantrel"}, {"identity", m.identity}, {"complete_frames", m.frames.size()},
                    {"frames", m.frames}};
    std::string head = j.dump(1, ' ', false, Json::error_handler_t::replace);
    AtomicWriter out(path);
    if (state == nullptr) {
        out.write(head + "\n");
        out.commit();
        return;
    }
    // The state (seven doubles a point, millions of them on a large image)
    // is written a piece at a time after the rest, each double in its
    // shortest form that reads back to the same bits.
    head.resize(head.size() - 2);  // the closing "\n}"
    out.write(head + ",\n \"state\": [");
    std::string piece;
    for (size_t i = 0; i < state->size(); ++i) {
        piece += i == 0 ? "\n  " : ",\n  ";
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, (*state)[i]);
        if (std::isfinite((*state)[i]))
            piece.append(buf, r.ptr);
        else
            piece += "null";
        if (piece.size() > (size_t{1} << 20)) {
            out.write(piece);
            piece.clear();
        }
    }
    out.write(piece + "\n ]\n}\n");
    out.commit();
}

} // namespace

void write_manifest(const std::string& path, const RunManifest& m, bool with_state) {
    write_with(path, m, with_state ? &m.state : nullptr);
}

void write_manifest(const std::string& path, const RunManifest& m, const std::vector<double>& state) {
    write_with(path, m, &state);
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
