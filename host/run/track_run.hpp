// A whole run as the tool does it: track the points through a sequence and
// write, per frame, the CSV table and the maps, then the summary JSON. The
// summary is written last and only when every frame is done, so its
// presence marks a complete result; a stale one is removed first.
// The run manifest run.json (run_manifest.hpp) is rewritten after each
// complete frame: --resume goes on from it. A folder holding another run's
// files is refused unless overwrite; a run that fails or is interrupted
// before any frame is complete leaves no file and no folder it created, and
// the files of a frame it did not finish never stay.
#pragma once
#include "fields/frame_fields.hpp"
#include "images/image.hpp"
#include "images/image_samples.hpp"
#include "output/map_options.hpp"
#include "tracking/grid.hpp"
#include "tracking/sequence_tracker.hpp"
#include "tracking/track_settings.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vantrel_host {

struct FrameSource {
    std::string name;                    // shown in the summary (a file path, or a label)
    std::function<ImageSamples()> load;  // throws HostError naming the file on failure
};

struct RunRequest {
    std::string command = "track";
    // Loaded once at the start and kept as its samples (the maps'
    // background is drawn from it first); the run smooths the rows it reads.
    FrameSource reference;
    std::vector<FrameSource> frames;
    std::vector<GridPoint> candidates;
    std::string mask_name;        // empty: no mask
    const Image* mask = nullptr;  // subsets use only its non-zero pixels (may be null)
    std::string region_option = "--roi";  // the option the user gave, named when no point is left to track
    TrackSettings settings;
    std::string out_dir;
    bool progress = true;         // progress bar on stderr for sequences
    MapOptions maps;              // the maps drawn for every frame (no fields: none)
    // What the tables, VTK files and maps show (strain window and measure,
    // length unit), and which of them are written.
    FieldOptions fields;
    bool vtk = true;              // frame_NNNN.vts (or .vtp) per frame and series.pvd
    bool long_table = false;      // table.csv: every frame's lines under one header
    // Told of every frame that keeps fewer than half of its points (one line
    // naming the frame and the main reasons); may be empty.
    std::function<void(const std::string&)> warn;
    bool overwrite = false;       // remove the files of an earlier run first
    bool resume = false;          // go on from the manifest of an interrupted run with the same identity
    std::string tool_version;     // for the summary: the version and the git commit built from
    std::string tool_commit;
    std::vector<std::string> command_line;
};

// A frame keeping fewer than half of its points: the line that says so,
// naming the frame and its main reasons ("" when the frame kept enough).
std::string frame_warning(size_t k, const std::string& name, const FrameResult& frame);

// The exit code of a completed run: 0, or no_point_exit_code when some frame
// kept no point at all.
constexpr int no_point_exit_code = 3;

struct RunResult {
    int32_t rows = 0, cols = 0;       // the reference's size
    std::vector<GridPoint> points;
    int grid_points = 0;
    int dropped = 0;
    FrameResult last_frame;           // the last frame tracked by this call
    size_t frame_count = 0;       // every frame of the run
    size_t resumed_frames = 0;    // complete before this call (--resume)
    int last_valid_count = 0;
    std::vector<size_t> frames_without_points;  // 1-based, resumed frames included
    double total_seconds = 0;
    double track_seconds = 0;     // sum of the vantrel calls
    std::string summary_path;
};

// File names of frame k (1-based) inside the output folder.
std::string frame_stem(size_t k);

RunResult run_and_write(const RunRequest& rq);

} // namespace vantrel_host
