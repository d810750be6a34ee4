// TIFF reading and writing with libtiff. libtiff's own messages are caught
// and folded into the one-line error instead of going to stderr.
#include "images/image_io.hpp"

#include "error.hpp"
#include "images/atomic_file.hpp"
#include "images/image_decoders.hpp"
#include "images/luma.hpp"
#include "images/tiff_layout.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantrel_host {
namespace {

// libtiff's handlers are set for the whole process. Since this string is thread_local, the text
// lands in the string of whichever thread called libtiff, so threads decoding at once do not see
// each other's messages.
thread_local std::string tiff_last_error;

// The printf-style message is formatted into 256 bytes, and longer text is cut. Each error
// replaces the last one, so the most recent error is the one reported. The module name is ignored.
void on_tiff_error(const char*, const char* fmt, va_list ap) {
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, ap);
    tiff_last_error = text;
}
// Warnings are dropped so nothing reaches stderr.
void on_tiff_warning(const char*, const char*, va_list) {}

// The handle closes the TIFF on every exit, including the throws from fail. For a client open,
// closing calls close_proc, which leaves the ByteSource to its owner.
struct TiffHandle {
    TIFF* tif = nullptr;
    ~TiffHandle() { if (tif) TIFFClose(tif); }
};

// Client procedures: libtiff reads the image through a ByteSource.
tmsize_t read_proc(thandle_t h, void* dst, tmsize_t n) {
    // libtiff passes a signed size; a negative one is refused. At the end of the source, the count
    // comes back short.
    if (n < 0) return -1;
    return static_cast<tmsize_t>(static_cast<ByteSource*>(h)->read(dst, static_cast<size_t>(n)));
}
// The decoder opens read-only, so any write libtiff attempts fails.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }
// The absolute position is built from whence. A position past the end is allowed and later reads
// return 0. The new position is returned, and an unknown whence gives -1.
toff_t seek_proc(thandle_t h, toff_t offset, int whence) {
    auto* in = static_cast<ByteSource*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = in->tell();
    else if (whence == SEEK_END) base = in->size();
    else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
    in->seek(base + offset);
    return in->tell();
}
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return static_cast<ByteSource*>(h)->size(); }

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw HostError(path + ": " + what);
}

} // namespace

// Width and height have no defaults here, so a directory lacking either leaves 0, which
// check_image_size refuses as empty. A missing photometric tag reads as black-is-zero gray.
TiffLayout read_tiff_layout(TIFF* tif, const std::string& name) {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, format = SAMPLEFORMAT_UINT,
             planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
    check_image_size(name, height, width);
    if (bits != 8 && bits != 16) fail(name, "unsupported bit depth " + std::to_string(bits) + " (8 or 16 expected)");
    if (format != SAMPLEFORMAT_UINT) fail(name, "unsupported sample format (unsigned integers expected)");
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    if (!rgb && photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)
        fail(name, "unsupported colour model (gray or RGB expected)");
    // Gray may carry 1 to 4 samples, and RGB 3 or 4. Only the first 1 or 3 are used, so alpha and
    // extra samples are skipped.
    if (spp < (rgb ? 3 : 1) || spp > 4)
        fail(name, "unsupported samples per pixel (" + std::to_string(spp) + "; " + (rgb ? "3" : "1") + " to 4 expected)");
    // Separate planes are accepted only for one sample a pixel, where they match the contiguous
    // layout.
    if (spp > 1 && planar != PLANARCONFIG_CONTIG) fail(name, "unsupported planar layout");
    // Pixels are fetched with TIFFReadScanline, which reads strips.
    if (TIFFIsTiled(tif)) fail(name, "unsupported tiled TIFF (strips expected)");
    TiffLayout layout;
    layout.rows = static_cast<int32_t>(height);
    layout.cols = static_cast<int32_t>(width);
    layout.bits = bits;
    layout.samples_per_pixel = spp;
    layout.rgb = rgb;
    layout.min_is_white = photometric == PHOTOMETRIC_MINISWHITE;
    // For example, 1000 columns with 3 samples at 16 bits need 6000 bytes. A smaller scanline
    // would let tiff_line_values read past the line buffer.
    const size_t need = static_cast<size_t>(width) * spp * (bits / 8);
    if (TIFFScanlineSize64(tif) < need) fail(name, "corrupt TIFF data (short scanline)");
    return layout;
}

// Each pixel starts spp samples on, so samples beyond gray or RGB are stepped over. 16-bit samples
// are copied with memcpy, which avoids an unaligned read. For min-is-white, an 8-bit 0 becomes 255
// and a 16-bit 1000 becomes 64535.
void tiff_line_values(const TiffLayout& layout, const uint8_t* line, double* out) {
    const double top = layout.bits == 16 ? 65535.0 : 255.0;
    const size_t spp = layout.samples_per_pixel;
    for (int32_t c = 0; c < layout.cols; ++c) {
        double s[3] = {0, 0, 0};
        for (size_t k = 0; k < (layout.rgb ? 3u : 1u); ++k) {
            const size_t idx = static_cast<size_t>(c) * spp + k;
            if (layout.bits == 16) {
                uint16_t v = 0;
                std::memcpy(&v, &line[2 * idx], 2);
                s[k] = v;
            } else {
                s[k] = line[idx];
            }
        }
        double v = layout.rgb ? luma(s[0], s[1], s[2]) : s[0];
        if (layout.min_is_white) v = top - v;
        out[c] = v;
    }
}

// The handlers are set again on each call, and the last message is cleared, so an error from an
// earlier file never appears in this one's report.
void install_tiff_handlers() {
    TIFFSetErrorHandler(on_tiff_error);
    TIFFSetWarningHandler(on_tiff_warning);
    tiff_last_error.clear();
}

std::string tiff_error() { return one_line(tiff_last_error); }

void decode_tiff(ByteSource& in, const std::string& name, ImageInfo& info, ImageSamples* samples) {
    install_tiff_handlers();
    TiffHandle h;
    // "m": no memory mapping; the bytes come through the source. Writes fail.
    h.tif = TIFFClientOpen(name.c_str(), "rm", &in, read_proc, write_proc, seek_proc, close_proc, size_proc,
                           nullptr, nullptr);
    if (!h.tif) fail(name, "corrupt TIFF data (" + tiff_error() + ")");
    const TiffLayout layout = read_tiff_layout(h.tif, name);
    info.rows = layout.rows;
    info.cols = layout.cols;
    info.bit_depth = layout.bits;
    info.gray = !layout.rgb;
    if (!samples) return;

    // One scanline buffer, left uninitialised: libtiff fills what it decodes.
    const std::unique_ptr<uint8_t[]> line(new uint8_t[static_cast<size_t>(TIFFScanlineSize64(h.tif))]);
    std::vector<double> values(static_cast<size_t>(layout.cols));
    // Gray is kept compact at its depth. RGB is kept as doubles, since luma is fractional.
    samples->start(info.rows, info.cols, layout.bits, !layout.rgb);
    // The pixels grow with the rows actually decoded: a file whose header
    // announces more than its strips hold costs only what it delivers.
    const size_t width = static_cast<size_t>(layout.cols);
    // For example, with 1000 columns and 500 rows, room grows 1000, 3000, 7000, 15000 and so on up
    // to 500000. The number of reserve calls grows only with the logarithm of the rows.
    const size_t total = width * static_cast<size_t>(layout.rows);
    size_t room = 0;
    for (int32_t r = 0; r < layout.rows; ++r) {
        // Rows are read in order from 0, as a strip reader needs. A negative result ends the
        // decode with libtiff's message.
        if (TIFFReadScanline(h.tif, line.get(), static_cast<uint32_t>(r), 0) < 0)
            fail(name, "corrupt TIFF data (" + tiff_error() + ")");
        const size_t pushed = static_cast<size_t>(r) * width;
        if (pushed + width > room) {
            room = std::min(total, 2 * room + width);
            samples->reserve(room);
        }
        tiff_line_values(layout, line.get(), values.data());
        for (double v : values) samples->push(v);
    }
}

namespace {

// errno was reset before writing, so a nonzero value here is the system's reason. Otherwise
// libtiff's own message is used.
[[noreturn]] void write_failed(const std::string& path) {
    if (errno != 0) throw_write_error(path, errno);
    fail(path, "cannot write: " + tiff_last_error);
}

} // namespace

void write_tiff_gray(const std::string& path, const Image& image, int bit_depth) {
    install_tiff_handlers();
    AtomicFile out(path);
    {
        // This block ends, closing the TIFF, before commit renames the temporary file.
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
        // Strips of about 8 KB, as cameras write them: a reader can then
        // decode a band of rows without the rest.
        TIFFSetField(h.tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(h.tif, 0));
        std::vector<uint8_t> data = quantise_samples(image, bit_depth);
        // For example, 640 columns at 16 bits make 1280 bytes a row in the quantised buffer.
        const size_t rowbytes = static_cast<size_t>(image.cols) * (bit_depth / 8);
        // libtiff writes with write(2) and leaves its errno: the system's reason.
        errno = 0;
        for (int32_t r = 0; r < image.rows; ++r)
            if (TIFFWriteScanline(h.tif, data.data() + r * rowbytes, static_cast<uint32_t>(r), 0) < 0)
                write_failed(path);
        // TIFFFlush returns 1 on success.
        if (TIFFFlush(h.tif) != 1) write_failed(path);
    }
    out.commit();
}

} // namespace vantrel_host
