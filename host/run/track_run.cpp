// A whole run as the tool does it: track every frame, write its files, then the summary.
#include "run/track_run.hpp"

#include "error.hpp"
#include "images/atomic_file.hpp"
#include "output/csv_writer.hpp"
#include "output/json_text.hpp"
#include "output/maps.hpp"
#include "run/progress.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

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
    const TrackSettings& s = rq.settings;
    std::ostringstream o;
    o << "{\n  \"tool\": \"vantrel\",\n  \"command\": " << json_string(rq.command) << ",\n";
    o << "  \"reference\": " << json_string(rq.reference_name) << ",\n";
    o << "  \"rows\": " << rq.reference->rows << ",\n  \"cols\": " << rq.reference->cols << ",\n";
    o << "  \"settings\": {\"subset\": " << s.subset_size << ", \"shape\": " << json_string(shape_name(s.shape))
      << ", \"step\": " << s.step << ", \"search\": " << s.search_radius
      << ", \"mode\": " << json_string(interp_mode_name(s.mode))
      << ", \"prefilter\": " << json_number(s.prefilter) << ", \"threads\": " << threads
      << ", \"min_corr\": " << json_number(s.min_corr) << ", \"max_iter\": " << s.max_iter
      << ", \"tol\": " << json_number(s.tol) << ", \"roi\": ";
    if (s.roi)
        o << "[" << s.roi->x0 << ", " << s.roi->y0 << ", " << s.roi->x1 << ", " << s.roi->y1 << "]";
    else
        o << "null";
    o << ", \"mask\": " << (rq.mask_name.empty() ? std::string("null") : json_string(rq.mask_name)) << "},\n";
    o << "  \"points\": {\"grid\": " << rs.grid_points << ", \"dropped_at_edges\": " << rs.dropped
      << ", \"tracked\": " << rs.points.size() << "},\n";
    o << "  \"frames\": [\n";
    double prepare = 0;
    for (size_t k = 0; k < rs.frames.size(); ++k) {
        const FrameResult& f = rs.frames[k];
        prepare += f.prepare_seconds;
        const double pps = f.track_seconds > 0 ? rs.points.size() / f.track_seconds : 0.0;
        o << "    {\"index\": " << k + 1 << ", \"image\": " << json_string(recs[k].image)
          << ", \"csv\": " << json_string(recs[k].csv) << ", \"maps\": [";
        for (size_t m = 0; m < recs[k].maps.size(); ++m)
            o << (m ? ", " : "") << json_string(recs[k].maps[m]);
        o << "], \"valid\": " << f.valid_count << ", \"lost\": " << rs.points.size() - f.valid_count
          << ", \"left_image\": " << f.left_image << ", \"prepare_seconds\": " << json_number(f.prepare_seconds)
          << ", \"track_seconds\": " << json_number(f.track_seconds)
          << ", \"points_per_second\": " << json_number(pps) << "}" << (k + 1 < rs.frames.size() ? "," : "")
          << "\n";
    }
    o << "  ],\n";
    const double pps = rs.track_seconds > 0 ? rs.points.size() * rs.frames.size() / rs.track_seconds : 0.0;
    o << "  \"timings\": {\"prepare_seconds\": " << json_number(prepare)
      << ", \"track_seconds\": " << json_number(rs.track_seconds)
      << ", \"write_seconds\": " << json_number(write_seconds)
      << ", \"total_seconds\": " << json_number(rs.total_seconds) << ", \"points_per_second\": " << json_number(pps)
      << "}\n}\n";
    return o.str();
}

} // namespace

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

    SequenceTracker tracker(*rq.reference, rq.candidates, rq.settings);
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
