// The ranges every front end (the tool, libvantrel_host.so, the Python package) checks counts against.
#pragma once
#include <cstdint>
#include <string>

namespace vantrel_host::limits {

// Worker threads: 0 means all cores. More than this gains nothing and lets
// the OpenMP runtime fail (100000 crashes it, 2^31 - 1 asks it for 481 GB).
constexpr int32_t max_threads = 1024;
constexpr int32_t min_subset_size = 3;  // odd sizes only
constexpr int32_t max_subset_size = 1001;
constexpr int32_t max_step = 100000;
constexpr int32_t max_search_radius = 200;
constexpr int32_t max_iterations = 10000;
constexpr double max_prefilter_sigma = 10.0;
// Points, offsets and array elements of one call: the engine counts in int32.
constexpr int64_t max_count = INT32_MAX;
// Pixels of an image: counted in int32. The engine reads an image of any
// such size through 64-bit indices; the deformed input's table is made and
// kept in blocks of rows (banded_input.hpp), and a whole table of more than
// 2^31 doubles is never handed to the library's table functions.
constexpr int64_t max_image_pixels = INT32_MAX;

// What is wrong with a value, for a message that starts with the argument's
// name; "" when the value is in range.
inline std::string threads_fault(int64_t threads) {
    if (threads >= 0 && threads <= max_threads) return "";
    return std::to_string(threads) + " is not between 0 (all cores) and " + std::to_string(max_threads);
}

inline std::string subset_size_fault(int64_t size) {
    if (size >= min_subset_size && size <= max_subset_size && size % 2 == 1) return "";
    return std::to_string(size) + " is not an odd size from " + std::to_string(min_subset_size) + " to " +
           std::to_string(max_subset_size);
}

inline std::string step_fault(int64_t step) {
    if (step >= 1 && step <= max_step) return "";
    return std::to_string(step) + " is not between 1 and " + std::to_string(max_step);
}

inline std::string search_radius_fault(int64_t radius) {
    if (radius >= 0 && radius <= max_search_radius) return "";
    return std::to_string(radius) + " is not between 0 and " + std::to_string(max_search_radius);
}

inline std::string iterations_fault(int64_t iterations) {
    if (iterations >= 1 && iterations <= max_iterations) return "";
    return std::to_string(iterations) + " is not between 1 and " + std::to_string(max_iterations);
}

inline std::string prefilter_fault(double sigma) {
    if (sigma >= 0.0 && sigma <= max_prefilter_sigma) return "";
    return "value is not a sigma from 0 (off) to " + std::to_string(static_cast<int>(max_prefilter_sigma)) +
           " pixels";
}

} // namespace vantrel_host::limits
