// The PNG and TIFF decoders behind read_image, probe_image and
// read_image_from_memory. Each reads the header into info and, when samples
// is not null, the pixels; failures are HostErrors starting with the name.
#pragma once
#include "images/byte_source.hpp"
#include "images/image.hpp"
#include "images/image_samples.hpp"

#include <cstdint>
#include <string>

namespace vantrel_host {

void decode_png(ByteSource& in, const std::string& name, ImageInfo& info, ImageSamples* samples);
void decode_tiff(ByteSource& in, const std::string& name, ImageInfo& info, ImageSamples* samples);

// The size a header announces, checked before anything is allocated for it:
// at least one pixel, and at most limits::max_image_pixels (2^31 - 1).
void check_image_size(const std::string& name, uint64_t rows, uint64_t cols);

// A decoder library's message made fit for one line: control characters
// become spaces, and it is cut to a sensible length.
std::string one_line(const std::string& message);

} // namespace vantrel_host
