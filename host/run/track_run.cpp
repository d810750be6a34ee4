// A whole run as the tool does it: track every frame, write its files, then the summary.
#include "run/track_run.hpp"

#include "error.hpp"
#include "images/atomic_file.hpp"
#include "output/csv_writer.hpp"
#include "output/maps.hpp"
#include "run/progress.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace vantrel_host {
namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct FrameRecord {
    std::string image, csv;
    std::vector<std::string> maps;
    double write_seconds = 0;
};

std::string base_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string summary_text(const RunRequest& rq, const RunResult& rs, const std::vector<FrameRecord>& recs,
                         double write_seconds, int threads) {
    using Json = nlohmann::ordered_json;
    const TrackSettings& s = rq.settings;
    Json settings = {{"subset", s.subset_size}, {"shape", shape_name(s.shape)}, {"step", s.step},
                     {"search", s.search_radius}, {"mode", interp_mode_name(s.mode)},
                     {"prefilter", s.prefilter}, {"threads", threads}, {"min_corr", s.min_corr},
                     {"max_iter", s.max_iter}, {"tol", s.tol}, {"reference", reference_mode_name(s.reference)}};
    settings["roi"] = s.roi ? Json::array({s.roi->x0, s.roi->y0, s.roi->x1, s.roi->y1}) : Json();
    settings["mask"] = rq.mask_name.empty() ? Json() : Json(rq.mask_name);
    Json frames = Json::array();
    double prepare = 0;
    for (size_t k = 0; k < rs.frames.size(); ++k) {
        const FrameResult& f = rs.frames[k];
        prepare += f.prepare_seconds;
        const double pps = f.track_seconds > 0 ? rs.points.size() / f.track_seconds : 0.0;
        Json reasons = Json::object();
        for (int r = 1; r < point_status_count; ++r)
            reasons[std::string(point_status_name(static_cast<PointStatus>(r))).substr(5)] = f.counts[static_cast<size_t>(r)];
        frames.push_back({{"index", k + 1}, {"image", recs[k].image}, {"csv", recs[k].csv}, {"maps", recs[k].maps},
                          {"reference", f.reference_frame}, {"valid", f.valid_count},
                          {"lost", rs.points.size() - f.valid_count}, {"lost_by_reason", reasons},
                          {"noise", f.noise}, {"first_stage", f.first_stage},
                          {"prepare_seconds", f.prepare_seconds}, {"start_seconds", f.start_seconds},
                          {"track_seconds", f.track_seconds}, {"points_per_second", pps}});
    }
    const double pps = rs.track_seconds > 0 ? rs.points.size() * rs.frames.size() / rs.track_seconds : 0.0;
    const Json summary = {
        {"tool", "vantrel"},
        {"command", rq.command},
        {"reference", rq.reference_name},
        {"rows", rq.reference->rows},
        {"cols", rq.reference->cols},
        {"settings", settings},
        {"points", {{"grid", rs.grid_points}, {"dropped_at_edges", rs.dropped}, {"tracked", rs.points.size()}}},
        {"frames", frames},
        {"timings", {{"prepare_seconds", prepare}, {"track_seconds", rs.track_seconds},
                     {"write_seconds", write_seconds}, {"total_seconds", rs.total_seconds},
                     {"points_per_second", pps}}}};
    // Invalid UTF-8 in a file name is replaced rather than refused.
    return summary.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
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
    make_directories(rq.out_dir);
    const std::string summary_path = (std::filesystem::path(rq.out_dir) / "summary.json").string();
    std::error_code ec;
    std::filesystem::remove(summary_path, ec);

    SequenceTracker tracker(*rq.reference, rq.candidates, rq.settings, rq.mask);
    RunResult rs;
    rs.points = tracker.points();
    rs.grid_points = static_cast<int>(rq.candidates.size());
    rs.dropped = tracker.dropped_count();
    if (rs.points.empty())
        throw HostError(rq.region_option + ": no point to track: none of the " + std::to_string(rs.grid_points) +
                        " grid points lies far enough from the image edges for --subset " +
                        std::to_string(rq.settings.subset_size) + " and --search " +
                        std::to_string(rq.settings.search_radius));

    std::vector<FrameRecord> recs;
    ProgressBar bar(static_cast<int>(rq.frames.size()), rq.progress && rq.frames.size() > 1);
    double write_seconds = 0;
    const auto t_frames = Clock::now();
    for (size_t k = 0; k < rq.frames.size(); ++k) {
        const Image image = rq.frames[k].load();
        FrameResult fr;
        try {
            fr = tracker.track(image);
        } catch (const HostError& e) {
            throw HostError(rq.frames[k].name + ": " + e.what());
        }
        rs.track_seconds += fr.track_seconds;
        if (rq.warn) {
            const std::string w = frame_warning(k + 1, rq.frames[k].name, fr);
            if (!w.empty()) rq.warn(w);
        }

        const auto t_write = Clock::now();
        FrameRecord rec;
        rec.image = rq.frames[k].name;
        const std::string stem = frame_stem(k + 1);
        const std::filesystem::path dir(rq.out_dir);
        rec.csv = stem + ".csv";
        write_frame_csv((dir / rec.csv).string(), rs.points, fr);
        if (rq.maps)
            for (const std::string& m :
                 write_frame_maps((dir / stem).string(), *rq.reference, rs.points, fr, rq.settings.step))
                rec.maps.push_back(base_name(m));
        write_seconds += since(t_write);
        recs.push_back(rec);
        rs.frames.push_back(std::move(fr));

        const double elapsed = since(t_frames);
        const double per_frame = elapsed / static_cast<double>(k + 1);
        const double pps = rs.track_seconds > 0 ? rs.points.size() * (k + 1) / rs.track_seconds : 0.0;
        bar.update(static_cast<int>(k + 1), pps, per_frame * static_cast<double>(rq.frames.size() - k - 1));
    }
    bar.finish();
    rs.total_seconds = since(t_start);
    write_text_file(summary_path, summary_text(rq, rs, recs, write_seconds, effective_threads(rq.settings)));
    rs.summary_path = summary_path;
    return rs;
}

} // namespace vantrel_host
