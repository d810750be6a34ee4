// Which maps a run draws and the colour range of each: the fields a person
// can ask for (--maps), their names, titles and default ranges, and the
// range rules auto | sym | MIN,MAX (--range), parsed from the tool's text.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel_host {

enum class MapField { umag, u, v, exx, eyy, exy, e1, e2, von_mises, corr, uncertainty };

// The name in file names and options: "umag", "u", ..., "von_mises", "corr", "uncertainty".
const char* map_field_name(MapField f);
std::optional<MapField> parse_map_field(const std::string& name);
const std::vector<MapField>& all_map_fields();
// umag, u, v, e1 and corr: the displacement, its components, the main strain
// and the match quality.
const std::vector<MapField>& default_map_fields();

// How a map's colour range is chosen.
//   preset:    the field's own default (below)
//   data:      the range of the valid values ("auto")
//   symmetric: -m..m, m the largest |value| ("sym")
//   from_zero: 0..the largest value (the default of magnitudes)
//   fixed:     lo..hi as given; values beyond take the end colours and are counted
// Defaults: symmetric for u, v and strains, from_zero for umag, von_mises and
// uncertainty, data for corr.
enum class RangeRule { preset, data, symmetric, from_zero, fixed };

struct MapRange {
    RangeRule rule = RangeRule::preset;
    double lo = 0, hi = 0;  // fixed only
};

RangeRule default_range_rule(MapField f);

struct MapOptions {
    std::vector<MapField> fields = default_map_fields();  // empty: no maps
    std::map<MapField, MapRange> ranges;                  // fields not named take their preset
    MapRange range_of(MapField f) const;
};

// "umag,u,v" (fields in that order, a field named twice drawn once), "all"
// or "none" (no maps). Throws HostError naming the unknown field.
std::vector<MapField> parse_map_list(const std::string& text);

// Range rules: comma-separated items FIELD=RULE, or a RULE alone for every
// field, RULE being auto, sym or MIN,MAX; e.g. "e1=sym,umag=0,2" or
// "-0.01,0.01". Later items override earlier ones. Adds to `ranges`; throws
// HostError saying what is wrong.
void parse_map_ranges(const std::string& text, std::map<MapField, MapRange>& ranges);

// The rule as the tool writes it: "auto", "sym", "0 to max" or "MIN,MAX".
std::string range_rule_text(const MapRange& r);

} // namespace vantrel_host
