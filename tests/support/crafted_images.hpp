// Hand-made image files whose headers say what a test needs them to say,
// true or not: a PNG with any IHDR over a given raw scanline stream, and an
// uncompressed little-endian TIFF with one strip at any offset and length.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>

namespace crafted {

inline void put_be32(std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xff);
}

inline void png_chunk(std::string& s, const char* type, const std::string& data) {
    put_be32(s, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    s += body;
    put_be32(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                            static_cast<uInt>(body.size()))));
}

// raw: the filtered scanlines (a filter byte before each row), deflated here;
// extra: chunks placed as they are between the header and the image data.
inline std::string png(uint32_t width, uint32_t height, int depth, int colour, const std::string& raw,
                       const std::string& extra = "") {
    std::string s("\x89PNG\r\n\x1a\n", 8), ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
    png_chunk(s, "IHDR", ihdr);
    s += extra;
    uLongf size = compressBound(raw.size());
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    z.resize(size);
    png_chunk(s, "IDAT", z);
    png_chunk(s, "IEND", "");
    return s;
}

inline void put_le(std::string& s, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * k)) & 0xff);
}

// Gray, one uncompressed strip of strip_bytes at strip_offset; the pixel
// bytes (if any) follow the directory.
inline std::string tiff(uint32_t width, uint32_t height, int bits, uint32_t strip_offset, uint32_t strip_bytes,
                        const std::string& pixels = "") {
    std::string s("II*\0", 4);
    put_le(s, 8, 4);
    const struct { uint16_t tag, type; uint32_t value; } entries[] = {
        {256, 4, width}, {257, 4, height}, {258, 3, static_cast<uint32_t>(bits)}, {259, 3, 1}, {262, 3, 1},
        {273, 4, strip_offset}, {277, 3, 1}, {278, 4, height}, {279, 4, strip_bytes}};
    put_le(s, sizeof entries / sizeof entries[0], 2);
    for (const auto& e : entries) {
        put_le(s, e.tag, 2);
        put_le(s, e.type, 2);
        put_le(s, 1, 4);
        put_le(s, e.value, 4);
    }
    put_le(s, 0, 4);
    return s + pixels;
}

// Offset of the pixel bytes that tiff() appends.
constexpr uint32_t tiff_pixels_offset = 8 + 2 + 9 * 12 + 4;

} // namespace crafted
