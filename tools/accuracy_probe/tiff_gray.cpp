/*
 * Reads one TIFF through libtiff's scanline interface into row-major doubles, with rows as the
 * image height and columns as the width. Only one sample per pixel at 8 or 16 bits is accepted.
 * The format and read-error paths close the handle before throwing.
 */
#include "tiff_gray.hpp"

#include <stdexcept>
#include <tiffio.h>

GrayImage read_tiff_gray(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) throw std::runtime_error(path + ": cannot open as TIFF");
    uint32_t width = 0, height = 0;
    uint16_t bits = 8, samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // Defaulted reads fill in the TIFF default when the tag is absent, so the check below always
    // sees a value.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples != 1 || (bits != 8 && bits != 16)) {
        TIFFClose(tif);
        throw std::runtime_error(path + ": not a single-channel 8- or 16-bit image");
    }
    GrayImage img;
    img.rows = static_cast<int32_t>(height);
    img.cols = static_cast<int32_t>(width);
    img.pixels.resize(static_cast<size_t>(height) * width);
    // One buffer of the scanline's byte size is reused for every row.
    std::vector<unsigned char> line(TIFFScanlineSize(tif));
    for (uint32_t r = 0; r < height; ++r) {
        if (TIFFReadScanline(tif, line.data(), r) < 0) {
            TIFFClose(tif);
            throw std::runtime_error(path + ": read error");
        }
        double* out = img.pixels.data() + static_cast<size_t>(r) * width;
        for (uint32_t c = 0; c < width; ++c)
            out[c] = bits == 8 ? line[c] : reinterpret_cast<const uint16_t*>(line.data())[c];
    }
    TIFFClose(tif);
    return img;
}
