// The failure side of the C interface: the calling thread's last message,
// argument checks that throw ArgumentError, and guarded(), which runs an
// entry point's body and turns every exception into a status code.
#pragma once
#include "error.hpp"
#include "limits.hpp"

#include <vantrel_host.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace vantrel_host_api {

// An argument the caller got wrong; always VANTREL_HOST_INVALID_ARGUMENT.
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const std::string& message) : std::invalid_argument(message) {}
};

void set_last_error(const std::string& message);

// Runs body (returning nothing) and gives VANTREL_HOST_OK, or records the
// failure's message and gives its status: ArgumentError invalid argument,
// MemoryError (a run refused for its memory) out of memory, HostError
// host_error_status (VANTREL_HOST_IO_ERROR where the host call
// reads or writes a file), bad_alloc and length_error out of memory.
template <class Body>
int32_t guarded(int32_t host_error_status, Body&& body) noexcept {
    try {
        body();
        return VANTREL_HOST_OK;
    } catch (const ArgumentError& e) {
        set_last_error(e.what());
        return VANTREL_HOST_INVALID_ARGUMENT;
    } catch (const vantrel_host::MemoryError& e) {
        set_last_error(e.what());
        return VANTREL_HOST_OUT_OF_MEMORY;
    } catch (const vantrel_host::HostError& e) {
        set_last_error(e.what());
        return host_error_status;
    } catch (const std::bad_alloc&) {
        set_last_error("out of memory");
        return VANTREL_HOST_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        set_last_error("out of memory: an array is larger than this machine can hold");
        return VANTREL_HOST_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        set_last_error(std::string("unexpected failure: ") + e.what());
        return VANTREL_HOST_INVALID_ARGUMENT;
    } catch (...) {
        set_last_error("unexpected failure");
        return VANTREL_HOST_INVALID_ARGUMENT;
    }
}

// Largest count of points, offsets or array elements an argument may give.
constexpr int64_t max_count = vantrel_host::limits::max_count;

// ptr must not be NULL when it holds elements (an empty array may be NULL).
void require(const void* ptr, const char* name, int64_t elements = 1);
// 0 <= count <= max_count.
void require_count(int64_t count, const char* name);
// rows, cols > 0 and rows*cols*stride doubles within the libraries' limit
// (below 2^31); gives rows*cols.
int64_t require_image_size(int32_t rows, int32_t cols, int64_t stride = 1);
// capacity >= needed elements of the named unit ("doubles", "int32", ...).
void require_capacity(int64_t capacity, int64_t needed, const char* name, const char* unit);

// The thread count an entry was given, checked against the limits (0: all
// cores, up to limits::max_threads), as the count to run with.
int resolve_threads(int32_t threads, const char* name = "threads");

// A range fault from limits.hpp ("" when none) as an ArgumentError naming `name`.
void require_in_range(const std::string& fault, const char* name);

} // namespace vantrel_host_api
