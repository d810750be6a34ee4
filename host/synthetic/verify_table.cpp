// Rows of the verify table: a case's scores held against its target.
#include "synthetic/verify_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel_host {
namespace {

// At most the limit; a missing figure (NaN) meets only an infinite limit.
bool within(double value, double limit) {
    return std::isinf(limit) || (!std::isnan(value) && value <= limit);
}

// The larger of two figures, a missing one (NaN) left out.
double larger(double a, double b) {
    return std::isnan(a) ? b : (std::isnan(b) ? a : std::max(a, b));
}

// Formats one figure with a printf pattern, or gives a dash when the figure is missing; snprintf
// never writes past the 64-byte buffer, so a longer result is cut short.
std::string text(const char* fmt, double v) {
    if (std::isnan(v)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string valid_text(const TableRow& r) {
    // The counts follow only a present share, as in 97.5 % (39/40); a missing share prints as a
    // lone dash, and frame 1's share is added whenever it is present.
    std::string s = text("%.1f %%", r.valid_percent);
    if (!std::isnan(r.valid_percent))
        s += " (" + std::to_string(r.counted_valid) + "/" + std::to_string(r.counted) + ")";
    if (!std::isnan(r.first_valid_percent)) s += text(", frame 1 %.1f %%", r.first_valid_percent);
    return s;
}

std::string time_text(const TableRow& r) {
    std::string s = text("%.2f s", r.seconds);
    // The ratio is added only when table_row computed one, which happens only for a target with a
    // time limit: 1.20 s (1.50 x).
    if (!std::isnan(r.time_ratio)) s += text(" (%.2f x)", r.time_ratio);
    return s;
}

std::string padded(std::string s, size_t width) {
    // Pads on the right only; a longer cell is kept whole and widens its line.
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string csv_field(const std::string& s) {
    // Quotes a field only when it holds a comma or a double quote, doubling each inner quote: a,"b
    // becomes "a,""b".
    if (s.find_first_of(",\"") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

std::string csv_number(double v) {
    // An empty field stands for a missing figure; %.9g keeps nine significant digits, so
    // 0.123456789012 becomes 0.123456789.
    if (std::isnan(v)) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Widths of the seven printed cells, in the order of table_header's names and table_line's cells;
// each cell also gets one space on each side.
constexpr size_t widths[] = {20, 38, 11, 10, 12, 16, 6};

} // namespace

TableRow table_row(const MotionCase& c, const CaseScore& score, double baseline_seconds) {
    const CaseTarget& t = c.target;
    TableRow r;
    r.key = c.key;
    r.name = c.name;
    // Every target begins with zero wrong-valid points, because pass below demands wrong_valid ==
    // 0; the case's own text follows it.
    r.target = "0 wrong";
    if (!t.text.empty()) r.target += ", " + t.text;
    r.seconds = score.seconds;
    // wrong_valid keeps the largest count over every scored frame, not just the shown ones.
    for (const FrameScore& f : score.frames) r.wrong_valid = std::max(r.wrong_valid, f.wrong_valid);

    // The frames the row stands for.
    std::vector<const FrameScore*> shown;
    // blank ends as the index of the first blank frame, or frames.size() when no frame is blank.
    size_t blank = 0;
    while (blank < c.frames.size() && !c.frames[blank].blank) ++blank;
    // With a recovery target and a blank frame, every frame after the blank one is shown, and
    // frame 0's share is kept as the level to recover to; with frames 0..5 and frame 2 blank,
    // frames 3, 4 and 5 are shown. Otherwise only the last frame is shown.
    if (t.recover_within >= 0 && blank < c.frames.size()) {
        r.first_valid_percent = score.frames.at(0).valid_percent();
        for (size_t k = blank + 1; k < score.frames.size(); ++k) shown.push_back(&score.frames[k]);
    } else if (!score.frames.empty()) {
        shown.push_back(&score.frames.back());
    }

    // A row with no shown frame fails, which covers a blank frame that is also the last one.
    bool pass = r.wrong_valid == 0 && !shown.empty();
    for (const FrameScore* f : shown) {
        // The worst frame: lowest valid share (none counts as lowest), largest errors.
        const double v = f->valid_percent();
        // The first shown frame seeds the row; after that, a NaN share or a lower one replaces it,
        // so the counts always belong to the frame whose share is shown.
        if (f == shown.front() || std::isnan(v) || v < r.valid_percent) {
            r.valid_percent = v;
            r.counted = f->counted;
            r.counted_valid = f->counted_valid;
        }
        r.rms_error = larger(r.rms_error, f->rms_error);
        r.strain_error = larger(r.strain_error, f->strain_error);
        // With a recovery target, the needed share is frame 1's share less the allowed drop (98.0
        // - 2.0 = 96.0); otherwise it is the fixed min_valid. A NaN share fails v >= need.
        const double need = t.recover_within >= 0 ? r.first_valid_percent - t.recover_within : t.min_valid;
        pass = pass && v >= need && within(f->rms_error, t.max_rms) && within(f->strain_error, t.max_strain);
    }
    if (t.max_time_ratio > 0) {
        // Without a positive baseline, the ratio stays missing and the row fails the test below;
        // 3.0 s against 2.0 s gives 1.5, which passes a limit of 2.
        r.time_ratio = baseline_seconds > 0 ? score.seconds / baseline_seconds : TableRow::none;
        pass = pass && !std::isnan(r.time_ratio) && r.time_ratio <= t.max_time_ratio;
    }
    r.pass = pass;
    return r;
}

std::string table_header() {
    const char* names[] = {"Case", "Valid", "Wrong-valid", "RMS error", "Strain error", "Time", "Result"};
    // Each cell is a space, the padded text and " |", so the rule gets width + 2 dashes per
    // column; the Target column is left unpadded, and its rule is three dashes.
    std::string line = "|", rule = "|";
    for (size_t i = 0; i < 7; ++i) {
        line += ' ';
        line += padded(names[i], widths[i]);
        line += " |";
        rule += std::string(widths[i] + 2, '-') + "|";
    }
    return line + " Target\n" + rule + "---\n";
}

std::string table_line(const TableRow& r) {
    const std::string cells[] = {r.name,
                                 valid_text(r),
                                 std::to_string(r.wrong_valid),
                                 text("%.4f px", r.rms_error),
                                 text("%.5f", r.strain_error),
                                 time_text(r),
                                 r.pass ? "PASS" : "FAIL"};
    std::string line = "|";
    for (size_t i = 0; i < 7; ++i) {
        line += ' ';
        line += padded(cells[i], widths[i]);
        line += " |";
    }
    return line + ' ' + r.target + '\n';
}

std::string table_csv(const std::vector<TableRow>& rows) {
    std::string out =
        "case,name,counted,counted_valid,valid_percent,frame1_valid_percent,wrong_valid,rms_error_px,"
        "strain_error,seconds,time_ratio,result,target\n";
    // Missing numbers become empty fields; the key is written as it stands, while name and target
    // go through csv_field.
    for (const TableRow& r : rows)
        out += r.key + "," + csv_field(r.name) + "," + std::to_string(r.counted) + "," +
               std::to_string(r.counted_valid) + "," + csv_number(r.valid_percent) + "," +
               csv_number(r.first_valid_percent) + "," + std::to_string(r.wrong_valid) + "," +
               csv_number(r.rms_error) + "," + csv_number(r.strain_error) + "," + csv_number(r.seconds) + "," +
               csv_number(r.time_ratio) + "," + (r.pass ? "PASS" : "FAIL") + "," + csv_field(r.target) + "\n";
    return out;
}

} // namespace vantrel_host
