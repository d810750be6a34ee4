// A TIFF file read a few rows at a time, where they are asked for: only the
// strips holding those rows are decoded, so a process that works on a band
// of a large image reads that band of the file and no more.
#pragma once
#include "images/tiff_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantrel_host {

class TiffRows {
public:
    // Opens the file and checks its layout (HostError naming the path).
    explicit TiffRows(const std::string& path);
    ~TiffRows();
    TiffRows(const TiffRows&) = delete;
    TiffRows& operator=(const TiffRows&) = delete;

    int32_t rows() const { return layout_.rows; }
    int32_t cols() const { return layout_.cols; }
    int bit_depth() const { return layout_.bits; }

    // Row x (0 <= x < rows) as doubles into out (cols values), the values
    // read_image gives. Safe to call from several threads.
    void row(int32_t x, double* out);

    // The rows of the strips decoded so far: their count, and the first
    // and one past the last (0, 0 when none).
    int64_t rows_decoded() const;
    std::pair<int32_t, int32_t> decoded_span() const;

private:
    std::string path_;
    TIFF* tif_ = nullptr;
    TiffLayout layout_;
    int32_t rows_per_strip_ = 1;
    size_t line_bytes_ = 0;           // a decoded scanline
    mutable std::mutex mutex_;
    int64_t strip_ = -1;              // the strip held in buffer_
    std::vector<uint8_t> buffer_;
    int64_t decoded_ = 0;
    int32_t first_ = 0, end_ = 0;
};

} // namespace vantrel_host
