#include "common/core/user_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <sstream>

#include "common/core/atomic_file.h"
#include "common/core/numtext.h"
#include "engine/engine.h"

namespace lumbrith::userfile {

namespace {

// The first value of a line: leading blanks skipped, ended by a blank, a comma
// or a slash (the separators of free-form input).
std::string first_token(const std::string& line) {
    std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    std::size_t b = line.find_first_of(" \t\r,/", a);
    return line.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

std::string place(const char* array, int k) { return std::string(array) + "(" + std::to_string(k) + ")"; }

// Line of USER(k), k >= 3: after NI, IUSER(1..NI), USER(1), USER(2) and NU.
long user_line(const Sample& s, int k) { return s.first_line + s.ni + 1 + k; }

}  // namespace

bool parse_int(const std::string& line, long& v) {
    std::string t = first_token(line);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool parse_double(const std::string& line, double& v) {
    std::string t = first_token(line);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    for (char& c : t)
        if (c == 'D' || c == 'd') c = 'E';  // Fortran's double-precision exponent
    if (t.empty() || t[0] == 'i' || t[0] == 'I' || t[0] == 'n' || t[0] == 'N') return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

Reader::Reader(const std::string& path) : path_(path), in_(path, std::ios::binary) {}

bool Reader::read_line(std::string& line) {
    if (!std::getline(in_, line)) return false;
    ++line_no_;
    return true;
}

bool Reader::fail(const std::string& field, const std::string& what) {
    error_ = path_ + ":" + std::to_string(line_no_) + ": " + field + ": " + what;
    return false;
}

bool Reader::read_int(const std::string& field, int& v, long lo, long hi) {
    std::string line;
    if (!read_line(line)) {
        ++line_no_;
        return fail(field, "the file ends inside a sample");
    }
    long value = 0;
    if (!parse_int(line, value)) return fail(field, "'" + first_token(line) + "' is not an integer");
    if (value < lo || value > hi)
        return fail(field, std::to_string(value) + " outside " + std::to_string(lo) + ".." + std::to_string(hi));
    v = static_cast<int>(value);
    return true;
}

bool Reader::read_double(const std::string& field, double& v) {
    std::string line;
    if (!read_line(line)) {
        ++line_no_;
        return fail(field, "the file ends inside a sample");
    }
    if (!parse_double(line, v)) return fail(field, "'" + first_token(line) + "' is not a number");
    return true;
}

bool Reader::next(Sample& s) {
    s.unfit_code = 0;
    s.unfit_line = 0;
    s.unfit_field.clear();
    s.unfit_why.clear();
    error_.clear();
    if (!in_.is_open()) return fail("file", std::strerror(errno));
    // A sample starts at its first non-blank line; the end of the file there ends
    // the reading normally.
    std::string line;
    for (;;) {
        if (!read_line(line)) return false;
        if (line.find_first_not_of(" \t\r") != std::string::npos) break;
    }
    s.first_line = line_no_;
    long ni = 0;
    if (!parse_int(line, ni)) return fail("NI", "'" + first_token(line) + "' is not an integer");
    if (ni < packed::INT_HEAD || ni > packed::PLACES)
        return fail("NI", std::to_string(ni) + " outside " + std::to_string(packed::INT_HEAD) + ".." +
                              std::to_string(packed::PLACES));
    s.ni = static_cast<int>(ni);

    long n_line = 0;
    for (int k = 1; k <= s.ni; ++k) {
        if (!read_int(place("IUSER", k), s.iuser[k - 1], -2147483648L, 2147483647L)) return false;
        if (k == packed::N) n_line = line_no_;
    }
    if (!read_double("USER(1)", s.user[0]) || !read_double("USER(2)", s.user[1])) return false;
    if (!read_int("NU", s.nu, packed::DOUBLE_HEAD, packed::PLACES)) return false;
    const long nu_line = line_no_;
    for (int k = 3; k <= s.nu; ++k)
        if (!read_double(place("USER", k), s.user[k - 1])) return false;

    // The counts in the sample must agree with NI and NU.
    const int nl = s.iuser[packed::NL - 1], nt = s.iuser[packed::NT - 1], ngroup = s.iuser[packed::NGROUP - 1],
              nsingle = s.iuser[packed::NSINGLE - 1];
    const std::string counts = "NL, NT, NGROUP, NSINGLE = " + std::to_string(nl) + ", " + std::to_string(nt) + ", " +
                               std::to_string(ngroup) + ", " + std::to_string(nsingle);
    const long end_line = line_no_;
    auto fail_at = [&](long at, const std::string& field, const std::string& what) {
        line_no_ = at;
        fail(field, what);
        line_no_ = end_line;
        return false;
    };
    if (nl < 0 || nt < 0 || ngroup < 0 || nsingle < 0 || nl > packed::PLACES || nt > packed::PLACES ||
        ngroup > packed::PLACES || nsingle > packed::PLACES)
        return fail_at(s.first_line + packed::NL, "IUSER(13..16)",
                       counts + ": counts cannot be negative or above " + std::to_string(packed::PLACES));
    const long want_ni = packed_ints(ngroup, nt, nsingle);
    if (want_ni != s.ni)
        return fail_at(
            s.first_line, "NI",
            std::to_string(s.ni) + " does not match " + counts + " (which need " + std::to_string(want_ni) + ")");
    const long want_nu = packed_doubles(nl, nt);
    if (want_nu != s.nu)
        return fail_at(
            nu_line, "NU",
            std::to_string(s.nu) + " does not match " + counts + " (which need " + std::to_string(want_nu) + ")");
    const int n = s.iuser[packed::N - 1];
    if (n < 1 || n > 11) return fail_at(n_line, "IUSER(12)", "N = " + std::to_string(n) + " outside 1..11");
    // What the engine's packing check would refuse is kept with the sample,
    // at its line and field, and the reading goes on: the sample is whole, so
    // the samples after it can still be read and estimated.
    auto unfit = [&](int code, long at, const std::string& field, const std::string& what) {
        s.unfit_code = code;
        s.unfit_line = at;
        s.unfit_field = field;
        s.unfit_why = what;
        return true;
    };
    bool free[12] = {};
    for (int i = 1; i <= n; ++i) {
        const int k = s.iuser[i - 1];
        if (k < 1 || k > 11)
            return fail_at(s.first_line + i, place("IUSER", i),
                           "free parameter " + std::to_string(k) + " outside 1..11");
        if (free[k])
            return unfit(7, s.first_line + i, place("IUSER", i),
                         "parameter " + std::to_string(k) + " is listed twice as free");
        free[k] = true;
        const int scale = packed::parm_place(k, packed::Parm::scale);
        if (s.user[scale - 1] == 0 || !std::isfinite(s.user[scale - 1]))
            return unfit(7, user_line(s, scale), place("USER", scale),
                         "scale factor of free parameter " + std::to_string(k) + " is 0 or not finite");
    }

    // The engine's tables: every count and every row number of the packing
    // must lie within them, or the engine would refuse the sample as a whole.
    const struct {
        int k, value, max;
    } limits[] = {{packed::NL, nl, MAX_DL},
                  {packed::NT, nt, MAX_DT},
                  {packed::NGROUP, ngroup, MAX_GROUP},
                  {packed::NSINGLE, nsingle, MAX_SINGLE}};
    for (const auto& c : limits)
        if (c.value > c.max)
            return unfit(6, s.first_line + c.k, place("IUSER", c.k),
                         std::to_string(c.value) + " outside 0.." + std::to_string(c.max) + " (" + counts + ")");
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    // IUSER place of column c of circle g, and its line.
    auto group_place = packed::igroup_place;
    for (int g = 1; g <= ngroup; ++g) {
        const int* row = &s.iuser[static_cast<std::size_t>(group_place(g, 1) - 1)];
        auto bad = [&](int c, const std::string& what) {
            return unfit(6, s.first_line + group_place(g, c), place("IUSER", group_place(g, c)),
                         "circle " + std::to_string(g) + ": " + what);
        };
        if (row[0] == 0) continue;  // an ignored circle: nothing else of it is read
        if (!in(row[0], 1, nl)) return bad(1, "triggering sighting " + std::to_string(row[0]) + " outside 1..NL");
        const int tfirst = row[1], tlast = row[2], lfirst = row[3], llast = row[4];
        if (tfirst > 0 && !in(tfirst, 1, nt))
            return bad(2, "first trailing row " + std::to_string(tfirst) + " outside 1..NT");
        if (tfirst > 0 && tlast > nt) return bad(3, "last trailing row " + std::to_string(tlast) + " outside 1..NT");
        if (lfirst <= llast && !in(lfirst, 1, nl))
            return bad(4, "first leading row " + std::to_string(lfirst) + " outside 1..NL");
        if (lfirst <= llast && !in(llast, 1, nl))
            return bad(5, "last leading row " + std::to_string(llast) + " outside 1..NL");
    }
    for (int t = 1; t <= nt; ++t) {
        const int a = s.iuser[static_cast<std::size_t>(packed::it_place(ngroup, t, 2) - 1)];
        const int b = s.iuser[static_cast<std::size_t>(packed::it_place(ngroup, t, 3) - 1)];
        if (a > b) continue;  // an empty range
        const int k = packed::it_place(ngroup, t, in(a, 0, nl) ? 3 : 2);
        if (!in(a, 0, nl) || !in(b, 0, nl))
            return unfit(6, s.first_line + k, place("IUSER", k),
                         "trailing sighting " + std::to_string(t) + ": candidates " + std::to_string(a) + ".." +
                             std::to_string(b) + " outside 0..NL");
    }
    return true;
}

void write_sample(std::ostream& out, const int* iuser, int ni, const double* user, int nu) {
    auto line = [&](const std::string& t) { out << t << "\r\n"; };
    line(text::print_form(static_cast<long long>(ni)));
    for (int k = 1; k <= ni; ++k) line(text::print_form(static_cast<long long>(iuser[k - 1])));
    line(text::print_form(user[0]));
    line(text::print_form(user[1]));
    line(text::print_form(static_cast<long long>(nu)));
    for (int k = 3; k <= nu; ++k) line(text::print_form(user[k - 1]));
}

bool write_user_file(const std::string& path, bool first_run, const int* iuser, int ni, const double* user, int nu,
                     std::string* error) {
    if (ni < packed::INT_HEAD || ni > packed::PLACES || nu < 2 || nu > packed::PLACES) {
        if (error)
            *error = path + ": packing of " + std::to_string(ni) + " integers and " + std::to_string(nu) +
                     " doubles does not fit " + std::to_string(packed::PLACES) + " places";
        return false;
    }
    // The whole file is written afresh under a temporary name and renamed, so
    // a full disk leaves the samples of the earlier runs as they were.
    std::string bytes;
    if (!first_run && !files::read_whole(path, &bytes, error)) return false;
    std::ostringstream sample;
    write_sample(sample, iuser, ni, user, nu);
    bytes += sample.str();
    return files::write_atomically(path, bytes, error);
}

}  // namespace lumbrith::userfile
