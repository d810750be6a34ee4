// One band's engine calls from the files' strips and the frame's checkpoints.
#include "tracking/band_engine.hpp"

#include "error.hpp"
#include "images/image_io.hpp"
#include "tracking/engine_batch.hpp"
#include "tracking/memory_budget.hpp"
#include "tracking/offsets.hpp"

#include <algorithm>

namespace vantrel_host {

// A file read where rows are asked for: by strips when it is a TIFF, else
// whole as its samples.
struct BandEngine::File {
    // Only one source is filled: strips for a file decoded strip by strip, samples otherwise; rows
    // and cols are taken from whichever it is.
    std::unique_ptr<TiffRows> strips;
    ImageSamples samples;
    int32_t rows = 0, cols = 0;

    explicit File(const std::string& path) {
        // A file whose decoder reads it a strip at a time is read by its
        // strips; a PNG, which is decoded whole anyway, is read whole.
        if (!probe_image(path).whole_decode) {
            strips = std::make_unique<TiffRows>(path);
            rows = strips->rows();
            cols = strips->cols();
        } else {
            samples = read_image_samples(path);
            rows = samples.rows();
            cols = samples.cols();
        }
    }
    SmoothedImage::RowSource source() {
        // The row sources hold raw pointers into this File, so a SmoothedImage built from them
        // must be dropped before the File is; set_frame clears frame_ before it replaces
        // frame_file_.
        if (strips) return [s = strips.get()](int32_t x, double* out) { s->row(x, out); };
        return [s = &samples](int32_t x, double* out) { s->row(x, out); };
    }
    // A file read whole counts all its rows as read.
    int64_t rows_read() const { return strips ? strips->rows_decoded() : rows; }
    std::pair<int32_t, int32_t> span() const { return strips ? strips->decoded_span() : std::make_pair(0, rows); }
};

BandEngine::BandEngine(const std::string& reference_path, const TrackSettings& settings) : settings_(settings) {
    // Only the B-spline table mode is accepted, because BandedInput's checkpoint reset makes only
    // that table.
    if (settings_.mode != InterpMode::bspline_table)
        throw HostError("--mode: a band engine reads the B-spline table (the default mode)");
    reference_file_ = std::make_unique<File>(reference_path);
    // The settings are checked against the reference's size before any budget or image is built.
    validate_settings(settings_, reference_file_->rows, reference_file_->cols);
    const int64_t aim = memory_aim(settings_);
    // An aim of 8 GiB gives 3 GiB to the table's blocks and 1 GiB to the rows of each image, since
    // page_budget_ goes to both SmoothedImages.
    table_budget_ = aim * 3 / 8;
    page_budget_ = aim / 8;
    reference_ = SmoothedImage(reference_file_->rows, reference_file_->cols, reference_file_->source(),
                               settings_.prefilter, effective_threads(settings_), page_budget_);
    search_ = make_search_offsets(settings_.search_radius);
    subset_ = make_subset_offsets(settings_.subset_size, settings_.shape);
}

BandEngine::~BandEngine() = default;

void BandEngine::set_frame(const std::string& path, std::vector<double> checkpoints) {
    // The old input and image are dropped before the new File replaces the old one, since both
    // read through the old File's row source.
    input_.release();
    frame_ = SmoothedImage{};
    frame_file_ = std::make_unique<File>(path);
    if (frame_file_->rows != rows() || frame_file_->cols != cols())
        throw HostError(path + ": the image is " + std::to_string(frame_file_->rows) + " x " +
                        std::to_string(frame_file_->cols) + ", the reference is " + std::to_string(rows()) + " x " +
                        std::to_string(cols()));
    const int threads = effective_threads(settings_);
    frame_ = SmoothedImage(rows(), cols(), frame_file_->source(), settings_.prefilter, threads, page_budget_);
    // This reset builds the table in blocks whatever the budget, from checkpoints made by the
    // process that reads the whole frame; mismatched checkpoints fail here.
    input_.reset(frame_, threads, table_budget_, input_reach(settings_.subset_size, settings_.search_radius),
                 std::move(checkpoints));
}

void BandEngine::track(const std::vector<GridPoint>& points, const std::vector<double>& stats,
                       const std::vector<double>& starts, std::vector<double>& records,
                       std::vector<uint8_t>& off_image) {
    // input_ and frame_ exist only after set_frame, so tracking before it is refused.
    if (!frame_file_) throw HostError("band engine: no frame to track into (set_frame first)");
    const size_t n = points.size();
    if (stats.size() != 2 * n || starts.size() != 2 * n)
        throw HostError("band engine: " + std::to_string(n) + " points need " + std::to_string(2 * n) +
                        " statistics and starts");
    PointSubsets subsets;
    // Every point shares one subset group, so group_of is all zeros, and which lists the points in
    // order.
    subsets.groups.push_back(SubsetGroup{subset_, offset_extent(subset_)});
    subsets.group_of.assign(n, 0);
    std::vector<int32_t> which(n);
    for (size_t i = 0; i < n; ++i) which[i] = static_cast<int32_t>(i);
    EngineContext ctx;
    ctx.reference = &reference_;
    ctx.input = &input_;
    ctx.points = &points;
    ctx.subsets = &subsets;
    ctx.stats = &stats;
    ctx.search = search_;
    ctx.settings = engine_settings(settings_, input_.form());
    EngineOutput engine;  // the engine's diagnostic lines stay off this process's standard output
    ctx.engine_output = &engine;
    track_batch(ctx, which, starts, records, off_image);
}

int64_t BandEngine::reference_rows_read() const { return reference_file_->rows_read(); }
// Before any set_frame there is no frame file, which gives zero rows read and the empty span (0,
// 0).
int64_t BandEngine::frame_rows_read() const { return frame_file_ ? frame_file_->rows_read() : 0; }
std::pair<int32_t, int32_t> BandEngine::reference_span() const { return reference_file_->span(); }
std::pair<int32_t, int32_t> BandEngine::frame_span() const {
    return frame_file_ ? frame_file_->span() : std::make_pair(0, 0);
}

} // namespace vantrel_host
