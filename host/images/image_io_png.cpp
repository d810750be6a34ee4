// PNG reading and writing with libpng. libpng reports an error by a longjmp
// back to the setjmp of the step that failed; the step returns false and
// the caller throws the HostError (the reader's state frees itself).
#include "images/image_io.hpp"

#include "error.hpp"
#include "images/atomic_file.hpp"
#include "images/image_decoders.hpp"
#include "images/luma.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantrel_host {
namespace {

struct PngMessage {
    char text[256] = "corrupt PNG data";
};

void on_png_error(png_structp png, png_const_charp msg) {
    auto* m = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(m->text, sizeof m->text, "corrupt PNG data (%s)", msg);
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Everything a read keeps across libpng's error jumps lives here, outside the
// functions that call setjmp: those change no local variable after it, and
// no C++ object with a destructor is alive where libpng may jump from.
struct PngReader {
    PngMessage msg;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> buffer;
    std::vector<png_bytep> rows;

    PngReader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &msg, on_png_error, on_png_warning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// libpng pulls its bytes through this; a short read is an error (a jump).
void read_from_source(png_structp png, png_bytep dst, png_size_t n) {
    auto* in = static_cast<ByteSource*>(png_get_io_ptr(png));
    if (in->read(dst, n) != n) png_error(png, "file cut short");
}

bool png_read_header(PngReader& r, ByteSource& in) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &in, read_from_source);
    // Chunks that do not shape the pixels (all but IHDR, PLTE, tRNS, IDAT and
    // IEND) are skipped unread: libpng would allocate a text or profile chunk
    // at the length its header announces, so a 100-byte file could ask for
    // 2 GB.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(r.png, r.info);
    return true;
}

// Asks for 8- or 16-bit gray or RGB samples, host byte order, every
// interlace pass combined.
bool png_set_transforms(PngReader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    const int depth = png_get_bit_depth(r.png, r.info);
    if (png_get_color_type(r.png, r.info) == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
    png_set_strip_alpha(r.png);
    if (depth == 16) png_set_swap(r.png);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return true;
}

bool png_read_pixels(PngReader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, r.rows.data());
    return true;
}

} // namespace

void decode_png(ByteSource& in, const std::string& name, ImageInfo& info, ImageSamples* samples) {
    PngReader r;
    if (!r.info) throw HostError(name + ": not enough memory to read the PNG header");
    if (!png_read_header(r, in)) throw HostError(name + ": " + one_line(r.msg.text));
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    const int colour = png_get_color_type(r.png, r.info);
    check_image_size(name, height, width);
    if (colour != PNG_COLOR_TYPE_PALETTE && depth != 8 && depth != 16)
        throw HostError(name + ": unsupported bit depth " + std::to_string(depth) + " (8 or 16 expected)");
    info.rows = static_cast<int32_t>(height);
    info.cols = static_cast<int32_t>(width);
    info.bit_depth = depth == 16 ? 16 : 8;
    info.gray = (colour & PNG_COLOR_MASK_COLOR) == 0;
    info.whole_decode = true;
    if (!samples) return;

    // Deflate expands a byte into at most 1032, so a file too short for the
    // filtered rows its header announces is refused before they are allocated.
    const uint64_t filtered = static_cast<uint64_t>(height) * (png_get_rowbytes(r.png, r.info) + 1);
    if (filtered / 1032 > in.size())
        throw HostError(name + ": corrupt PNG data (" + std::to_string(in.size()) +
                        " bytes cannot hold a " + std::to_string(height) + " x " + std::to_string(width) + " image)");
    if (!png_set_transforms(r)) throw HostError(name + ": " + one_line(r.msg.text));
    const int channels = png_get_channels(r.png, r.info);
    const size_t rowbytes = png_get_rowbytes(r.png, r.info);
    if (rowbytes < static_cast<size_t>(width) * channels * (depth == 16 ? 2 : 1))
        throw HostError(name + ": corrupt PNG data (short rows)");
    r.buffer.resize(rowbytes * height);
    r.rows.resize(height);
    for (png_uint_32 row = 0; row < height; ++row) r.rows[row] = r.buffer.data() + row * rowbytes;
    if (!png_read_pixels(r)) throw HostError(name + ": " + one_line(r.msg.text));

    samples->start(info.rows, info.cols, info.bit_depth, channels < 3);  // palettes are made RGB
    samples->reserve(static_cast<size_t>(height) * width);
    for (png_uint_32 row = 0; row < height; ++row)
        for (png_uint_32 c = 0; c < width; ++c) {
            double s[3] = {0, 0, 0};
            for (int k = 0; k < channels && k < 3; ++k) {
                const size_t idx = static_cast<size_t>(c) * channels + k;
                if (depth == 16) {
                    uint16_t v = 0;
                    std::memcpy(&v, r.rows[row] + 2 * idx, 2);
                    s[k] = v;
                } else {
                    s[k] = r.rows[row][idx];
                }
            }
            samples->push(channels >= 3 ? luma(s[0], s[1], s[2]) : s[0]);
        }
}

namespace {

// What a write keeps across libpng's error jumps: the file, the first
// failing write's errno, the message.
struct PngWriter {
    PngMessage msg;
    FILE* file = nullptr;
    int write_errno = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PngWriter(FILE* f) : file(f) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &msg, on_png_error, on_png_warning);
        if (png) info = png_create_info_struct(png);
    }
    ~PngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
};

// libpng pushes its bytes through this; a short write keeps the system's
// reason and jumps.
void write_to_file(png_structp png, png_bytep src, png_size_t n) {
    auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(src, 1, n, w->file) != n) {
        w->write_errno = errno ? errno : EIO;
        png_error(png, "write error");
    }
}

void flush_file(png_structp png) {
    auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fflush(w->file) != 0) {
        w->write_errno = errno ? errno : EIO;
        png_error(png, "write error");
    }
}

bool png_write_all(PngWriter& w, int32_t width, int32_t height, int depth, int colour, size_t rowbytes,
                   const uint8_t* data) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_set_write_fn(w.png, &w, write_to_file, flush_file);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colour,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w.png, 1);
    png_write_info(w.png, w.info);
    if (depth == 16) png_set_swap(w.png);
    for (int32_t r = 0; r < height; ++r) png_write_row(w.png, const_cast<png_bytep>(data + r * rowbytes));
    png_write_end(w.png, nullptr);
    flush_file(w.png);
    return true;
}

void write_png(const std::string& path, int32_t width, int32_t height, int depth, int colour,
               int channels, const std::vector<uint8_t>& data) {
    AtomicFile out(path);
    {
        FILE* f = std::fopen(out.temp_path().c_str(), "wb");
        if (!f) throw_write_error(path, errno);
        const FilePtr owned(f);
        PngWriter w(f);
        if (!w.info) throw HostError(path + ": cannot write: out of memory");
        const size_t rowbytes = static_cast<size_t>(width) * channels * (depth / 8);
        if (!png_write_all(w, width, height, depth, colour, rowbytes, data.data())) {
            if (w.write_errno != 0) throw_write_error(path, w.write_errno);
            throw HostError(path + ": cannot write: " + std::string(w.msg.text));
        }
    }
    out.commit();
}

} // namespace

void write_png_rgb(const std::string& path, int32_t width, int32_t height,
                   const std::vector<uint8_t>& rgb) {
    write_png(path, width, height, 8, PNG_COLOR_TYPE_RGB, 3, rgb);
}

void write_png_gray(const std::string& path, const Image& image, int bit_depth) {
    write_png(path, image.cols, image.rows, bit_depth, PNG_COLOR_TYPE_GRAY, 1,
              quantise_samples(image, bit_depth));
}

} // namespace vantrel_host
