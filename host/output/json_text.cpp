// Quoted strings and round-trip numbers for the JSON summary.
#include "output/json_text.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantrel_host {

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string json_number(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // 0.1 stops at 15 digits as "0.1"; values needing more go on to 16 or 17, and 17 digits always
    // read back a double, so buf holds the last try.
    for (int digits = 15; digits <= 17; ++digits) {  // shortest form that reads back exactly
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

} // namespace vantrel_host
