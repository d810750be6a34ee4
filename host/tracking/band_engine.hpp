// The engine calls of a large pair's waves for the points of one band, in a
// process of its own (a worker of a split run) that reads only the rows of
// the two files those points need.
//
// A point's engine result depends on its start, its reference statistics
// and the rows of the two smoothed images and the B-spline table within
// reach of it. The reference and the frame are smoothed here from their
// files' strips, a block of 64 rows at a time where calls ask for rows, and
// the table is made in blocks from the checkpoints of its pre-filter along
// x, which run down whole columns and so come from the process that reads
// the whole frame (ReferenceTracker::frame_checkpoints). Every row made has
// the bits the whole run's has, so the records are the ones track_batch
// gives in a tracker that holds everything.
#pragma once
#include "images/tiff_rows.hpp"
#include "tracking/banded_input.hpp"
#include "tracking/grid.hpp"
#include "tracking/smoothed_image.hpp"
#include "tracking/subset_groups.hpp"
#include "tracking/track_settings.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrel_host {

class BandEngine {
public:
    // The reference file (a TIFF is read by strips; another format is read
    // whole, as its samples) and the run's settings (the B-spline table,
    // no mask; HostError naming the option otherwise). Of the memory aim,
    // three eighths go to the table's blocks and an eighth to each image's
    // rows, which leaves the rest to the process around the engine (a
    // Dask worker's own) and the points of a call.
    BandEngine(const std::string& reference_path, const TrackSettings& settings);
    ~BandEngine();

    int32_t rows() const { return reference_.rows(); }
    int32_t cols() const { return reference_.cols(); }

    // The frame the next calls track into, and its table's checkpoints
    // (HostError when its size differs from the reference's or the
    // checkpoints do not fit it).
    void set_frame(const std::string& path, std::vector<double> checkpoints);

    // Points (x, y), each with its reference subset's deviation norm and
    // mean (two doubles) and a start (ux, uy): records, seven doubles per
    // point, and off_image, one flag per point, as track_batch gives them.
    void track(const std::vector<GridPoint>& points, const std::vector<double>& stats,
               const std::vector<double>& starts, std::vector<double>& records, std::vector<uint8_t>& off_image);

    // Rows decoded from each file so far, and the span they cover (first,
    // one past the last); for a file read whole, all of its rows.
    int64_t reference_rows_read() const;
    int64_t frame_rows_read() const;
    std::pair<int32_t, int32_t> reference_span() const;
    std::pair<int32_t, int32_t> frame_span() const;

private:
    struct File;
    TrackSettings settings_;
    int64_t table_budget_ = 0, page_budget_ = 0;
    std::unique_ptr<File> reference_file_, frame_file_;
    SmoothedImage reference_, frame_;
    BandedInput input_;
    std::vector<pixel_offset> search_;
    std::vector<pixel_offset> subset_;
};

} // namespace vantrel_host
