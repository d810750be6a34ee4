// The image readers on any bytes: a PNG or TIFF either decodes to a whole
// image of at least one pixel with every value on its depth's scale, or
// fails with the host's one-line error naming the input. Anything else (a
// crash, another exception, a sanitizer report, an allocation far beyond
// what the input could hold) is a finding.
#include "error.hpp"
#include "fuzz_input.hpp"
#include "images/image_io.hpp"

#include <cstdint>
#include <string>

using fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vantrel_host::Image image;
    try {
        image = vantrel_host::read_image_from_memory(data, size, "input");
    } catch (const vantrel_host::HostError &e) {
        const std::string message = e.what();
        require(message.rfind("input: ", 0) == 0);
        require(message.find('\n') == std::string::npos);
        return 0;
    }
    require(image.rows >= 1 && image.cols >= 1);
    require(image.bit_depth == 8 || image.bit_depth == 16);
    require(image.pixels.size() == static_cast<size_t>(image.rows) * image.cols);
    const double top = image.bit_depth == 16 ? 65535.0 : 255.0;
    for (double v : image.pixels) require(v >= 0.0 && v <= top);
    return 0;
}
