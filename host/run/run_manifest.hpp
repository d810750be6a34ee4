// The run manifest run.json: what decides a run's files (its identity), the
// summary entries of the frames complete so far and the tracker state the
// next frame starts from. It is rewritten atomically after each frame's
// files are whole, so it never counts a frame that is not; --resume reads
// it and goes on from its state.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vantrel_host {

using Json = nlohmann::ordered_json;

// ordered_json's moves are not noexcept; a manifest is never moved where that matters.
struct RunManifest {  // NOLINT(bugprone-exception-escape)
    Json identity;
    std::vector<Json> frames;   // the summary entries of the complete frames, in order
    std::vector<double> state;  // point_result records after the last complete frame
};

// With with_state false the state is left out (a finished run has no use for it).
void write_manifest(const std::string& path, const RunManifest& manifest, bool with_state);
// The same with the state given apart (the tracker's own, not copied).
void write_manifest(const std::string& path, const RunManifest& manifest, const std::vector<double>& state);

// HostError naming the file when it cannot be read or is not a manifest.
RunManifest read_manifest(const std::string& path);

// The fields in which two identities differ, as "settings, frames".
std::string identity_differences(const Json& a, const Json& b);

} // namespace vantrel_host
