/*
 * Reads a strata file, which puts each leg of the survey's leg file into a named stratum with an
 * optional unit, and an areas file, which gives every stratum an area in km2, checking both line
 * by line. survey_legs lists the legs from the tables with their length, the two digits of their
 * code and their sightings inside the density strip. read_strata_text needs that list, and
 * read_areas_text needs the Strata it returns, so they run in that order. Each reader reports its
 * first fault as "path:line: field n: …" and leaves its output as it was when it fails.
 */
#include "analysis/core/strata.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "analysis/core/survey_import.h"
#include "common/core/record.h"

namespace lumbrith::analysis {

namespace {

// Leg numbers in a strata file may go up to the number of rows the tables hold.
constexpr int MAX_LEG = TABLE_ROWS;

// The records of a strata or areas text with the line each stands on, by the
// record rule of the survey files, up to the first empty record; comment lines
// ('#' first after blanks) are passed over.
struct NumberedRecord {
    int line = 0;
    std::vector<std::string> fields;
};

std::vector<NumberedRecord> numbered_records(std::string_view text) {
    std::vector<NumberedRecord> out;
    // A UTF-8 byte order mark at the very start is dropped so that it does not stick to the first
    // field.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t pos = 0;
    int line = 0;
    while (pos < text.size()) {
        // Every text line is counted, comment lines included, so messages point at the line as it
        // stands in the file; a CR before the LF is cut off.
        ++line;
        const std::size_t eol = std::min(text.find('\n', pos), text.size());
        std::size_t end = eol;
        if (end > pos && text[end - 1] == '\r') --end;
        const std::string_view row = text.substr(pos, end - pos);
        pos = eol + 1;
        const std::size_t first = row.find_first_not_of(" \t");
        if (first != std::string_view::npos && row[first] == '#') continue;
        std::size_t at = 0;
        // A line may hold several records; each one with fields is split on spaces and tagged with
        // this line's number.
        for (;;) {
            const text::RecordSpan span = text::find_record(row, at);
            if (span.value_end <= span.value_begin) return out;  // an empty record ends the reading
            std::vector<std::string> fields =
                split_on_spaces(std::string(row.substr(span.value_begin, span.value_end - span.value_begin)));
            if (!fields.empty()) out.push_back({line, std::move(fields)});
            if (span.last) break;
            at = span.next;
        }
    }
    return out;
}

bool read_whole_file(const std::string& path, const char* what, std::string& text, std::string* error) {
    std::error_code ec;
    std::ifstream in(path, std::ios::binary);
    // A directory is refused explicitly, since opening it as a stream is not a sure failure;
    // passing ec keeps is_directory from throwing.
    if (std::filesystem::is_directory(path, ec) || !in) {
        if (error) *error = path + ": cannot open the " + what;
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool refuse(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

std::string at(const std::string& path, int line) { return path + ":" + std::to_string(line) + ": "; }
std::string at(const std::string& path, int line, int field) {
    return at(path, line) + "field " + std::to_string(field) + ": ";
}

// The whole text as a finite number.
bool parse_number(const std::string& s, double& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars takes no leading '+', so one is skipped here while "+-1" stays refused; trailing
    // text, inf and nan also fail: "+2.5" gives 2.5, "3x" and "nan" are refused.
    if (b != e && *b == '+') {
        ++b;
        if (b == e || *b == '-') return false;
    }
    const auto res = std::from_chars(b, e, v);
    return res.ec == std::errc() && res.ptr == e && std::isfinite(v);
}

using LegKey = std::pair<LegKind, int>;

bool strata_line(const NumberedRecord& r, const std::string& path, const std::map<LegKey, int>& known, StratumLeg& leg,
                 std::string* error) {
    const auto& f = r.fields;
    if (f.size() < 3 || f.size() > 4)
        return refuse(error, at(path, r.line) + "needs 3 or 4 fields (KIND LEG STRATUM [UNIT]), this one has " +
                                 std::to_string(f.size()));
    if (f[0] != "C" && f[0] != "S")
        return refuse(error, at(path, r.line, 1) + "\"" + f[0] + "\" is not a leg kind (C circle-back, S single)");
    leg.kind = f[0] == "C" ? LegKind::CircleBack : LegKind::Single;
    double number = 0;
    // The number is parsed as a double, so "7.0" and "7e0" both name leg 7, while "7.5", "0" and
    // "2001" are refused.
    if (!parse_number(f[1], number) || number != std::floor(number) || number < 1 || number > MAX_LEG)
        return refuse(
            error, at(path, r.line, 2) + "\"" + f[1] + "\" is not a leg number (1.." + std::to_string(MAX_LEG) + ")");
    leg.leg = static_cast<int>(number);
    if (known.find({leg.kind, leg.leg}) == known.end())
        return refuse(error, at(path, r.line, 2) + "the leg file has no " + leg_name(leg.kind, leg.leg));
    leg.stratum = f[2];
    // A line without a unit gets an empty unit, which read_strata_text leaves out of the unit
    // checks.
    leg.unit = f.size() == 4 ? f[3] : std::string();
    leg.line = r.line;
    return true;
}

}  // namespace

std::string leg_name(LegKind kind, int number) {
    return std::string(kind == LegKind::CircleBack ? "circle-back" : "single") + " leg " + std::to_string(number);
}

std::vector<SurveyLeg> survey_legs(const SurveyTables& t) {
    std::vector<SurveyLeg> legs;
    std::map<LegKey, std::size_t> where;
    auto add = [&](LegKind kind, int number, int length_m, int code) {
        // Code 0 marks a number with no leg, which is left out; the length goes from metres to km
        // and the code splits into its tens and units digits, e.g. 23 into 2 and 3.
        if (code == 0) return;  // no leg of that number
        where[{kind, number}] = legs.size();
        legs.push_back({kind, number, length_m / 1000.0, code / 10, code % 10, 0});
    };
    for (int g = 1; g <= t.NGROUP; ++g) add(LegKind::CircleBack, g, t.IGROUP(g, 7), t.IGROUP(g, 9));
    for (int s = 1; s <= t.NSINGLE; ++s) add(LegKind::Single, s, t.ISINGLE(s, 1), t.ISINGLE(s, 2));
    for (int r = 1; r <= t.NL; ++r) {
        // DL column 6 names the circle-back when positive and otherwise minus the single leg; 0
        // gives single leg 0, never a key of where, so such a sighting is counted nowhere.
        if (std::fabs(t.DL(r, 2)) > DENSITY_STRIP_KM) continue;
        const double circle = t.DL(r, 6);
        const LegKey key = circle > 0 ? LegKey{LegKind::CircleBack, static_cast<int>(circle)}
                                      : LegKey{LegKind::Single, static_cast<int>(-circle)};
        const auto it = where.find(key);
        if (it != where.end()) ++legs[it->second].n;
    }
    return legs;
}

bool read_strata_text(const std::string& text, const std::string& path, const std::vector<SurveyLeg>& legs,
                      Strata& strata, std::string* error) {
    std::map<LegKey, int> known;  // leg -> line naming it (0 = not yet)
    for (const SurveyLeg& l : legs) known[{l.kind, l.number}] = 0;
    std::map<LegKey, std::string> stratum_of;
    std::map<std::string, std::pair<std::string, int>> unit_stratum;  // unit -> stratum, line
    Strata out;
    for (const NumberedRecord& r : numbered_records(text)) {
        StratumLeg leg;
        if (!strata_line(r, path, known, leg, error)) return false;
        // strata_line has already refused legs not in known, so this reference never adds a key; a
        // nonzero value is the line that named the leg before.
        int& seen = known[{leg.kind, leg.leg}];
        if (seen != 0)
            return refuse(error, at(path, r.line, 2) + leg_name(leg.kind, leg.leg) + " is already in stratum " +
                                     stratum_of[{leg.kind, leg.leg}] + " on line " + std::to_string(seen));
        if (!leg.unit.empty()) {
            // A unit may appear on several lines but only with one stratum; the first line naming
            // it is kept for the message.
            const auto [it, fresh] = unit_stratum.try_emplace(leg.unit, leg.stratum, r.line);
            if (!fresh && it->second.first != leg.stratum)
                return refuse(error, at(path, r.line, 4) + "unit " + leg.unit + " is in stratum " + it->second.first +
                                         " on line " + std::to_string(it->second.second));
            out.units_given = true;
        }
        seen = r.line;
        stratum_of[{leg.kind, leg.leg}] = leg.stratum;
        // names keep the order in which strata first appear, and read_areas_text returns its areas
        // in that order.
        bool named = false;
        for (const std::string& n : out.names) named = named || n == leg.stratum;
        if (!named) out.names.push_back(leg.stratum);
        out.legs.push_back(std::move(leg));
    }
    // Every leg of the leg file needs a stratum; only when the list is empty does an empty text
    // pass, giving empty Strata.
    for (const SurveyLeg& l : legs)
        if (known[{l.kind, l.number}] == 0)
            return refuse(error, path + ": " + leg_name(l.kind, l.number) + " of the leg file has no stratum");
    // Assigned only after every check, so a refused file leaves strata as it was.
    strata = std::move(out);
    return true;
}

bool read_strata_file(const std::string& path, const std::vector<SurveyLeg>& legs, Strata& strata, std::string* error) {
    std::string text;
    return read_whole_file(path, "strata file", text, error) && read_strata_text(text, path, legs, strata, error);
}

bool read_areas_text(const std::string& text, const std::string& path, const Strata& strata,
                     std::vector<StratumArea>& areas, std::string* error) {
    std::map<std::string, std::pair<double, int>> given;  // stratum -> area, line
    for (const NumberedRecord& r : numbered_records(text)) {
        const auto& f = r.fields;
        if (f.size() != 2)
            return refuse(error, at(path, r.line) + "needs 2 fields (STRATUM AREA_KM2), this one has " +
                                     std::to_string(f.size()));
        bool known = false;
        for (const std::string& n : strata.names) known = known || n == f[0];
        if (!known) return refuse(error, at(path, r.line, 1) + "the strata file has no stratum " + f[0]);
        const auto it = given.find(f[0]);
        if (it != given.end())
            return refuse(error, at(path, r.line, 1) + "stratum " + f[0] + " already has an area on line " +
                                     std::to_string(it->second.second));
        double area = 0;
        if (!parse_number(f[1], area)) return refuse(error, at(path, r.line, 2) + "\"" + f[1] + "\" is not a number");
        // parse_number has already refused nan and inf, so this catches 0 and negative areas.
        if (!(area > 0)) return refuse(error, at(path, r.line, 2) + "the area must be more than 0 km2, not " + f[1]);
        given[f[0]] = {area, r.line};
    }
    std::vector<StratumArea> out;
    // A stratum with no line in the file is refused only here, after every line has passed its own
    // checks.
    for (const std::string& n : strata.names) {
        const auto it = given.find(n);
        if (it == given.end()) return refuse(error, path + ": stratum " + n + " has no area");
        out.push_back({n, it->second.first});
    }
    areas = std::move(out);
    return true;
}

bool read_areas_file(const std::string& path, const Strata& strata, std::vector<StratumArea>& areas,
                     std::string* error) {
    std::string text;
    // The text is parsed only once the whole file has been read; an open failure keeps its own
    // message.
    return read_whole_file(path, "areas file", text, error) && read_areas_text(text, path, strata, areas, error);
}

}  // namespace lumbrith::analysis
