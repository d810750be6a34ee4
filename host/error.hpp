// The one error type of the host layer: a message that names the file or
// option at fault and says what is wrong, fit for a single line on stderr.
#pragma once
#include <stdexcept>
#include <string>

namespace vantrel_host {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace vantrel_host
