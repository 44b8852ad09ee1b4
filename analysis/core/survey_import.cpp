#include "analysis/core/survey_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "analysis/core/panel.h"
#include "common/core/numtext.h"
#include "common/core/record.h"
#include "common/core/rounding.h"

namespace lumbrith::analysis {

std::vector<std::string> split_on_spaces(const std::string& record) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = record.find(' ', start);
        const std::size_t end = blank == std::string::npos ? record.size() : blank;
        if (end > start && record[start] != '[' && record[end - 1] != ']')
            fields.push_back(record.substr(start, end - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return fields;
}

namespace {

constexpr int MAX_LEGS = TABLE_ROWS;  // leg numbers 1..2000
constexpr int MAX_COVARIATE_ROWS = 10;
constexpr int LEG_FIELDS = 32;
constexpr int LEG_FIELDS_WITH_COVARIATES = 43;
constexpr int SIGHTING_FIELDS = 12;
constexpr int STRIP_M = 500;      // the model's strip: 500 m on each side of the track
constexpr int LISTED_LINES = 20;  // lines named in the warning of sightings left out
constexpr double NEAR_KM = 1.5;   // a trailing sighting may re-sight leading sightings this close
constexpr double PI = 3.14159;    // pi as the swimming-direction factors have always used it

// ---------------------------------------------------------------------------
// Records

// One file read record by record by the record rule of common/core/record.h (the
// rest of a line after a comma is the next record); a CR before the line end
// is not part of the record.
class RecordFile {
public:
    // A file held in memory, read as if from disk: open() then reads nothing.
    void set_text(std::string text) {
        text_ = std::move(text);
        skip_byte_order_mark();
        in_memory_ = true;
    }

    bool open(const std::string& path) {
        if (in_memory_) return true;
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) return false;
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        text_.assign(std::istreambuf_iterator<char>(in), {});
        skip_byte_order_mark();
        return !in.bad();
    }

    // The next record: true with `record` set; false at the first empty record
    // or when the file ends.
    bool next(std::string& record) {
        if (!mid_line_) {
            if (pos_ >= text_.size()) return false;
            ++line_;
        }
        const std::size_t eol = text_.find('\n', pos_);
        const std::size_t end = eol == std::string::npos ? text_.size() : eol;
        // A CR before the line end is not part of the line.
        const std::size_t line_end = end > pos_ && text_[end - 1] == '\r' ? end - 1 : end;
        const std::string_view rest(text_.data() + pos_, line_end - pos_);
        const text::RecordSpan span = text::find_record(rest, 0);
        record.assign(rest.substr(span.value_begin, span.value_end - span.value_begin));
        // A comma before or after the record: it is a piece of its line.
        cut_by_comma_ = mid_line_ || !span.last;
        if (!mid_line_) line_has_tab_ = rest.find('\t') != std::string_view::npos;
        if (!span.last) {
            pos_ += span.next;
            mid_line_ = true;
        } else {
            pos_ = end == text_.size() ? end : end + 1;
            mid_line_ = false;
        }
        return !record.empty();
    }

    int line() const { return line_; }

    // After next() stopped at an empty record: the lines after the current one
    // that hold more than blanks, which reading did not take in.
    int lines_left() const {
        int n = 0;
        std::size_t p = pos_;
        if (mid_line_) p = std::min(text_.find('\n', p), text_.size());  // the rest of this line
        while (p < text_.size()) {
            const std::size_t eol = std::min(text_.find('\n', p), text_.size());
            if (text_.find_first_not_of(" \t\r", p) < eol) ++n;
            p = eol + 1;
        }
        return n;
    }

    // True when reading stopped at an empty record rather than at the end.
    bool stopped_early() const { return pos_ < text_.size(); }

    // Why the last record may hold fewer fields than its line was meant to: a
    // comma cut its line (a decimal comma, most likely), or its line separates
    // its fields by tabs. Empty when neither.
    std::string short_record_hint() const {
        if (cut_by_comma_)
            return "; a comma ends a record (the text after it is read as the next record), and the decimal "
                   "separator is a point";
        if (line_has_tab_) return "; fields are separated by blanks, not tabs";
        return {};
    }

private:
    // Editors on some systems start a UTF-8 file with a byte order mark; it is
    // no part of the first record.
    void skip_byte_order_mark() {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) text_.erase(0, 3);
    }

    std::string text_;
    std::size_t pos_ = 0;
    int line_ = 0;
    bool mid_line_ = false;
    bool in_memory_ = false;
    bool cut_by_comma_ = false;  // a comma started or ended the last record
    bool line_has_tab_ = false;  // the line of the last record holds a tab
};

// A file that held nothing usable is refused at the line where its reading
// ended: the empty line that stopped it, or its last line ("PATH:LINE: ").
std::string where_reading_ended(const std::string& path, const RecordFile& file) {
    return path + ":" + std::to_string(std::max(file.line(), 1)) + ": ";
}
std::string how_reading_ended(const RecordFile& file) {
    return file.stopped_early() ? " before this empty line" : " up to the end of the file";
}

// ---------------------------------------------------------------------------
// Numbers

enum class Parse { Ok, NotANumber, OutOfRange };

// The whole text as a finite number of type T (double or float, correctly
// rounded); an optional '+' may lead.
template <class T>
Parse parse_decimal(const std::string& s, T& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') {
        ++b;
        if (b == e || *b == '-') return Parse::NotANumber;
    }
    const auto res = std::from_chars(b, e, v);
    if (res.ec == std::errc::result_out_of_range && res.ptr == e) return Parse::OutOfRange;
    if (res.ec != std::errc() || res.ptr != e) return Parse::NotANumber;
    return std::isfinite(v) ? Parse::Ok : Parse::NotANumber;
}

bool fits_int(double v) { return v >= INT_MIN && v <= INT_MAX; }

// ---------------------------------------------------------------------------
// One record split into fields, with the conversions that report where a
// field went wrong.

class Line {
public:
    // `short_hint` is added to the message of a record with too few fields.
    Line(const std::string& path, int line, std::vector<std::string> fields, std::string& error,
         std::string short_hint = {})
        : path_(path), line_(line), fields_(std::move(fields)), error_(error), short_hint_(std::move(short_hint)) {}

    int count() const { return static_cast<int>(fields_.size()); }
    int number() const { return line_; }  // the line's number in its file
    const std::string& text(int k) const { return fields_[static_cast<std::size_t>(k - 1)]; }

    bool fail(int k, const std::string& what) const {
        error_ = where() + " field " + std::to_string(k) + ": " + what;
        return false;
    }
    bool fail_line(const std::string& what) const {
        error_ = where() + " " + what;
        return false;
    }

    bool need(int fields, const std::string& kind) const {
        if (count() >= fields) return true;
        return fail_line(kind + " needs " + std::to_string(fields) + " fields, this one has " +
                         std::to_string(count()) + short_hint_);
    }

    bool real(int k, double& v) const { return convert(k, v); }
    bool single(int k, float& v) const { return convert(k, v); }

    // An integer field; a fraction is rounded, halves to even.
    bool integer(int k, int& v) const {
        double d = 0;
        if (!convert(k, d)) return false;
        const double r = round_half_even(d);
        if (!fits_int(r)) return fail(k, text::quoted(text(k)) + " is out of range");
        v = static_cast<int>(r);
        return true;
    }

private:
    std::string where() const { return path_ + ":" + std::to_string(line_) + ":"; }

    template <class T>
    bool convert(int k, T& v) const {
        switch (parse_decimal(text(k), v)) {
            case Parse::Ok:
                return true;
            case Parse::OutOfRange:
                return fail(k, text::quoted(text(k)) + " is out of range");
            case Parse::NotANumber:
                break;
        }
        return fail(k, text::quoted(text(k)) + " is not a number");
    }

    const std::string& path_;
    int line_;
    std::vector<std::string> fields_;
    std::string& error_;
    std::string short_hint_;
};

// ---------------------------------------------------------------------------
// The import

// After a file was read up to its first empty record: a warning naming that
// line when lines with content follow it, since those lines are not read.
void warn_unread_lines(const std::string& path, const RecordFile& file, std::vector<std::string>& warnings) {
    if (!file.stopped_early()) return;
    const int left = file.lines_left();
    if (left == 0) return;
    warnings.push_back(path + ":" + std::to_string(file.line()) + ": reading stopped at this empty line; " +
                       std::to_string(left) + (left == 1 ? " line after it was" : " lines after it were") +
                       " not read");
}

struct CovariateRow {
    std::string name;
    double value;
};

// Working data of one import.
struct Work {
    std::array<double, MAX_LEGS + 1> leg_speed_kmps{};  // circle-back legs; 0 for every other row
    std::array<double, 4> side_km{};                    // surveyed km per condition 1..3
    std::array<int, MAX_LEGS + 1> circle_line{};        // line of the circle-back leg of this number, 0: none
    std::array<int, MAX_LEGS + 1> single_line{};        // line of the single leg of this number, 0: none
    std::vector<CovariateRow> covariates;
    std::vector<std::string> warnings;
    std::vector<int> beyond_strip_lines;  // sightings left out as beyond the strip (truncate)
};

// 10000 times the value of the first covariate row named by field k, rounded;
// 0 when no row has that name.
bool scaled_covariate(const Work& w, const Line& line, int k, int& v) {
    v = 0;
    const auto row = std::find_if(w.covariates.begin(), w.covariates.end(),
                                  [&](const CovariateRow& c) { return c.name == line.text(k); });
    if (row == w.covariates.end()) return true;
    const double r = round_half_even(10000 * row->value);
    if (!fits_int(r))
        return line.fail(k, "10000 times the covariate value of " + text::quoted(line.text(k)) + " is out of range");
    v = static_cast<int>(r);
    return true;
}

// "h:mm:ss" of a time of day given in three fields.
std::string clock_text(long long h, long long m, long long sec) {
    const auto two = [](long long v) { return (v >= 0 && v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(h) + ":" + two(m) + ":" + two(sec);
}

bool leg_number(const Line& line, int& leg) {
    if (!line.integer(1, leg)) return false;
    if (leg < 1 || leg > MAX_LEGS)
        return line.fail(1, "leg number " + std::to_string(leg) + " is outside 1.." + std::to_string(MAX_LEGS));
    return true;
}

bool read_covariates(const std::string& path, SurveyTables& t, Work& w, std::string& error) {
    RecordFile file;
    if (!file.open(path)) {
        error = path + ": cannot open the covariates file";
        return false;
    }
    // Line 1, the header, is read even when it is empty; only the lines after
    // it end at the first empty line.
    std::string record;
    file.next(record);
    const Line header(path, 1, split_on_spaces(record), error, file.short_record_hint());
    if (header.count() > 0) {
        if (!header.need(5, "the header line")) return false;
        std::array<double, 6> values{};
        for (int k = 1; k <= 5; ++k)
            if (!header.real(k, values[static_cast<std::size_t>(k)])) return false;
        for (int k = 1; k <= 5; ++k)
            t.covariate_header[static_cast<std::size_t>(k)] = values[static_cast<std::size_t>(k)];
    }
    while (file.next(record)) {
        const Line line(path, file.line(), split_on_spaces(record), error, file.short_record_hint());
        if (line.count() == 0) continue;
        if (!line.need(2, "a covariate line")) return false;
        if (static_cast<int>(w.covariates.size()) == MAX_COVARIATE_ROWS)
            return line.fail_line("more than " + std::to_string(MAX_COVARIATE_ROWS) + " covariate lines");
        CovariateRow row{line.text(1), 0};
        if (!line.real(2, row.value)) return false;
        w.covariates.push_back(row);
    }
    warn_unread_lines(path, file, w.warnings);
    return true;
}

// The numbers of one leg line: the integer fields by number (9 and 10 unused),
// and the classes and scaled covariates of a leg file with covariates.
struct LegFields {
    std::array<int, LEG_FIELDS + 1> v{};
    int class1 = 0, class2 = 0, covariate_a = 0, covariate_b = 0;
};

// Reads the fields of a leg line into `f`; speed (field 9) and circle distance
// (field 10) change only when the field is not ".", which carries the value of
// the line before.
bool read_leg_fields(const Line& line, bool with_covariates, const Work& w, LegFields& f, float& speed,
                     float& circle_distance) {
    if (!line.need(with_covariates ? LEG_FIELDS_WITH_COVARIATES : LEG_FIELDS, "a leg line")) return false;
    for (int k = 1; k <= LEG_FIELDS; ++k)
        if (k != 9 && k != 10 && !line.integer(k, f.v[static_cast<std::size_t>(k)])) return false;
    if (line.text(9) != "." && !line.single(9, speed)) return false;
    if (line.text(10) != "." && !line.single(10, circle_distance)) return false;
    if (!with_covariates) return true;
    if (line.text(42) == "Null")
        f.class1 = 3;
    else if (!line.integer(42, f.class1))
        return false;
    if (line.text(43) == "Null")
        f.class2 = 1;
    else if (!line.integer(43, f.class2))
        return false;
    return scaled_covariate(w, line, 40, f.covariate_a) && scaled_covariate(w, line, 41, f.covariate_b);
}

// The start of a leg in seconds of the day and its length in metres (speed
// times duration, rounded), after the checks of the speed, the condition code
// and the times.
bool leg_extent(const Line& line, const LegFields& f, float speed, long long& start, double& length) {
    if (!(speed > 0)) {
        if (line.text(9) == ".") return line.fail(9, "\".\" but no leg line before gives a speed");
        return line.fail(9, "the speed must be greater than 0");
    }
    const int code = f.v[8];
    const int tens = code / 10;
    const int units = code - 10 * tens;
    if (tens < 1 || tens > 3 || units < 1 || units > 3)
        return line.fail(8, "condition code " + std::to_string(code) + ": each digit must be 1, 2 or 3");

    const auto at = [&](int k) { return static_cast<long long>(f.v[static_cast<std::size_t>(k)]); };
    start = at(2) * 3600 + at(3) * 60 + at(4);
    const long long end = at(5) * 3600 + at(6) * 60 + at(7);
    length = round_half_even(static_cast<double>(speed) * static_cast<double>(end - start));
    if (!fits_int(static_cast<double>(start)) || !fits_int(length))
        return line.fail_line("the start or the length of the leg is out of range");
    if (end <= start)
        return line.fail(5, "the end time " + clock_text(at(5), at(6), at(7)) + " is not after the start time " +
                                clock_text(at(2), at(3), at(4)));
    return true;
}

// The time between the passes and the mean offset between them from the
// histogram of a circle-back leg: the total is a 16-bit sum, the weighted sum
// is rounded after every bin.
bool circle_offsets(const Line& line, const LegFields& f, float speed, float circle_distance, int& between,
                    int& mean_offset) {
    const int width = f.v[31];
    long long total = 0;
    double weighted = 0;
    for (int k = 1; k <= 20; ++k) {
        const int count = f.v[static_cast<std::size_t>(10 + k)];
        total += count;
        if (total > SHRT_MAX || total < SHRT_MIN)
            return line.fail_line(
                "the histogram counts (fields 11 to 30) add up to more than 32767 or less than -32768");
        const double centre = static_cast<double>(width) * (k - 10) - width / 2.0;
        weighted = round_half_even(weighted + centre * count);
    }
    if (total == 0) return line.fail_line("the histogram counts (fields 11 to 30) add up to 0");
    const double b = round_half_even(circle_distance / speed);
    const double m = round_half_even(weighted / static_cast<double>(total));
    if (!fits_int(b) || !fits_int(m))
        return line.fail_line("the time between the passes or the mean offset is out of range");
    between = static_cast<int>(b);
    mean_offset = static_cast<int>(m);
    return true;
}

// One leg line into IGROUP (circle-back, leg type 2) or ISINGLE, and its
// length into the surveyed kilometres of the conditions of its two sides.
bool store_leg(const Line& line, const LegFields& f, int leg, bool with_covariates, float speed, float circle_distance,
               SurveyTables& t, Work& w) {
    long long start = 0;
    double length = 0;
    if (!leg_extent(line, f, speed, start, length)) return false;
    // A leg number names one circle-back leg and one single leg at most;
    // a second line of the same kind would count its kilometres twice.
    const bool circle_back = f.v[32] == 2;
    auto& seen = circle_back ? w.circle_line : w.single_line;
    int& first_line = seen[static_cast<std::size_t>(leg)];
    if (first_line != 0)
        return line.fail(1, std::string(circle_back ? "circle-back" : "single") + " leg " + std::to_string(leg) +
                                " is already on line " + std::to_string(first_line));
    first_line = line.number();

    const int code = f.v[8];
    if (circle_back) {
        int between = 0, mean_offset = 0;
        if (!circle_offsets(line, f, speed, circle_distance, between, mean_offset)) return false;
        auto& g = t.IGROUP;
        g(leg, 6) = static_cast<int>(start);
        g(leg, 7) = static_cast<int>(length);
        g(leg, 8) = between;
        g(leg, 9) = code;
        g(leg, 10) = mean_offset;
        g(leg, 11) = f.class1;
        g(leg, 12) = f.class2;
        if (with_covariates) {
            g(leg, 13) = f.covariate_a;
            g(leg, 14) = f.covariate_b;
        }
        w.leg_speed_kmps[static_cast<std::size_t>(leg)] = static_cast<double>(speed) / 1000;
        t.NGROUP = std::max(t.NGROUP, leg);
    } else {
        auto& s = t.ISINGLE;
        s(leg, 1) = static_cast<int>(length);
        s(leg, 2) = code;
        if (with_covariates) {
            s(leg, 3) = f.class1;
            s(leg, 4) = f.class2;
            s(leg, 5) = f.covariate_a;
            s(leg, 6) = f.covariate_b;
        }
        t.NSINGLE = std::max(t.NSINGLE, leg);
    }
    // Each surveyed side adds the whole length once.
    const int tens = code / 10;
    w.side_km[static_cast<std::size_t>(tens)] += length / 1000;
    w.side_km[static_cast<std::size_t>(code - 10 * tens)] += length / 1000;
    return true;
}

bool read_legs(const std::string& path, RecordFile& file, bool with_covariates, SurveyTables& t, Work& w,
               std::string& error) {
    if (!file.open(path)) {
        error = path + ": cannot open the leg file";
        return false;
    }
    float speed = 0, circle_distance = 0;  // carried to the next line by "."
    std::string record;
    while (file.next(record)) {
        const Line line(path, file.line(), split_on_spaces(record), error, file.short_record_hint());
        if (line.count() == 0) continue;
        LegFields f;
        int leg = 0;
        if (!read_leg_fields(line, with_covariates, w, f, speed, circle_distance) || !leg_number(line, leg) ||
            !store_leg(line, f, leg, with_covariates, speed, circle_distance, t, w))
            return false;
    }
    warn_unread_lines(path, file, w.warnings);
    if (t.NGROUP == 0) {
        error = where_reading_ended(path, file) + "no circle-back leg (leg type 2 in field 32) is read" +
                how_reading_ended(file);
        return false;
    }
    return true;
}

// The fields of a sighting line: the integer fields by number (2, the type,
// unused) and the leg number.
bool read_sighting_fields(const Line& line, std::array<int, SIGHTING_FIELDS + 1>& v, int& leg) {
    if (!line.need(SIGHTING_FIELDS, "a sighting line")) return false;
    for (int k = 1; k <= SIGHTING_FIELDS; ++k)
        if (k != 2 && !line.integer(k, v[static_cast<std::size_t>(k)])) return false;
    return leg_number(line, leg);
}

// A sighting's leg must be in the leg file as a leg of the sighting's kind:
// circle-back for 'L' and 'T', single for anything else.
bool leg_of_kind(const Line& line, const Work& w, int leg, bool circle_back) {
    const auto row = static_cast<std::size_t>(leg);
    const int own = (circle_back ? w.circle_line : w.single_line)[row];
    const int other = (circle_back ? w.single_line : w.circle_line)[row];
    if (own != 0) return true;
    const std::string kind = circle_back ? "circle-back leg" : "single leg";
    const std::string other_kind = circle_back ? "single leg" : "circle-back leg";
    if (other != 0)
        return line.fail(1, "leg " + std::to_string(leg) + " is a " + other_kind + " in the leg file (line " +
                                std::to_string(other) + "), not a " + kind);
    return line.fail(1, kind + " " + std::to_string(leg) + " is not in the leg file");
}

// The line of the last 'L' and the last 'T' sighting of each circle-back leg: a
// circle takes its rows from the first to the last of them, so another leg's
// sighting between them would be counted in the circle.
struct PassLines {
    std::vector<int> leading = std::vector<int>(MAX_LEGS + 1, 0);
    std::vector<int> trailing = std::vector<int>(MAX_LEGS + 1, 0);
};

// The rows of one leg and pass must follow one another in DL or DT.
bool follows_its_leg(const Line& line, const SurveyTables& t, int leg, bool leading, PassLines& passes) {
    const std::string& type = line.text(2);
    const int rows_before = leading ? t.NL : t.NT;
    const int last_row = leading ? t.IGROUP(leg, 5) : t.IGROUP(leg, 3);
    int& last_line = (leading ? passes.leading : passes.trailing)[static_cast<std::size_t>(leg)];
    if (last_row != 0 && last_row != rows_before)
        return line.fail(
            1, "the " + type + " sightings of leg " + std::to_string(leg) +
                   " must follow one another; since its last one on line " + std::to_string(last_line) +
                   (leading ? " a leading or single sighting of another leg" : " a trailing sighting of another leg") +
                   " came between (sort the file by leg)");
    last_line = line.number();
    return true;
}

// A sighting on a side the leg's code marks as not surveyed: OK lowers that
// side's digit from 3 to 2. A single sighting on the track line counts as
// right of it; a leading or trailing one does not. Cancelled with the question
// in `error` when the user does not answer OK.
ImportStatus settle_side(SurveyTables& t, int leg, bool single, int y, const SideQuestion& ask, std::string& error) {
    int& code = single ? t.ISINGLE(leg, 2) : t.IGROUP(leg, 9);
    const int tens = code / 10;
    const int units = code - 10 * tens;
    std::string question;
    int lower = 0;
    if (tens == 3 && y < 0) {
        question = (single ? "impossible sighting to left on leg " : "impossible sighting to left on leg") +
                   std::to_string(leg);
        lower = 10;
    } else if (units == 3 && (single ? y >= 0 : y > 0)) {
        question = "impossible sighting to right on leg" + std::to_string(leg);
        lower = 1;
    }
    if (lower == 0) return ImportStatus::Ok;
    if (!ask || !ask(question)) {
        error = question;
        return ImportStatus::Cancelled;
    }
    code -= lower;
    return ImportStatus::Ok;
}

// One sighting into its row of DT (trailing) or DL (leading and single), with
// the circle-back leg's first and last rows in IGROUP.
bool store_sighting(const Line& line, const std::array<int, SIGHTING_FIELDS + 1>& v, int leg, SurveyTables& t,
                    const Work& w) {
    const std::string& type = line.text(2);
    const bool leading = type == "'L'";
    const bool trailing = type == "'T'";
    double cos_dir = 0, sin_dir = 0;
    if (v[12] >= 0) {
        const double radians = v[12] * PI / 180;
        cos_dir = std::cos(radians);
        sin_dir = std::sin(radians);
    }
    const auto seconds = [&](int k) {
        const auto at = [&](int i) { return static_cast<double>(v[static_cast<std::size_t>(i)]); };
        return at(k) * 3600 + at(k + 1) * 60 + at(k + 2);
    };
    const double along_kmps = w.leg_speed_kmps[static_cast<std::size_t>(leg)];
    const int y = v[6];

    if (trailing) {
        if (t.NT == TABLE_ROWS)
            return line.fail_line("more than " + std::to_string(TABLE_ROWS) + " trailing-pass sightings");
        const int n = ++t.NT;
        t.DT(n, 1) = (seconds(8) - t.IGROUP(leg, 6)) * along_kmps;
        t.DT(n, 2) = y / 1000.0;
        t.DT(n, 3) = v[7] / 1000.0;
        t.DT(n, 4) = v[11] / 1000.0;
        t.DT(n, 5) = cos_dir;
        t.DT(n, 6) = sin_dir;
        int& first = t.IGROUP(leg, 2);
        int& last = t.IGROUP(leg, 3);
        if (first == 0 || first > n) first = n;
        if (last == 0 || last < n) last = n;
        return true;
    }

    if (t.NL == TABLE_ROWS)
        return line.fail_line("more than " + std::to_string(TABLE_ROWS) + " leading-pass and single sightings");
    const int n = ++t.NL;
    t.DL(n, 2) = y / 1000.0;
    t.DL(n, 7) = cos_dir;
    t.DL(n, 8) = sin_dir;
    if (leading) {
        t.DL(n, 1) = (seconds(3) - t.IGROUP(leg, 6)) * along_kmps;
        t.DL(n, 3) = v[7] / 1000.0;
        t.DL(n, 4) = v[11] / 1000.0;
        t.DL(n, 5) = t.IGROUP(leg, 9);
        t.DL(n, 6) = leg;
        auto& g = t.IGROUP;
        if (g(leg, 1) == 0) g(leg, 1) = n;
        if (g(leg, 4) == 0 || g(leg, 4) > n) g(leg, 4) = n;
        if (g(leg, 5) == 0 || g(leg, 5) < n) g(leg, 5) = n;
    } else {
        // Columns 1, 3 and 4 keep what the row held.
        t.DL(n, 5) = t.ISINGLE(leg, 2);
        t.DL(n, 6) = -leg;
    }
    return true;
}

// A sighting farther from the track than the strip: refused, or with
// `truncate` left out (true with `left_out` set; its line is noted).
bool within_strip(const Line& line, int y, bool truncate, Work& w, bool& left_out) {
    left_out = false;
    if (y >= -STRIP_M && y <= STRIP_M) return true;
    if (truncate) {
        left_out = true;
        w.beyond_strip_lines.push_back(line.number());
        return true;
    }
    return line.fail(6, "the perpendicular distance " + std::to_string(y) + " m lies beyond the strip of " +
                            std::to_string(STRIP_M) +
                            " m on each side of the track (--truncate leaves such sightings out)");
}

// The one warning of the sightings left out as beyond the strip.
void warn_beyond_strip(const std::string& path, Work& w) {
    const std::vector<int>& lines = w.beyond_strip_lines;
    if (lines.empty()) return;
    const auto n = lines.size();
    std::string text = path + ": " + std::to_string(n) + (n == 1 ? " sighting" : " sightings") +
                       " beyond the strip of " + std::to_string(STRIP_M) +
                       " m on each side of the track left out (--truncate), on " + (n == 1 ? "line " : "lines ");
    for (std::size_t i = 0; i < n && i < LISTED_LINES; ++i) text += (i ? ", " : "") + std::to_string(lines[i]);
    if (n > LISTED_LINES) text += " and " + std::to_string(n - LISTED_LINES) + " more";
    w.warnings.push_back(text);
}

ImportStatus read_sightings(const std::string& path, RecordFile& file, SurveyTables& t, Work& w,
                            const SideQuestion& ask, bool truncate, std::string& error) {
    PassLines passes;
    if (!file.open(path)) {
        error = path + ": cannot open the sighting file";
        return ImportStatus::Failed;
    }
    std::string record;
    while (file.next(record)) {
        const Line line(path, file.line(), split_on_spaces(record), error, file.short_record_hint());
        if (line.count() == 0) continue;
        std::array<int, SIGHTING_FIELDS + 1> v{};
        int leg = 0;
        if (!read_sighting_fields(line, v, leg)) return ImportStatus::Failed;
        const std::string& type = line.text(2);
        const bool leading = type == "'L'";
        const bool trailing = type == "'T'";
        // 'L' and 'T' belong to a circle-back leg; anything else is stored as a
        // single sighting and takes its condition from the single leg.
        if (!leg_of_kind(line, w, leg, leading || trailing)) return ImportStatus::Failed;
        bool left_out = false;
        if (!within_strip(line, v[6], truncate, w, left_out)) return ImportStatus::Failed;
        if (left_out) continue;
        if ((leading || trailing) && !follows_its_leg(line, t, leg, leading, passes)) return ImportStatus::Failed;
        const ImportStatus side = settle_side(t, leg, type == "'S'", v[6], ask, error);
        if (side != ImportStatus::Ok) return side;
        if (!store_sighting(line, v, leg, t, w)) return ImportStatus::Failed;
    }
    warn_unread_lines(path, file, w.warnings);
    warn_beyond_strip(path, w);
    t.beyond_strip = static_cast<int>(w.beyond_strip_lines.size());
    if (t.NL + t.NT == 0) {
        error = where_reading_ended(path, file) + "no sighting is read" + how_reading_ended(file);
        return ImportStatus::Failed;
    }
    return ImportStatus::Ok;
}

// Links every trailing sighting of a circle-back leg to the leading sightings
// it may be a re-sighting of: from the first one within 1.5 km on to the last
// one that lies no more than 1.5 km ahead of it.
void link_trailing_sightings(SurveyTables& t) {
    t.multi_L_groups = 0;
    for (int g = 1; g <= t.NGROUP; ++g) {
        const int l_first = t.IGROUP(g, 4);
        const int l_last = t.IGROUP(g, 5);
        if (t.IGROUP(g, 2) > 0) {
            for (int r = t.IGROUP(g, 2); r <= t.IGROUP(g, 3); ++r) {
                t.IT(r, 2) = t.IT(r, 3) = t.IT(r, 4) = 0;
                if (l_first <= 0) continue;
                const double x = t.DT(r, 1);
                for (int l = l_first; l <= l_last; ++l) {
                    if (std::fabs(x - t.DL(l, 1)) <= NEAR_KM) {
                        t.IT(r, 2) = t.IT(r, 3) = l;
                        for (int m = l + 1; m <= l_last && t.DL(m, 1) <= x + NEAR_KM; ++m) t.IT(r, 3) = m;
                        break;
                    }
                }
            }
        }
        if (l_last - l_first > 0) ++t.multi_L_groups;
    }
}

// The leg and sighting files: read from `leg_path` and `sig_path`, or given in
// memory and named by them in messages.
struct SurveyFiles {
    std::string leg_path, sig_path;
    RecordFile legs, sightings;
};

ImportStatus import_into(SurveyFiles& files, const std::string& covariates_path, SurveyTables& t,
                         const SideQuestion& ask, const ImportOptions& options, Work& w, std::string& error) {
    const bool with_covariates = has_covariates(covariates_path);
    if (with_covariates && !read_covariates(covariates_path, t, w, error)) return ImportStatus::Failed;

    for (auto row = t.IGROUP.v.begin() + 1; row != t.IGROUP.v.end(); ++row)
        std::fill(row->begin() + 1, row->begin() + 11, 0);
    t.NL = t.NT = t.NGROUP = t.NSINGLE = 0;

    if (!read_legs(files.leg_path, files.legs, with_covariates, t, w, error)) return ImportStatus::Failed;
    t.km_good_text = " over " + text::pattern(w.side_km[1], "####.") + " km";
    t.km_moderate_text = " over " + text::pattern(w.side_km[2], "####.") + " km";

    const ImportStatus status = read_sightings(files.sig_path, files.sightings, t, w, ask, options.truncate, error);
    if (status != ImportStatus::Ok) return status;
    link_trailing_sightings(t);
    return ImportStatus::Ok;
}

// The tables an import fills before they replace the caller's: one set per
// thread, reused, so that an import copies the tables' four megabytes into
// memory it already holds instead of allocating them afresh (the bootstrap
// imports every replicate).
SurveyTables& import_scratch() {
    thread_local SurveyTables scratch;
    return scratch;
}

// Everything is read into a copy, so that a failed or cancelled import leaves
// the tables as they were; an accepted one is swapped in whole.
ImportStatus import_files(SurveyFiles& files, const std::string& covariates_path, SurveyTables& tables,
                          const SideQuestion& ask, std::string* error, std::vector<std::string>* warnings,
                          const ImportOptions& options) {
    SurveyTables& imported = import_scratch();
    imported = tables;
    std::string message;
    Work w;
    const ImportStatus status = import_into(files, covariates_path, imported, ask, options, w, message);
    if (warnings) *warnings = w.warnings;
    if (status == ImportStatus::Ok) std::swap(tables, imported);
    if (error) *error = status == ImportStatus::Ok ? std::string() : message;
    return status;
}

}  // namespace

ImportStatus import_survey_files(const std::string& prefix, const std::string& covariates_path, SurveyTables& tables,
                                 const SideQuestion& ask, std::string* error, std::vector<std::string>* warnings,
                                 const ImportOptions& options) {
    SurveyFiles files;
    files.leg_path = prefix + ".leg";
    files.sig_path = prefix + ".sig";
    return import_files(files, covariates_path, tables, ask, error, warnings, options);
}

ImportStatus import_survey_texts(const std::string& leg_text, const std::string& sig_text, const std::string& name,
                                 SurveyTables& tables, const SideQuestion& ask, std::string* error,
                                 const ImportOptions& options) {
    SurveyFiles files;
    files.leg_path = name + ".leg";
    files.sig_path = name + ".sig";
    files.legs.set_text(leg_text);
    files.sightings.set_text(sig_text);
    return import_files(files, std::string(), tables, ask, error, nullptr, options);
}

ImportStatus import_survey_texts(const std::string& leg_text, const std::string& sig_text, const std::string& name,
                                 const std::string& covariates_path, SurveyTables& tables, const SideQuestion& ask,
                                 std::string* error, std::vector<std::string>* warnings, const ImportOptions& options) {
    SurveyFiles files;
    files.leg_path = name + ".leg";
    files.sig_path = name + ".sig";
    files.legs.set_text(leg_text);
    files.sightings.set_text(sig_text);
    return import_files(files, covariates_path, tables, ask, error, warnings, options);
}

std::vector<std::string> survey_records_of_text(const std::string& text) {
    RecordFile file;
    file.set_text(text);
    file.open(std::string());
    std::vector<std::string> records;
    for (std::string record; file.next(record);) records.push_back(record);
    return records;
}

bool read_survey_records(const std::string& path, std::vector<std::string>& records, std::string* error) {
    RecordFile file;
    if (!file.open(path)) {
        if (error) *error = path + ": cannot open the file";
        return false;
    }
    records.clear();
    for (std::string record; file.next(record);) records.push_back(record);
    return true;
}

}  // namespace lumbrith::analysis
