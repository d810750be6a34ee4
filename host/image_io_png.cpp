// PNG reading and writing with libpng. Errors longjmp back here and become
// HostError after libpng has let go of its state.
#include "image_io.hpp"

#include "atomic_file.hpp"
#include "error.hpp"
#include "luma.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace vantrel_host {
namespace {

// A plain char array, so skipping it by longjmp leaves no destructor undone; on_png_error writes
// it and the setjmp branch reads it back.
struct PngMessage {
    char text[256] = "corrupt PNG data";
};

// Formats libpng's text into the 256-byte buffer, cutting longer messages, then jumps back to the
// setjmp in read_png or write_png; it never returns.
void on_png_error(png_structp png, png_const_charp msg) {
    auto* m = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(m->text, sizeof m->text, "corrupt PNG data (%s)", msg);
    png_longjmp(png, 1);
}
// Warnings are dropped, so only errors stop a read or write.
void on_png_warning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr open_or_throw(const std::string& path, const char* mode, const char* what) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f) throw HostError(path + ": " + what + ": " + std::strerror(errno));
    return FilePtr(f);
}

// Reads the header (and the pixels when image != nullptr).
bool read_png(FILE* f, ImageInfo& info, Image* image, std::string& err) {
    PngMessage msg;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &msg, on_png_error, on_png_warning);
    if (!png) { err = "out of memory"; return false; }
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) { png_destroy_read_struct(&png, nullptr, nullptr); err = "out of memory"; return false; }
    std::vector<png_bytep> row_ptrs;  // declared before setjmp, sized after
    std::vector<uint8_t> buffer;
    // Nonzero only when on_png_error jumps back here; libpng's structs are freed before the
    // message is handed to the caller.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        err = msg.text;
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, pinfo);
    const png_uint_32 width = png_get_image_width(png, pinfo);
    const png_uint_32 height = png_get_image_height(png, pinfo);
    const int depth = png_get_bit_depth(png, pinfo);
    const int colour = png_get_color_type(png, pinfo);
    // Sizes above INT32_MAX are refused before the int32_t casts into info.
    if (width > 0x7fffffffu || height > 0x7fffffffu) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        err = "image too large";
        return false;
    }
    // Palette images pass at any depth because they are expanded to 8-bit RGB below; gray or RGB
    // at depths other than 8 or 16 are refused.
    if (colour != PNG_COLOR_TYPE_PALETTE && depth != 8 && depth != 16) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        err = "unsupported bit depth " + std::to_string(depth) + " (8 or 16 expected)";
        return false;
    }
    info.rows = static_cast<int32_t>(height);
    info.cols = static_cast<int32_t>(width);
    // A palette image reports 8 here whatever its stored index depth.
    info.bit_depth = depth == 16 ? 16 : 8;
    // Header-only path used by probe_image: nothing is decoded.
    if (!image) { png_destroy_read_struct(&png, &pinfo, nullptr); return true; }

    // After these steps every pixel is either one gray sample or three RGB samples, because any
    // transparency is first made an alpha channel and then stripped.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (png_get_valid(png, pinfo, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_strip_alpha(png);
    if (depth == 16) png_set_swap(png);  // host-order 16-bit samples
    // Needed so that channels and rowbytes describe the transformed rows rather than the stored
    // ones.
    png_read_update_info(png, pinfo);
    const int channels = png_get_channels(png, pinfo);
    const size_t rowbytes = png_get_rowbytes(png, pinfo);
    // The whole image is decoded at once into one buffer of height x rowbytes bytes, with one
    // pointer per row into it.
    buffer.resize(rowbytes * height);
    row_ptrs.resize(height);
    for (png_uint_32 r = 0; r < height; ++r) row_ptrs[r] = buffer.data() + r * rowbytes;
    png_read_image(png, row_ptrs.data());
    png_destroy_read_struct(&png, &pinfo, nullptr);

    image->rows = info.rows;
    image->cols = info.cols;
    image->bit_depth = info.bit_depth;
    image->pixels.resize(static_cast<size_t>(height) * width);
    for (png_uint_32 r = 0; r < height; ++r)
        for (png_uint_32 c = 0; c < width; ++c) {
            double s[3];
            for (int k = 0; k < channels && k < 3; ++k) {
                const size_t idx = static_cast<size_t>(c) * channels + k;
                if (depth == 16) {
                    uint16_t v;
                    // memcpy reads the two-byte sample whatever the alignment of its address.
                    std::memcpy(&v, row_ptrs[r] + 2 * idx, 2);
                    s[k] = v;
                } else {
                    s[k] = row_ptrs[r][idx];
                }
            }
            // Samples keep their stored range (0..255 or 0..65535); RGB becomes one luma value,
            // gray is copied as is.
            image->pixels[static_cast<size_t>(r) * width + c] = channels >= 3 ? luma(s[0], s[1], s[2]) : s[0];
        }
    return true;
}

} // namespace

bool read_png_file(const std::string& path, ImageInfo& info, Image* image) {
    FilePtr f = open_or_throw(path, "rb", "cannot read");
    std::string err;
    if (!read_png(f.get(), info, image, err)) throw HostError(path + ": " + err);
    return true;
}

namespace {

// The PNG is written under AtomicFile's temporary name; the inner scope closes the FILE before
// commit renames it, and any throw leaves the temporary file for AtomicFile's destructor to
// remove.
void write_png(const std::string& path, int32_t width, int32_t height, int depth, int colour,
               int channels, const std::vector<uint8_t>& data) {
    AtomicFile out(path);
    {
        FilePtr f = open_or_throw(out.temp_path(), "wb", "cannot write");
        PngMessage msg;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &msg, on_png_error, on_png_warning);
        png_infop pinfo = png ? png_create_info_struct(png) : nullptr;
        if (!pinfo) {
            png_destroy_write_struct(&png, nullptr);
            throw HostError(path + ": cannot write: out of memory");
        }
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &pinfo);
            throw HostError(path + ": cannot write: " + msg.text);
        }
        png_init_io(png, f.get());
        png_set_IHDR(png, pinfo, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // Level 1 is zlib's fastest setting, trading file size for speed.
        png_set_compression_level(png, 1);
        png_write_info(png, pinfo);
        // Mirrors the swap on reading, so 16-bit samples are expected in host order and stored
        // big-endian.
        if (depth == 16) png_set_swap(png);
        // For example, 100 columns of one 16-bit channel give 100 x 1 x 2 = 200 bytes per row.
        const size_t rowbytes = static_cast<size_t>(width) * channels * (depth / 8);
        for (int32_t r = 0; r < height; ++r)
            png_write_row(png, const_cast<png_bytep>(data.data() + r * rowbytes));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &pinfo);
        // A buffered write that failed shows up here, before the rename could publish a truncated
        // file.
        if (std::fflush(f.get()) != 0) throw HostError(path + ": cannot write: write failed");
    }
    out.commit();
}

} // namespace

void write_png_rgb(const std::string& path, int32_t width, int32_t height,
                   const std::vector<uint8_t>& rgb) {
    write_png(path, width, height, 8, PNG_COLOR_TYPE_RGB, 3, rgb);
}

// PNG takes width then height, hence cols before rows; samples are first reduced to bit_depth by
// quantise_samples.
void write_png_gray(const std::string& path, const Image& image, int bit_depth) {
    write_png(path, image.cols, image.rows, bit_depth, PNG_COLOR_TYPE_GRAY, 1,
              quantise_samples(image, bit_depth));
}

} // namespace vantrel_host
