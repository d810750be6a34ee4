// The Targets table of `vantrel verify`: one row per motion case, the frame
// it shows against the case's target, PASS or FAIL, as text and as CSV.
#pragma once
#include "synthetic/case_scores.hpp"
#include "synthetic/motion_cases.hpp"

#include <string>
#include <vector>

namespace vantrel_host {

struct TableRow {
    static constexpr double none = FrameScore::none;
    std::string key, name, target;
    // The frame shown: the last one; after a blank frame, the worst of the
    // frames that follow it (first_valid_percent then holds frame 1's).
    int counted = 0, counted_valid = 0;
    double valid_percent = none;
    double first_valid_percent = none;
    int wrong_valid = 0;      // the largest of any frame
    double rms_error = none;  // px
    double strain_error = none;
    double seconds = 0;       // tracking the whole case
    double time_ratio = none; // seconds against the baseline pipeline, when the target has one
    bool pass = false;
};

// The row of a case; baseline_seconds is the yardstick of a time target
// (ignored without one).
TableRow table_row(const MotionCase& c, const CaseScore& score, double baseline_seconds);

// The table as printed: a header line, a rule, then one line per row
// (columns separated by '|', padded to line up).
std::string table_header();
std::string table_line(const TableRow& row);

// The table as CSV, a header line then one line per row.
std::string table_csv(const std::vector<TableRow>& rows);

} // namespace vantrel_host
