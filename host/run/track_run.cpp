// A whole run as the tool does it: track every frame, write its files, then the summary.
#include "run/track_run.hpp"

#include "error.hpp"
#include "fields/frame_fields.hpp"
#include "images/atomic_file.hpp"
#include "images/interrupt_cleanup.hpp"
#include "output/csv_writer.hpp"
#include "output/maps.hpp"
#include "output/vtk_writer.hpp"
#include "run/output_folder.hpp"
#include "run/progress.hpp"
#include "run/run_manifest.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>

namespace vantrel_host {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string base_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string read_text_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw HostError(path + ": cannot read: " + std::strerror(errno));
    std::string text;
    char buf[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw HostError(path + ": cannot read");
    return text;
}

std::string utc_now_iso8601() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

// The strain window as the files name it: pixels across, or "auto".
Json strain_window_json(const StrainWindow& w) {
    return w.size == StrainWindow::adaptive ? Json("auto") : Json(w.size);
}

Json settings_json(const RunRequest& rq, int threads) {
    const TrackSettings& s = rq.settings;
    Json settings = {{"subset", s.subset_size}, {"shape", shape_name(s.shape)}, {"step", s.step},
                     {"search", s.search_radius}, {"mode", interp_mode_name(s.mode)},
                     {"prefilter", s.prefilter}, {"threads", threads}, {"min_corr", s.min_corr},
                     {"max_iter", s.max_iter}, {"tol", s.tol}, {"reference", reference_mode_name(s.reference)}};
    settings["roi"] = s.roi ? Json::array({s.roi->x0, s.roi->y0, s.roi->x1, s.roi->y1}) : Json();
    settings["mask"] = rq.mask_name.empty() ? Json() : Json(rq.mask_name);
    settings["strain"] = strain_measure_name(rq.fields.measure);
    settings["strain_window"] = strain_window_json(rq.fields.window);
    settings["scale"] = rq.fields.unit.scale;
    settings["unit"] = rq.fields.unit.name;
    return settings;
}

// How to read the numbers of every output.
Json conventions(const RunRequest& rq) {
    return {{"axes", "X the column index, to the right; Y the row index, down; u along X, v along Y"},
            {"length_unit", rq.fields.unit.name},
            {"unit_per_pixel", rq.fields.unit.scale},
            {"strain", strain_measure_name(rq.fields.measure)},
            {"strain_window_px", strain_window_json(rq.fields.window)},
            {"strain_window_fit", rq.fields.window.size == StrainWindow::adaptive ? "plane, adaptive" : "plane"}};
}

// The maps and their range rules, as the manifest and summary name them.
Json maps_json(const MapOptions& maps) {
    Json fields = Json::array(), ranges = Json::object();
    for (MapField f : maps.fields) {
        fields.push_back(map_field_name(f));
        ranges[map_field_name(f)] = range_rule_text(maps.range_of(f));
    }
    return {{"fields", fields}, {"ranges", ranges}};
}

// Everything that decides the run's files (the thread count does not).
Json run_identity(const RunRequest& rq) {
    Json settings = settings_json(rq, 0);
    settings.erase("threads");
    Json frames = Json::array();
    for (const FrameSource& f : rq.frames) frames.push_back(f.name);
    return {{"command", rq.command}, {"reference", rq.reference.name}, {"frames", frames},
            {"settings", settings}, {"maps", maps_json(rq.maps)}, {"vtk", rq.vtk}, {"long_table", rq.long_table}};
}

// A frame's entry in the summary (and in the manifest).
Json frame_entry(size_t k, const std::string& image, const std::string& csv, const std::string& vtk,
                 const std::vector<std::string>& maps, const FrameResult& f, size_t points, double write_seconds,
                 double maps_seconds) {
    const double pps = f.track_seconds > 0 ? points / f.track_seconds : 0.0;
    Json reasons = Json::object();
    for (int r = 1; r < point_status_count; ++r)
        reasons[std::string(point_status_name(static_cast<PointStatus>(r))).substr(5)] = f.counts[static_cast<size_t>(r)];
    return {{"index", k + 1}, {"image", image}, {"csv", csv}, {"vtk", vtk.empty() ? Json() : Json(vtk)}, {"maps", maps},
            {"reference", f.reference_frame}, {"valid", f.valid_count}, {"lost", points - f.valid_count},
            {"lost_by_reason", reasons}, {"noise", f.noise}, {"first_stage", f.first_stage},
            {"prepare_seconds", f.prepare_seconds}, {"start_seconds", f.start_seconds},
            {"track_seconds", f.track_seconds}, {"points_per_second", pps}, {"write_seconds", write_seconds},
            {"maps_seconds", maps_seconds},
            {"engine_lines", f.engine_lines}};
}

std::string summary_text(const RunRequest& rq, const RunResult& rs, const std::vector<Json>& frames, int threads) {
    double prepare = 0, write = 0, maps = 0;
    for (const Json& f : frames) {
        prepare += f["prepare_seconds"].get<double>();
        write += f["write_seconds"].get<double>();
        maps += f.value("maps_seconds", 0.0);
    }
    const double pps = rs.track_seconds > 0 ? rs.points.size() * frames.size() / rs.track_seconds : 0.0;
    const Json summary = {
        {"tool", "vantrel"},
        {"version", rq.tool_version},
        {"commit", rq.tool_commit},
        {"date", utc_now_iso8601()},
        {"command_line", rq.command_line},
        {"command", rq.command},
        {"reference", rq.reference.name},
        {"rows", rs.rows},
        {"cols", rs.cols},
        {"settings", settings_json(rq, threads)},
        {"conventions", conventions(rq)},
        {"points", {{"grid", rs.grid_points}, {"dropped_at_edges", rs.dropped}, {"tracked", rs.points.size()}}},
        {"frames", frames},
        {"resumed_frames", rs.resumed_frames},
        {"timings", {{"prepare_seconds", prepare}, {"track_seconds", rs.track_seconds},
                     {"write_seconds", write}, {"maps_seconds", maps}, {"total_seconds", rs.total_seconds},
                     {"points_per_second", pps}}}};
    // Invalid UTF-8 in a file name is replaced rather than refused.
    return summary.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The files over the whole run: the .pvd series of the frames' VTK files
// and the long table (the frame tables one after the other, one header).
void write_run_files(const OutputFolder& folder, const RunRequest& rq, const RunManifest& manifest) {
    if (rq.vtk) {
        std::vector<SeriesEntry> series;
        for (const Json& f : manifest.frames)
            if (f.contains("vtk") && f["vtk"].is_string())
                series.push_back({f["index"].get<double>(), f["vtk"].get<std::string>()});
        write_series_pvd(folder.file("series.pvd"), series);
    }
    if (rq.long_table) {
        // A frame's table at a time: a long run's table is never held whole.
        AtomicWriter out(folder.file("table.csv"));
        out.write(table_header(rq.fields.unit));
        for (const Json& f : manifest.frames) {
            const std::string csv = read_text_file(folder.file(f["csv"].get<std::string>()));
            const size_t body = std::min(csv.size(), csv.find('\n') + 1);
            out.write(csv.data() + body, csv.size() - body);
        }
        out.commit();
    }
}

void throw_no_point(const RunRequest& rq, int grid_points) {
    throw HostError(rq.region_option + ": no point to track: none of the " + std::to_string(grid_points) +
                    " grid points lies far enough from the image edges for --subset " +
                    std::to_string(rq.settings.subset_size) + " and --search " +
                    std::to_string(rq.settings.search_radius));
}

// The files of one frame: removed again (also on an interrupt) unless the
// frame is complete.
class FrameFiles {
public:
    FrameFiles(const std::string& dir, size_t k, const MapOptions& maps, const std::string& vtk_extension) {
        const std::filesystem::path stem = std::filesystem::path(dir) / frame_stem(k + 1);
        paths_.push_back(stem.string() + ".csv");
        if (!vtk_extension.empty()) paths_.push_back(stem.string() + vtk_extension);
        for (const std::string& m : frame_map_paths(stem.string(), maps)) paths_.push_back(m);
        for (const std::string& p : paths_) slots_.push_back(interrupt_cleanup::add_file(p));
    }
    ~FrameFiles() {
        for (size_t i = 0; i < paths_.size(); ++i) {
            interrupt_cleanup::release(slots_[i]);
            if (!complete_) std::remove(paths_[i].c_str());
        }
    }
    FrameFiles(const FrameFiles&) = delete;
    FrameFiles& operator=(const FrameFiles&) = delete;
    const std::vector<std::string>& paths() const { return paths_; }
    // The files are written: no interrupt removes them any more.
    void complete() {
        for (int& slot : slots_) {
            interrupt_cleanup::release(slot);
            slot = -1;
        }
        complete_ = true;
    }

private:
    std::vector<std::string> paths_;
    std::vector<int> slots_;
    bool complete_ = false;
};

// Refuses a folder holding another run's files, unless overwrite (they are
// removed) or resume (the manifest of the same run is read back). Returns
// the manifest the run starts from.
RunManifest take_folder(const OutputFolder& folder, const RunRequest& rq, const Json& identity) {
    const std::vector<std::string> found = tool_files_in(folder.path());
    RunManifest fresh{identity, {}, {}};
    if (found.empty()) return fresh;
    const std::string manifest_path = folder.file("run.json");
    if (rq.resume) {
        if (!std::filesystem::exists(manifest_path))
            throw HostError("--resume: " + folder.path() + " holds no run to resume (" + describe_tool_files(found) +
                            " but no run.json); start again with --overwrite");
        RunManifest m = read_manifest(manifest_path);
        if (m.identity != identity)
            throw HostError("--resume: " + folder.path() + " holds another run (different " +
                            identity_differences(m.identity, identity) + "); start again with --overwrite");
        return m;
    }
    bool earlier_demo = false;
    if (rq.command == "demo" && std::filesystem::exists(manifest_path))
        earlier_demo = read_manifest(manifest_path).identity.value("command", "") == "demo";
    if (!rq.overwrite && !earlier_demo)
        throw HostError("--out " + folder.path() + ": holds the results of an earlier run (" +
                        describe_tool_files(found) + "); add --overwrite to replace them" +
                        (rq.command == "track" ? " or --resume to finish that run" : ""));
    remove_files(folder.path(), found);
    return fresh;
}

// Before going on from a manifest: its frames must all be there and match
// the tracker; what came after them (a frame left half written, a summary)
// is removed.
void check_resumable(const OutputFolder& folder, const RunRequest& rq, const RunManifest& m, size_t points) {
    if (m.frames.empty()) return;
    const bool finished = m.frames.size() == rq.frames.size();  // only the summary is left to write
    if ((!finished && m.state.size() != points * 7) || m.frames.size() > rq.frames.size())
        throw HostError("--resume: " + folder.file("run.json") + ": its state does not fit this run");
    for (size_t k = 0; k < m.frames.size(); ++k) {
        std::vector<std::string> names{m.frames[k].value("csv", "")};
        if (m.frames[k].contains("vtk") && m.frames[k]["vtk"].is_string()) names.push_back(m.frames[k]["vtk"]);
        for (const Json& map : m.frames[k]["maps"]) names.push_back(map.get<std::string>());
        for (const std::string& n : names)
            if (!std::filesystem::exists(folder.file(n)))
                throw HostError("--resume: " + folder.file(n) + " of complete frame " + std::to_string(k + 1) +
                                " is missing; start again with --overwrite");
    }
}

void remove_after(const OutputFolder& folder, size_t complete) {
    std::vector<std::string> stale;
    for (const std::string& n : tool_files_in(folder.path())) {
        if (n == "run.json") continue;
        const bool frame = n.rfind("frame_", 0) == 0;
        if (!frame || n.find(".part") != std::string::npos || std::stoul(n.substr(6, n.find_first_not_of(
                                                                 "0123456789", 6) - 6)) > complete)
            stale.push_back(n);
    }
    remove_files(folder.path(), stale);
}

} // namespace

std::string frame_warning(size_t k, const std::string& name, const FrameResult& frame) {
    const size_t n = frame.status.size();
    if (2 * static_cast<size_t>(frame.valid_count) >= n) return "";
    std::vector<std::pair<int64_t, int>> reasons;
    for (int r = 1; r < point_status_count; ++r)
        if (frame.counts[static_cast<size_t>(r)] > 0) reasons.emplace_back(frame.counts[static_cast<size_t>(r)], r);
    std::sort(reasons.rbegin(), reasons.rend());
    std::string text = "frame " + std::to_string(k) + " (" + name + "): " + std::to_string(frame.valid_count) +
                       " of " + std::to_string(n) + " points valid;";
    for (size_t j = 0; j < reasons.size() && j < 3; ++j)
        text += std::string(j ? "," : "") + " " + point_status_name(static_cast<PointStatus>(reasons[j].second)) + " " +
                std::to_string(reasons[j].first);
    return text;
}

std::string frame_stem(size_t k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "frame_%04zu", k);
    return buf;
}

RunResult run_and_write(const RunRequest& rq) {
    const auto t_start = Clock::now();
    // Everything that can be refused before the folder is touched.
    ImageSamples reference = rq.reference.load();
    RunResult rs;
    rs.rows = reference.rows();
    rs.cols = reference.cols();
    MapBase base;
    if (!rq.maps.fields.empty()) base = map_background(reference);
    SequenceTracker tracker(std::move(reference), rq.candidates, rq.settings, rq.mask);
    // The points, the tracker's own until the run ends (no copy while tracking).
    const std::vector<GridPoint>& points = tracker.points();
    rs.grid_points = static_cast<int>(rq.candidates.size());
    rs.dropped = tracker.dropped_count();
    rs.frame_count = rq.frames.size();
    if (tracker.trackable_at_rest() == 0) throw_no_point(rq, rs.grid_points);

    OutputFolder folder(rq.out_dir);
    const Json identity = run_identity(rq);
    RunManifest manifest = take_folder(folder, rq, identity);
    check_resumable(folder, rq, manifest, points.size());
    remove_after(folder, manifest.frames.size());
    rs.resumed_frames = manifest.frames.size();
    if (!manifest.frames.empty()) {
        // The fixed reference needs only the last state; an updated
        // reference also needs the frames it was built from, so those runs
        // track their complete frames again (writing nothing) to stand
        // where the cut-off run stood.
        if (rq.settings.reference == ReferenceMode::fixed) {
            if (!manifest.state.empty()) tracker.set_state(manifest.state);
        } else {
            for (size_t k = 0; k < manifest.frames.size(); ++k) tracker.track(rq.frames[k].load());
        }
        folder.keep();
        for (const Json& f : manifest.frames) {
            rs.track_seconds += f["track_seconds"].get<double>();
            if (f["valid"].get<int>() == 0) rs.frames_without_points.push_back(f["index"].get<size_t>());
        }
        rs.last_valid_count = manifest.frames.back()["valid"].get<int>();
    }
    // Until a frame is complete, the manifest goes with the folder on a failure.
    const std::string manifest_path = folder.file("run.json");
    int manifest_slot = manifest.frames.empty() ? interrupt_cleanup::add_file(manifest_path) : -1;
    struct ManifestGuard {
        const std::string& path;
        int& slot;
        ~ManifestGuard() {
            if (slot < 0) return;
            interrupt_cleanup::release(slot);
            std::remove(path.c_str());
        }
    } manifest_guard{manifest_path, manifest_slot};
    write_manifest(manifest_path, manifest, true);

    // The VTK file type follows from where the points lie (a lattice or not).
    std::string vtk_ext;
    if (rq.vtk) {
        FrameFields where;
        for (const GridPoint& p : points) where.X.push_back(p.y), where.Y.push_back(p.x);
        vtk_ext = vtk_extension(where);
    }
    ProgressBar bar(static_cast<int>(rq.frames.size()), rq.progress && rq.frames.size() > 1);
    const auto t_frames = Clock::now();
    // The next frame is read while this one is tracked and written.
    std::future<ImageSamples> next;
    auto read_ahead = [&](size_t k) {
        if (k < rq.frames.size()) next = std::async(std::launch::async, rq.frames[k].load);
    };
    read_ahead(manifest.frames.size());
    for (size_t k = manifest.frames.size(); k < rq.frames.size(); ++k) {
        FrameFiles files(rq.out_dir, k, rq.maps, vtk_ext);
        ImageSamples image = next.get();
        read_ahead(k + 1);
        FrameResult fr;
        try {
            fr = tracker.track(std::move(image));
        } catch (const HostError& e) {
            throw HostError(rq.frames[k].name + ": " + e.what());
        }
        // After the last frame only its results are written: the memory
        // that tracking used goes back first.
        if (k + 1 == rq.frames.size()) tracker.release_buffers();
        rs.track_seconds += fr.track_seconds;
        if (rq.warn) {
            const std::string w = frame_warning(k + 1, rq.frames[k].name, fr);
            if (!w.empty()) rq.warn(w);
        }

        const auto t_write = Clock::now();
        const std::string stem = frame_stem(k + 1);
        const FrameFields fields = frame_fields(points, fr, rq.fields);
        write_frame_table(files.paths()[0], k + 1, fields);
        const std::string vtk = rq.vtk ? base_name(write_frame_vtk(folder.file(stem), fields)) : "";
        std::vector<std::string> maps;
        double maps_seconds = 0;
        if (!rq.maps.fields.empty()) {
            const auto t_maps = Clock::now();
            // The points' cells, made when first drawn: tracking does not hold them.
            if (base.cells.empty()) place_cells(base, points);
            for (const std::string& m : write_frame_maps((std::filesystem::path(rq.out_dir) / stem).string(),
                                                         base, fields, rq.maps))
                maps.push_back(base_name(m));
            maps_seconds = since(t_maps);
        }
        manifest.frames.push_back(frame_entry(k, rq.frames[k].name, stem + ".csv", vtk, maps, fr, points.size(),
                                              since(t_write), maps_seconds));
        {
            // The manifest that lists the frame and the frame's files, whole
            // for an interrupt: never a listed frame whose files it removed.
            const interrupt_cleanup::Commit commit;
            write_manifest(manifest_path, manifest, tracker.state());
            files.complete();
            if (manifest_slot >= 0) {
                interrupt_cleanup::release(manifest_slot);
                manifest_slot = -1;
                folder.keep();
            }
        }
        rs.last_valid_count = fr.valid_count;
        if (fr.valid_count == 0) rs.frames_without_points.push_back(k + 1);
        rs.last_frame = std::move(fr);

        const size_t done = k + 1 - rs.resumed_frames;
        const double elapsed = since(t_frames);
        const double pps = rs.track_seconds > 0 ? points.size() * (k + 1) / rs.track_seconds : 0.0;
        bar.update(static_cast<int>(k + 1), pps,
                   elapsed / static_cast<double>(done) * static_cast<double>(rq.frames.size() - k - 1));
    }
    rs.points = points;
    bar.finish();
    write_run_files(folder, rq, manifest);
    rs.total_seconds = since(t_start);
    const std::string summary_path = folder.file("summary.json");
    write_text_file(summary_path, summary_text(rq, rs, manifest.frames, effective_threads(rq.settings)));
    write_manifest(manifest_path, manifest, false);
    rs.summary_path = summary_path;
    return rs;
}

} // namespace vantrel_host
