// TIFF reading and writing with libtiff. libtiff's own messages are caught
// and folded into the one-line error instead of going to stderr.
#include "image_io.hpp"

#include "atomic_file.hpp"
#include "error.hpp"
#include "luma.hpp"

#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace vantrel_host {
namespace {

// Holds the last libtiff error text for this thread; the handlers are process-wide, so
// thread_local keeps reads on different threads from mixing their messages.
thread_local std::string tiff_last_error;

// Formats into a 256-byte buffer, cutting longer messages, and keeps only the latest one.
void on_tiff_error(const char*, const char* fmt, va_list ap) {
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, ap);
    tiff_last_error = text;
}
void on_tiff_warning(const char*, const char*, va_list) {}

// Closes the TIFF when fail throws out of a reader or writer.
struct TiffHandle {
    TIFF* tif = nullptr;
    ~TiffHandle() { if (tif) TIFFClose(tif); }
};

// Set again on every call; they replace libtiff's handlers for the whole process.
void install_handlers() {
    TIFFSetErrorHandler(on_tiff_error);
    TIFFSetWarningHandler(on_tiff_warning);
}

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw HostError(path + ": " + what);
}

} // namespace

bool read_tiff_file(const std::string& path, ImageInfo& info, Image* image) {
    install_handlers();
    // Opened once with fopen only so that a missing or unreadable file reports the system's reason
    // rather than libtiff's text.
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) fail(path, std::string("cannot read: ") + std::strerror(errno));
    std::fclose(probe);
    // Cleared so any message reported below comes from this file's open or reads.
    tiff_last_error.clear();
    TiffHandle h;
    h.tif = TIFFOpen(path.c_str(), "r");
    if (!h.tif) fail(path, "corrupt TIFF data (" + tiff_last_error + ")");
    uint32_t width = 0, height = 0;
    // Starting values for tags the file may leave out; GetFieldDefaulted fills the rest from
    // libtiff's defaults.
    uint16_t bits = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, format = SAMPLEFORMAT_UINT,
             planar = PLANARCONFIG_CONTIG;
    TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_PLANARCONFIG, &planar);
    // A file without a photometric tag is read as min-is-black gray.
    if (!TIFFGetField(h.tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
    if (bits != 8 && bits != 16) fail(path, "unsupported bit depth " + std::to_string(bits) + " (8 or 16 expected)");
    if (format != SAMPLEFORMAT_UINT) fail(path, "unsupported sample format (unsigned integers expected)");
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    if (!rgb && photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)
        fail(path, "unsupported colour model (gray or RGB expected)");
    // RGB needs at least three samples per pixel; any extra ones, such as alpha, are skipped by
    // the stride spp below.
    if (rgb ? spp < 3 : spp < 1) fail(path, "unsupported samples per pixel");
    // Separate planes matter only when a pixel has more than one sample.
    if (spp > 1 && planar != PLANARCONFIG_CONTIG) fail(path, "unsupported planar layout");
    // TIFFReadScanline works only on strips, so tiled files are refused.
    if (TIFFIsTiled(h.tif)) fail(path, "unsupported tiled TIFF (strips expected)");
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        fail(path, "unsupported image size");
    info.rows = static_cast<int32_t>(height);
    info.cols = static_cast<int32_t>(width);
    info.bit_depth = bits;
    if (!image) return true;

    image->rows = info.rows;
    image->cols = info.cols;
    image->bit_depth = bits;
    image->pixels.assign(static_cast<size_t>(width) * height, 0.0);
    const double top = bits == 16 ? 65535.0 : 255.0;
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(h.tif)));
    const size_t need = static_cast<size_t>(width) * spp * (bits / 8);
    // Guarantees that reading spp samples for every column stays inside line.
    if (line.size() < need) fail(path, "corrupt TIFF data (short scanline)");
    for (uint32_t r = 0; r < height; ++r) {
        // Rows are read in order from 0, sample plane 0, as the scanline interface needs for strip
        // files.
        if (TIFFReadScanline(h.tif, line.data(), r, 0) < 0)
            fail(path, "corrupt TIFF data (" + tiff_last_error + ")");
        for (uint32_t c = 0; c < width; ++c) {
            double s[3] = {0, 0, 0};
            for (int k = 0; k < (rgb ? 3 : 1); ++k) {
                const size_t idx = static_cast<size_t>(c) * spp + k;
                if (bits == 16) {
                    uint16_t v;
                    std::memcpy(&v, &line[2 * idx], 2);
                    s[k] = v;
                } else {
                    s[k] = line[idx];
                }
            }
            double v = rgb ? luma(s[0], s[1], s[2]) : s[0];
            // Min-is-white is flipped to min-is-black, for example an 8-bit 0 becomes 255 and 200
            // becomes 55.
            if (photometric == PHOTOMETRIC_MINISWHITE) v = top - v;
            image->pixels[static_cast<size_t>(r) * width + c] = v;
        }
    }
    return true;
}

void write_tiff_gray(const std::string& path, const Image& image, int bit_depth) {
    install_handlers();
    AtomicFile out(path);
    {
        TiffHandle h;
        h.tif = TIFFOpen(out.temp_path().c_str(), "w");
        if (!h.tif) fail(path, "cannot write: " + tiff_last_error);
        TIFFSetField(h.tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.cols));
        TIFFSetField(h.tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.rows));
        TIFFSetField(h.tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bit_depth));
        TIFFSetField(h.tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
        TIFFSetField(h.tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(h.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(h.tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // One strip holds every row: the file is a single uncompressed gray strip.
        TIFFSetField(h.tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(image.rows));
        std::vector<uint8_t> data = quantise_samples(image, bit_depth);
        const size_t rowbytes = static_cast<size_t>(image.cols) * (bit_depth / 8);
        for (int32_t r = 0; r < image.rows; ++r)
            if (TIFFWriteScanline(h.tif, data.data() + r * rowbytes, static_cast<uint32_t>(r), 0) < 0)
                fail(path, "cannot write: " + tiff_last_error);
        // Closed here so the file is complete before commit renames it; nulling the handle stops
        // the destructor from closing it a second time.
        TIFFClose(h.tif);
        h.tif = nullptr;
    }
    out.commit();
}

} // namespace vantrel_host
