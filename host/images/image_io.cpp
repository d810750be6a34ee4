// Format dispatch by the first bytes, and the checks shared by the decoders.
#include "images/image_io.hpp"

#include "error.hpp"
#include "images/image_decoders.hpp"
#include "limits.hpp"

#include <cstring>
#include <new>
#include <utility>

namespace vantrel_host {

// The header's size is rejected when either side is zero, before anything is allocated for it. For
// example, 0 x 640 fails as an empty image, and 46341 x 46341 = 2147488281 fails as too large.
void check_image_size(const std::string& name, uint64_t rows, uint64_t cols) {
    if (rows < 1 || cols < 1)
        throw HostError(name + ": empty image (" + std::to_string(rows) + " x " + std::to_string(cols) + ")");
    // rows, cols below 2^32 each: their product fits 64 bits.
    const uint64_t most = static_cast<uint64_t>(limits::max_image_pixels);
    // The product is formed only when both sides are at most 2^31 - 1, because || stops at the
    // first true test. So the product stays below 2^62 and the comparison cannot wrap.
    if (rows > most || cols > most || rows * cols > most)
        throw HostError(name + ": image too large (" + std::to_string(rows) + " x " + std::to_string(cols) +
                        "; at most 2^31 - 1 pixels)");
}

// The text is cut to 200 bytes first. Control characters and DEL then become spaces, and trailing
// spaces are dropped, so a message ending in a newline, such as "bad strip\n", comes out as "bad
// strip".
std::string one_line(const std::string& message) {
    std::string s = message.substr(0, 200);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

namespace {

// The first 8 bytes pick the decoder, then the source is rewound so the decoder reads from byte 0.
// A file shorter than 4 bytes matches neither format and is refused.
void load(ByteSource& in, const std::string& name, ImageInfo& info, ImageSamples* samples) {
    unsigned char head[8] = {};
    const size_t got = in.read(head, sizeof head);
    in.seek(0);
    static const unsigned char png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const bool png = got == 8 && std::memcmp(head, png_sig, 8) == 0;
    const bool tiff = got >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                                   (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
    if (!png && !tiff) throw HostError(name + ": unsupported format (PNG or TIFF expected)");
    try {
        if (png)
            decode_png(in, name, info, samples);
        else
            decode_tiff(in, name, info, samples);
    } catch (const std::bad_alloc&) {
        // The decoders fill info from the header before they allocate pixels, so this message
        // gives the announced size. A failure earlier than that reports 0 x 0.
        throw HostError(name + ": not enough memory for a " + std::to_string(info.rows) + " x " +
                        std::to_string(info.cols) + " image");
    }
}

} // namespace

// The image is kept in the compact form chosen by ImageSamples::start. The header info is
// discarded.
ImageSamples read_image_samples(const std::string& path) {
    ByteSource in(path);
    ImageInfo info;
    ImageSamples samples;
    load(in, path, info, &samples);
    return samples;
}

// The samples are a temporary, so to_image moves colour doubles rather than copying them.
Image read_image(const std::string& path) { return read_image_samples(path).to_image(); }

// Decoding ends inside this call, so data need only outlive the call.
Image read_image_from_memory(const uint8_t* data, size_t size, const std::string& name) {
    ByteSource in(data, size);
    ImageInfo info;
    ImageSamples samples;
    load(in, name, info, &samples);
    return std::move(samples).to_image();
}

// With samples null, each decoder returns right after the header, and no pixel buffer is
// allocated.
ImageInfo probe_image(const std::string& path) {
    ByteSource in(path);
    ImageInfo info;
    load(in, path, info, nullptr);
    return info;
}

} // namespace vantrel_host
