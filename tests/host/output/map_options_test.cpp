// --maps and --range as the tool reads them: field lists, range rules per
// field or for all, and the refusals that say what is wrong.
#include "error.hpp"
#include "output/map_options.hpp"

#include <gtest/gtest.h>

using namespace vantrel_host;

TEST(MapOptions, ListsNameTheMapsInOrder) {
    using F = MapField;
    // A default MapOptions lists these five fields in this order.
    EXPECT_EQ(MapOptions{}.fields, (std::vector<F>{F::umag, F::u, F::v, F::e1, F::corr}));
    // A repeated name is dropped and the first place it appears is kept, so "e2,u,e2" gives e2, u.
    EXPECT_EQ(parse_map_list("e2,u,e2"), (std::vector<F>{F::e2, F::u}));
    EXPECT_EQ(parse_map_list("von_mises,uncertainty"), (std::vector<F>{F::von_mises, F::uncertainty}));
    EXPECT_TRUE(parse_map_list("none").empty());
    EXPECT_EQ(parse_map_list("all").size(), 11u);
    // An unknown name, an empty item, an empty list and a name in the wrong case are all refused.
    for (const char* bad : {"ux", "u,,v", "", "U"}) EXPECT_THROW(parse_map_list(bad), HostError) << bad;
}

TEST(MapOptions, RangesPerFieldOrForAll) {
    using F = MapField;
    struct Expect {
        F field;
        RangeRule rule;
        double lo, hi;
    };
    struct Case {
        std::string text;
        std::vector<Expect> expect;
    };
    // A field=rule item sets one field, a bare item sets every field, and a field that is not
    // named keeps its preset; "fixed" takes two numbers, the other rules leave lo and hi at 0.
    const std::vector<Case> cases = {
        {"e1=sym,umag=0,2", {{F::e1, RangeRule::symmetric, 0, 0}, {F::umag, RangeRule::fixed, 0, 2},
                             {F::u, RangeRule::symmetric, 0, 0}}},  // u keeps its preset
        {"-0.01,0.01", {{F::exx, RangeRule::fixed, -0.01, 0.01}, {F::corr, RangeRule::fixed, -0.01, 0.01}}},
        {"auto,corr=0.9,1", {{F::u, RangeRule::data, 0, 0}, {F::corr, RangeRule::fixed, 0.9, 1}}},
        {"u=1e-3,2e-3,u=auto", {{F::u, RangeRule::data, 0, 0}}},  // later items win
        {"", {{F::umag, RangeRule::from_zero, 0, 0}, {F::corr, RangeRule::data, 0, 0},
              {F::uncertainty, RangeRule::from_zero, 0, 0}, {F::e2, RangeRule::symmetric, 0, 0}}},
    };
    for (const Case& c : cases) {
        MapOptions o;
        // Empty text is not parsed, so that case checks the presets of a default MapOptions.
        if (!c.text.empty()) parse_map_ranges(c.text, o.ranges);
        for (const Expect& e : c.expect) {
            const MapRange r = o.range_of(e.field);
            EXPECT_EQ(r.rule, e.rule) << c.text << " " << map_field_name(e.field);
            EXPECT_EQ(r.lo, e.lo) << c.text;
            EXPECT_EQ(r.hi, e.hi) << c.text;
        }
    }
    // Refused: a fixed range with one number, an unknown field, a low end above the high end, a
    // non-number, a trailing empty item, NaN, and two rules in one item.
    for (const char* bad : {"umag=0", "x=sym", "e1=2,1", "e1=abc", "sym,", "1,nan", "e1=sym=auto"}) {
        std::map<MapField, MapRange> ranges;
        EXPECT_THROW(parse_map_ranges(bad, ranges), HostError) << bad;
    }
}
