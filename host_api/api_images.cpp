// Image files through the C interface.
#include "api_status.hpp"
#include "images/image_io.hpp"

#include <algorithm>

using namespace vantrel_host_api;

extern "C" {

// Reports size and bit depth through probe_image, with no pixel buffer needed.
int32_t vantrel_host_image_info(const char* path, int32_t* rows, int32_t* cols, int32_t* bit_depth) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(path, "path");
        require(rows, "rows");
        require(cols, "cols");
        require(bit_depth, "bit_depth");
        const vantrel_host::ImageInfo info = vantrel_host::probe_image(path);
        *rows = info.rows;
        *cols = info.cols;
        *bit_depth = info.bit_depth;
    });
}

// The whole image is read before capacity is checked, so a short buffer fails with pixels, rows
// and cols all left unwritten.
int32_t vantrel_host_read_image(const char* path, double* pixels, int64_t capacity, int32_t* rows,
                                int32_t* cols) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(path, "path");
        require(pixels, "pixels");
        require(rows, "rows");
        require(cols, "cols");
        const vantrel_host::Image image = vantrel_host::read_image(path);
        require_capacity(capacity, static_cast<int64_t>(image.pixels.size()), "capacity", "doubles");
        std::copy(image.pixels.begin(), image.pixels.end(), pixels);
        *rows = image.rows;
        *cols = image.cols;
    });
}

} // extern "C"
