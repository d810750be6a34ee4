// Rows of a stripped TIFF decoded strip by strip as they are asked for.
#include "images/tiff_rows.hpp"

#include "error.hpp"
#include "images/image_io.hpp"

#include <algorithm>

namespace vantrel_host {

TiffRows::TiffRows(const std::string& path) : path_(path) {
    // A regular file with a header fit to read, checked without waiting (a
    // FIFO is never opened for reading) before libtiff opens it.
    probe_image(path);
    // libtiff's messages are kept per calling thread, so the handlers go in before the open; an
    // empty tiff_error falls back to "not a TIFF file".
    install_tiff_handlers();
    tif_ = TIFFOpen(path.c_str(), "r");
    if (tif_ == nullptr) {
        const std::string why = tiff_error();
        throw HostError(path + ": cannot read (" + (why.empty() ? "not a TIFF file" : why) + ")");
    }
    // A constructor that throws runs no destructor, so the handle is closed here before the
    // layout's HostError goes on.
    try {
        layout_ = read_tiff_layout(tif_, path);
    } catch (...) {
        TIFFClose(tif_);
        throw;
    }
    uint32_t per_strip = 0;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &per_strip);
    // Clamped to 1 .. rows whatever the tag holds: 0 becomes 1, and a value past the image, say
    // 5000 on a 1000-row file, gives a single strip of 1000 rows.
    rows_per_strip_ = static_cast<int32_t>(std::clamp<uint32_t>(per_strip, 1, static_cast<uint32_t>(layout_.rows)));
    line_bytes_ = static_cast<size_t>(TIFFScanlineSize64(tif_));
}

TiffRows::~TiffRows() {
    if (tif_ != nullptr) TIFFClose(tif_);
}

void TiffRows::row(int32_t x, double* out) {
    if (x < 0 || x >= layout_.rows) throw HostError(path_ + ": row " + std::to_string(x) + " is outside the image");
    const std::lock_guard<std::mutex> lock(mutex_);
    const int64_t strip = x / rows_per_strip_;
    const size_t line = line_bytes_;
    if (strip != strip_) {
        // Installed again because this thread may not be the one that opened the file.
        install_tiff_handlers();
        const int32_t first = static_cast<int32_t>(strip * rows_per_strip_);
        // The last strip may be short: with 40 rows and 16 a strip, strip 2 holds 8.
        const int32_t count = std::min(rows_per_strip_, layout_.rows - first);
        buffer_.resize(line * static_cast<size_t>(count));
        const tmsize_t got = TIFFReadEncodedStrip(tif_, static_cast<uint32_t>(strip), buffer_.data(),
                                                  static_cast<tmsize_t>(buffer_.size()));
        if (got < static_cast<tmsize_t>(buffer_.size())) {
            // Marked empty so a partly filled buffer is never taken for this strip by a later
            // call.
            strip_ = -1;
            throw HostError(path_ + ": corrupt TIFF data (" + tiff_error() + ")");
        }
        strip_ = strip;
        // Counted at each decode, so a strip decoded again after another adds its rows again;
        // first_ == end_ means nothing yet, after which the span only widens and may cover strips
        // never decoded.
        decoded_ += count;
        if (end_ == first_) {
            first_ = first;
            end_ = first + count;
        } else {
            first_ = std::min(first_, first);
            end_ = std::max(end_, first + count);
        }
    }
    tiff_line_values(layout_, buffer_.data() + static_cast<size_t>(x - strip_ * rows_per_strip_) * line, out);
}

int64_t TiffRows::rows_decoded() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return decoded_;
}

std::pair<int32_t, int32_t> TiffRows::decoded_span() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return {first_, end_};
}

} // namespace vantrel_host
