// The memory a run may take, and the refusal of a run that needs more.
#pragma once
#include "tracking/run_memory.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel_host {

// The environment variable that caps what one run may take: bytes, or a
// number with K, M, G or T (powers of 1024), such as 512M or 1.5G.
constexpr const char* memory_budget_variable = "VANTREL_MEMORY_BUDGET";

// Bytes, or a number with K, M, G or T (powers of 1024, optionally
// followed by B or iB), such as 512M or 1.5G; nothing when malformed.
std::optional<int64_t> parse_size(const std::string& text);

struct MemoryLimit {
    int64_t bytes = 0;
    std::string source;  // "the 2 GB that VANTREL_MEMORY_BUDGET allows", ...
};

// The smaller of the budget (when set) and the machine's available memory
// (MemAvailable in /proc/meminfo, when readable); nothing when neither is
// known. A malformed budget is a HostError naming the variable.
std::optional<MemoryLimit> memory_limit();

// The memory aim a run works to: settings.memory, or the limit when that
// is smaller (a run shapes itself to what it may take); 0 (the whole
// table) stays 0. A malformed budget is a HostError naming the variable.
int64_t memory_aim(const TrackSettings& settings);

// "1.5 GB", "640 MB", "12 KB": for messages (powers of 1024).
std::string format_bytes(int64_t bytes);

// Throws MemoryError when estimate_run_bytes(run) exceeds the limit, with
// the run's memory aim held to memory_aim: the message starts with `who`,
// says how much the run needs and what to change (a --memory that fits, a
// mode without a table, smaller images, fewer points).
void require_run_memory(const RunShape& run_as_given, const std::string& who);

// The same for one deformed input (vantrel_host_deformed_input).
void require_deformed_input_memory(int32_t rows, int32_t cols, InterpMode mode, const std::string& who);

} // namespace vantrel_host
