// Reading grayscale images from PNG and TIFF files, and writing the few image
// files the tool produces. Values keep the file's own scale: a 16-bit image
// reads as 0..65535, an 8-bit one as 0..255. Colour images become luma
// (0.299 R + 0.587 G + 0.114 B) on the same scale.
#pragma once
#include "images/image.hpp"
#include "images/image_samples.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel_host {

// Reads a PNG or TIFF file (8 or 16 bits per sample, gray, gray+alpha, RGB,
// RGBA or palette). Throws HostError naming the file on any failure.
Image read_image(const std::string& path);
// The same kept as the file's samples (a byte a pixel for 8-bit gray): what
// the tool holds of an image while it tracks.
ImageSamples read_image_samples(const std::string& path);

// The same from an encoded file held in memory; messages start with name.
Image read_image_from_memory(const uint8_t* data, size_t size, const std::string& name);

// Size and depth from the header alone; throws like read_image.
ImageInfo probe_image(const std::string& path);

// Gray PNG or TIFF of depth 8 or 16; values are rounded and clamped to the
// depth's range. Written atomically.
void write_png_gray(const std::string& path, const Image& image, int bit_depth);
void write_tiff_gray(const std::string& path, const Image& image, int bit_depth);

// 8-bit RGB PNG, rgb holding height*width*3 bytes row by row. Written atomically.
void write_png_rgb(const std::string& path, int32_t width, int32_t height,
                   const std::vector<uint8_t>& rgb);

} // namespace vantrel_host
