// Map field names, default ranges and the parsing of --maps and --range.
#include "output/map_options.hpp"

#include "error.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantrel_host {
namespace {

struct FieldName {
    MapField field;
    const char* name;
};

// The order here is the order of all_map_fields, of --maps all and of the names listed in error
// messages.
constexpr FieldName field_names[] = {
    {MapField::umag, "umag"}, {MapField::u, "u"},         {MapField::v, "v"},
    {MapField::exx, "exx"},   {MapField::eyy, "eyy"},     {MapField::exy, "exy"},
    {MapField::e1, "e1"},     {MapField::e2, "e2"},       {MapField::von_mises, "von_mises"},
    {MapField::corr, "corr"}, {MapField::uncertainty, "uncertainty"},
};

std::string known_fields() {
    std::string list;
    for (const FieldName& f : field_names) list += std::string(list.empty() ? "" : ", ") + f.name;
    return list;
}

// Every comma splits, so "" gives one empty part and "u,,v" or a trailing comma gives an empty
// one, which then fails to parse.
std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        parts.push_back(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) return parts;
        pos = comma + 1;
    }
}

// Only text that is wholly one finite number passes: empty text, trailing characters, an
// out-of-range result (ERANGE, with errno cleared first since strtod sets it only on failure), inf
// and nan are refused.
std::optional<double> number(const std::string& s) {
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
    return d;
}

} // namespace

const char* map_field_name(MapField f) {
    for (const FieldName& n : field_names)
        if (n.field == f) return n.name;
    return "?";
}

std::optional<MapField> parse_map_field(const std::string& name) {
    for (const FieldName& n : field_names)
        if (name == n.name) return n.field;
    return std::nullopt;
}

const std::vector<MapField>& all_map_fields() {
    // Built once, on the first call, in the table's order.
    static const std::vector<MapField> all = [] {
        std::vector<MapField> v;
        for (const FieldName& n : field_names) v.push_back(n.field);
        return v;
    }();
    return all;
}

const std::vector<MapField>& default_map_fields() {
    static const std::vector<MapField> fields = {MapField::umag, MapField::u, MapField::v, MapField::e1,
                                                 MapField::corr};
    return fields;
}

// Every field not named here, u, v and the strains among them, takes sym and so the diverging map.
RangeRule default_range_rule(MapField f) {
    switch (f) {
    case MapField::umag:
    case MapField::von_mises:
    case MapField::uncertainty: return RangeRule::from_zero;
    case MapField::corr: return RangeRule::data;
    default: return RangeRule::symmetric;
    }
}

MapRange MapOptions::range_of(MapField f) const {
    const auto it = ranges.find(f);
    // A field without an entry gets MapRange{}; a preset rule is replaced by the field's default,
    // so colour_range, which does not take preset, never receives it.
    MapRange r = it == ranges.end() ? MapRange{} : it->second;
    if (r.rule == RangeRule::preset) r.rule = default_range_rule(f);
    return r;
}

std::vector<MapField> parse_map_list(const std::string& text) {
    // Only the whole text none or all is special; "u,all" fails on the name all.
    if (text == "none") return {};
    if (text == "all") return all_map_fields();
    std::vector<MapField> fields;
    for (const std::string& name : split_commas(text)) {
        const auto f = parse_map_field(name);
        if (!f) throw HostError("'" + name + "' is no map (" + known_fields() + ", all or none)");
        // Repeats are dropped, keeping first order: "v,u,v" gives v, u.
        if (std::find(fields.begin(), fields.end(), *f) == fields.end()) fields.push_back(*f);
    }
    return fields;
}

void parse_map_ranges(const std::string& text, std::map<MapField, MapRange>& ranges) {
    const std::vector<std::string> parts = split_commas(text);
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string rule = parts[k];
        // An item without FIELD= applies to every map; later items overwrite earlier ones, so
        // "sym,corr=auto" leaves corr on auto and the rest on sym.
        std::vector<MapField> targets = all_map_fields();
        if (const size_t eq = rule.find('='); eq != std::string::npos) {
            const auto f = parse_map_field(rule.substr(0, eq));
            if (!f) throw HostError("'" + rule.substr(0, eq) + "' is no map (" + known_fields() + ")");
            targets = {*f};
            rule = rule.substr(eq + 1);
        }
        MapRange r;
        if (rule == "auto") {
            // auto is the data rule itself, not preset, so it overrides even the 0-to-max default
            // of umag.
            r.rule = RangeRule::data;
        } else if (rule == "sym") {
            r.rule = RangeRule::symmetric;
        } else {
            // MIN,MAX: the number after the comma is this item's MAX.
            const auto lo = number(rule);
            const auto hi = k + 1 < parts.size() ? number(parts[k + 1]) : std::nullopt;
            if (!lo || !hi)
                throw HostError("'" + rule + "' is not auto, sym or MIN,MAX (e.g. e1=sym,umag=0,2)");
            // The MAX part is consumed: "e1=sym,umag=0,2" splits into three parts, and k skips "2"
            // after setting umag to 0 .. 2.
            ++k;
            // After ++k, parts[k] is the MAX text, so the message shows both numbers as given.
            if (!(*hi > *lo)) throw HostError("'" + rule + "," + parts[k] + "': MAX must exceed MIN");
            r = {RangeRule::fixed, *lo, *hi};
        }
        for (MapField f : targets) ranges[f] = r;
    }
}

std::string range_rule_text(const MapRange& r) {
    switch (r.rule) {
    case RangeRule::preset: return "preset";
    case RangeRule::data: return "auto";
    case RangeRule::symmetric: return "sym";
    case RangeRule::from_zero: return "0 to max";
    case RangeRule::fixed: break;
    }
    char buf[64];
    // %g keeps six significant digits, so a range 0.1234567,2 is shown as 0.123457,2.
    std::snprintf(buf, sizeof buf, "%g,%g", r.lo, r.hi);
    return buf;
}

} // namespace vantrel_host
