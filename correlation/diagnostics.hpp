// The five diagnostic lines. Each is one printf call, so lines from several
// threads never interleave.
#pragma once

namespace dic::engine::lines {

inline constexpr const char *kPoint =
    "    point: %d,  coord: % 2.3f, % 2.3f, %2.3f, %2.3f, %2.3f\n";
inline constexpr const char *kStart = "\tpp, ux = % 7d, uy = % 7d, c = %2.4f,\n";
inline constexpr const char *kSearch = "\tcp, ux = % 7d, uy = % 7d, c = %2.4f,\n";
inline constexpr const char *kIteration = "    in, ux = % 3.4f, uy = % 2.4f, c=%2.4f iter: %d\n";
inline constexpr const char *kOutOfMargin = "main %d, %d,  %d,  %2.4f, %2.4f\n";

} // namespace dic::engine::lines
