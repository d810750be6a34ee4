// What the TIFF readers share: a file's checked layout and how one decoded
// scanline becomes the values the libraries read.
#pragma once
#include <tiffio.h>

#include <cstdint>
#include <string>

namespace vantrel_host {

struct TiffLayout {
    int32_t rows = 0, cols = 0;
    int bits = 8;                 // 8 or 16
    int samples_per_pixel = 1;
    bool rgb = false;             // else gray
    bool min_is_white = false;
};

// The layout of the open file, or a HostError naming `name` for anything
// the readers do not take (tiled files, depths other than 8 and 16, ...).
TiffLayout read_tiff_layout(TIFF* tif, const std::string& name);
// One scanline's values (cols doubles): gray as it is, colour as luma.
void tiff_line_values(const TiffLayout& layout, const uint8_t* line, double* out);
// libtiff's messages kept for the calling thread instead of printed;
// tiff_error() gives the last one as one line.
void install_tiff_handlers();
std::string tiff_error();

} // namespace vantrel_host
