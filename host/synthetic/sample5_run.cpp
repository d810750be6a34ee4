// The DIC Challenge Sample 5 pair tracked as the tool tracks it, against its known shift.
#include "synthetic/sample5_run.hpp"

#include "images/image_io.hpp"
#include "tracking/grid.hpp"
#include "tracking/sequence_tracker.hpp"

#include <cmath>
#include <cstdlib>

namespace vantrel_host {

std::string sample5_folder(const std::string& fallback) {
    // A set, non-empty VANTREL_DATA_DIR wins over fallback; either way dic-challenge-sample5 is
    // appended, so a data folder D gives D/dic-challenge-sample5.
    const char* env = std::getenv("VANTREL_DATA_DIR");
    return std::string(env && *env ? env : fallback.c_str()) + "/dic-challenge-sample5";
}

Sample5Errors track_sample5(const std::string& folder, const std::string& image, double truth,
                            const TrackSettings& settings) {
    const Image reference = read_image(folder + "/Sample5_Reference.tif");
    const Image deformed = read_image(folder + "/" + image);
    SequenceTracker tracker(reference, make_grid(reference.rows, reference.cols, settings.step, settings.roi, nullptr),
                            settings);
    const FrameResult fr = tracker.track(deformed);
    std::vector<double> ex, ey;
    // valid and records follow tracker.points(), the points the tracker kept, not the grid; each
    // point's seven doubles start with ux and uy, and only valid points enter the errors.
    for (size_t i = 0; i < tracker.points().size(); ++i)
        if (fr.valid[i]) {
            ex.push_back(fr.records[7 * i] - truth);
            ey.push_back(fr.records[7 * i + 1] - truth);
        }
    Sample5Errors out;
    // points counts the kept points; with no valid point both error stats stay all zero.
    out.points = static_cast<int>(tracker.points().size());
    out.valid = fr.valid_count;
    out.ux = error_stats(ex);
    out.uy = error_stats(ey);
    return out;
}

} // namespace vantrel_host
