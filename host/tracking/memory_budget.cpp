// The memory limit of a run (budget and available memory) and the refusal of a run above it.
#include "tracking/memory_budget.hpp"

#include "error.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantrel_host {
// strtod reads the number, and the rest must be empty or a unit. Its first character is K, M, G or
// T in either case, followed by nothing, "B" or "iB". Example: "1.5G" gives 1.5 * 1024^3 =
// 1610612736. "512 M", "100B" and "512mb" are refused: the space, the B and the lowercase b are
// not accepted there. NaN, infinity and negative values are refused too.
std::optional<int64_t> parse_size(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value) || value < 0) return std::nullopt;
    std::string unit(end);
    double scale = 1;
    if (!unit.empty()) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0])));
        const std::string units = "KMGT";
        const size_t k = units.find(u);
        if (k == std::string::npos || !(unit.size() == 1 || unit.substr(1) == "B" || unit.substr(1) == "iB"))
            return std::nullopt;
        scale = std::pow(1024.0, static_cast<double>(k + 1));
    }
    const double bytes = value * scale;
    // Values at or above 9.2e18, just under the int64 maximum, are refused so the cast below stays
    // in range.
    if (bytes >= 9.2e18) return std::nullopt;
    return static_cast<int64_t>(bytes);
}

namespace {

// MemAvailable is given in KiB, hence the multiplication by 1024. Lines that do not parse as a key
// and a number are skipped. If the file cannot be read or has no such line, the result is nothing.
std::optional<int64_t> available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string key;
        int64_t kib = 0;
        if (fields >> key >> kib && key == "MemAvailable:") return kib * 1024;
    }
    return std::nullopt;
}

void refuse_above_limit(int64_t needed, const std::string& who, const std::string& what,
                        const std::string& advice) {
    const std::optional<MemoryLimit> limit = memory_limit();
    // With no known limit, nothing is refused.
    if (!limit || needed <= limit->bytes) return;
    throw MemoryError(who + ": " + what + " needs " + format_bytes(needed) + ", more than " + limit->source +
                      ": " + advice);
}

} // namespace

// The available memory is read on every call. A budget replaces it only when it is smaller, so the
// source in a message names whichever is tighter. An empty or unset variable is ignored, and a
// malformed one throws even when available memory is known.
std::optional<MemoryLimit> memory_limit() {
    std::optional<MemoryLimit> limit;
    if (const std::optional<int64_t> available = available_memory())
        limit = MemoryLimit{*available, "the " + format_bytes(*available) + " this machine has available"};
    if (const char* text = std::getenv(memory_budget_variable); text != nullptr && *text != '\0') {
        const std::optional<int64_t> budget = parse_size(text);
        if (!budget)
            throw HostError(std::string(memory_budget_variable) + ": '" + text +
                            "' is not a size such as 4G, 512M or 1000000");
        if (!limit || *budget < limit->bytes)
            limit = MemoryLimit{*budget, "the " + format_bytes(*budget) + " that " + memory_budget_variable +
                                             " allows"};
    }
    return limit;
}

// The value is divided by 1024 until it falls below 1024 or reaches TB. Values under 10 units get
// one decimal. Example: 1610612736 gives "1.5 GB", and 671088640 gives "640 MB".
std::string format_bytes(int64_t bytes) {
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes);
    int u = 0;
    while (v >= 1024.0 && u < 4) {
        v /= 1024.0;
        ++u;
    }
    char text[32];
    if (u == 0)
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    else
        std::snprintf(text, sizeof text, v < 10 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return text;
}

int64_t memory_aim(const TrackSettings& settings) {
    if (settings.memory <= 0) return 0;
    const std::optional<MemoryLimit> limit = memory_limit();
    // The limit is raised to at least 1, because an aim of 0 would mean the whole table.
    return limit ? std::min(settings.memory, std::max<int64_t>(1, limit->bytes)) : settings.memory;
}

void require_run_memory(const RunShape& run_as_given, const std::string& who) {
    RunShape run = run_as_given;
    // The aim is clamped first, so the estimate is for the run as it would shape itself under the
    // limit.
    run.settings.memory = memory_aim(run_as_given.settings);
    const int64_t needed = estimate_run_bytes(run);
    const std::optional<MemoryLimit> limit = memory_limit();
    if (!limit || needed <= limit->bytes) return;
    const TrackSettings& s = run.settings;
    const int64_t pixels = static_cast<int64_t>(run.rows) * run.cols;
    const int64_t whole = pixels * deformed_input_bytes_per_pixel(s.mode);
    const int64_t table = table_bytes_kept(run);
    std::string what = "the run of " + std::to_string(run.points) + " points on " + std::to_string(run.rows) +
                       " x " + std::to_string(run.cols) + " images in " + interp_mode_name(s.mode) + " mode (";
    // When the table kept in blocks is smaller than a whole-image deformed input, the per-pixel
    // figure leaves out the deformed input's share and the table is named separately.
    if (table < whole)
        what += std::to_string(run_bytes_per_pixel(run) - deformed_input_bytes_per_pixel(s.mode)) +
                " bytes per pixel and " + format_bytes(table) + " of table in blocks)";
    else
        what += std::to_string(run_bytes_per_pixel(run)) + " bytes per pixel)";
    // What fits instead: the smallest table blocks, a mode without a table.
    std::string advice;
    // Two variants are tried in order: the smallest memory aim (1), which keeps table blocks as
    // small as possible, then bilinear-pixel mode. Only the first that fits is suggested.
    RunShape smallest = run, cheaper = run;
    smallest.settings.memory = 1;
    cheaper.settings.mode = InterpMode::bilinear_pixel;
    if (estimate_run_bytes(smallest) <= limit->bytes) {
        // The limit as an option value: "3.0 GB" as 3.0G (the table then takes what the rest leaves).
        std::string value = format_bytes(limit->bytes);
        value.erase(value.find(' '), 1);
        if (value.back() == 'B') value.pop_back();
        advice = "--memory " + value + " fits; ";
    }
    else if (estimate_run_bytes(cheaper) <= limit->bytes)
        advice = "--mode bilinear-pixel needs " + format_bytes(estimate_run_bytes(cheaper)) + "; ";
    RunShape fewer = run;
    // With no points, the estimate is what the images alone need. If that is within half the
    // limit, fewer points are suggested; otherwise only cropping is.
    fewer.points = 0;
    advice += estimate_run_bytes(fewer) <= limit->bytes / 2 ? "track fewer points (a larger --step) or crop the images"
                                                           : "crop the images to the region of interest";
    throw MemoryError(who + ": " + what + " needs " + format_bytes(needed) + ", more than " + limit->source +
                      ": " + advice);
}

void require_deformed_input_memory(int32_t rows, int32_t cols, InterpMode mode, const std::string& who) {
    refuse_above_limit(estimate_deformed_input_bytes(rows, cols, mode), who,
                       std::string("the ") + interp_mode_name(mode) + " input of a " + std::to_string(rows) +
                           " x " + std::to_string(cols) + " image",
                       "use a smaller image or a mode with fewer numbers per pixel (bilinear-pixel: 8 bytes)");
}

} // namespace vantrel_host
