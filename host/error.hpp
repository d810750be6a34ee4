// The error types of the host layer: a message that names the file or
// option at fault and says what is wrong, fit for a single line on stderr.
#pragma once
#include <stdexcept>
#include <string>

namespace vantrel_host {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// A run refused before it starts because the memory it needs is not there
// (more than the budget or the machine's available memory).
class MemoryError : public HostError {
public:
    explicit MemoryError(const std::string& message) : HostError(message) {}
};

} // namespace vantrel_host
