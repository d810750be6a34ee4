// Format dispatch by the file's first bytes.
#include "image_io.hpp"

#include "error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vantrel_host {

// Defined by the PNG and TIFF readers below: each fills info from the header, fills *image as well
// when image is not null, and throws HostError on any failure, so the shown definitions only ever
// return true.
bool read_png_file(const std::string& path, ImageInfo& info, Image* image);
bool read_tiff_file(const std::string& path, ImageInfo& info, Image* image);

namespace {

enum class Format { png, tiff };

// Picks the reader from at most eight leading bytes; a folder is turned away before fopen so it
// gets its own message rather than a later read error.
Format sniff(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw HostError(path + ": cannot read: is a folder");
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw HostError(path + ": cannot read: " + std::strerror(errno));
    unsigned char head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const unsigned char png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // PNG needs all eight bytes of its signature; TIFF needs only four: "II" (little-endian) or
    // "MM" (big-endian) followed by 42 stored in that byte order.
    if (got == 8 && std::memcmp(head, png_sig, 8) == 0) return Format::png;
    if (got >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                     (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)))
        return Format::tiff;
    throw HostError(path + ": unsupported format (PNG or TIFF expected)");
}

void load(const std::string& path, ImageInfo& info, Image* image) {
    if (sniff(path) == Format::png)
        read_png_file(path, info, image);
    else
        read_tiff_file(path, info, image);
    // These checks follow either reader, so they hold for both formats and for probe_image too.
    if (info.rows < 1 || info.cols < 1) throw HostError(path + ": empty image");
    // Worked in long long so large products cannot overflow: 16384 x 8192 pixels gives exactly
    // 2^31 and is rejected.
    if (static_cast<long long>(info.rows) * info.cols * 16 >= (1LL << 31))
        throw HostError(path + ": image too large (" + std::to_string(info.rows) + " x " +
                        std::to_string(info.cols) + "; at most 2^27 pixels)");
}

} // namespace

Image read_image(const std::string& path) {
    ImageInfo info;
    Image image;
    load(path, info, &image);
    return image;
}

ImageInfo probe_image(const std::string& path) {
    ImageInfo info;
    load(path, info, nullptr);
    return info;
}

} // namespace vantrel_host
