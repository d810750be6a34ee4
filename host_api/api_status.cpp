// Status codes and the per-thread last error of the host C interface.
#include "api_status.hpp"

#include <omp.h>

namespace vantrel_host_api {
namespace {
// thread_local gives each calling thread its own message, so concurrent calls cannot overwrite
// each other's errors.
thread_local std::string last_error;
} // namespace

void set_last_error(const std::string& message) { last_error = message; }

// A NULL pointer passes when elements is 0 or less, so empty arrays need no storage.
void require(const void* ptr, const char* name, int64_t elements) {
    if (ptr == nullptr && elements > 0) throw ArgumentError(std::string(name) + ": NULL pointer");
}

void require_count(int64_t count, const char* name) {
    if (count < 0 || count > max_count)
        throw ArgumentError(std::string(name) + ": " + std::to_string(count) + " is not a count from 0 to " +
                            std::to_string(max_count));
}

int64_t require_image_size(int32_t rows, int32_t cols, int64_t stride) {
    if (rows <= 0) throw ArgumentError("rows: " + std::to_string(rows) + " is not positive");
    if (cols <= 0) throw ArgumentError("cols: " + std::to_string(cols) + " is not positive");
    // The product is taken in int64 because an image of 50000 x 50000 is 2.5e9 pixels, which
    // overflows int32.
    const int64_t pixels = static_cast<int64_t>(rows) * cols;
    // stride is the number of doubles per pixel, e.g. 1000 x 1000 at stride 3 needs 3,000,000
    // doubles.
    if (pixels * stride > max_count)
        throw ArgumentError("rows, cols: " + std::to_string(rows) + " x " + std::to_string(cols) + " pixels of " +
                            std::to_string(stride) + " doubles exceed the libraries' limit of 2^31 - 1 doubles");
    return pixels;
}

void require_capacity(int64_t capacity, int64_t needed, const char* name, const char* unit) {
    if (capacity < needed)
        throw ArgumentError(std::string(name) + ": " + std::to_string(capacity) + " " + unit + ", the result needs " +
                            std::to_string(needed));
}

void require_in_range(const std::string& fault, const char* name) {
    if (!fault.empty()) throw ArgumentError(std::string(name) + ": " + fault);
}

int resolve_threads(int32_t threads, const char* name) {
    require_in_range(vantrel_host::limits::threads_fault(threads), name);
    // 0 means all processors, as reported by OpenMP; any other value that passes the check is used
    // as given.
    return threads == 0 ? omp_get_num_procs() : threads;
}

} // namespace vantrel_host_api

// The pointer is to this thread's own string, and it stays valid until the thread's next failing
// call changes the message.
extern "C" const char* vantrel_host_last_error(void) { return vantrel_host_api::last_error.c_str(); }
