// Just enough JSON writing for the run summary: quoted strings and numbers.
#pragma once
#include <string>

namespace vantrel_host {

std::string json_string(const std::string& s);
// Shortest round-trip form; non-finite numbers become null.
std::string json_number(double v);

} // namespace vantrel_host
