// The record rule of the programs' text files (the survey files, the map file,
// review.ini): a record runs from where reading stands to the end of its line
// or to the first comma; leading blanks and tabs are dropped, and a value that
// starts with a double quote loses its quotes (an unclosed quote runs to the
// end of the line). After a closing quote, reading goes on past the next comma.
//
// The rule is written once, over any text whose characters compare with
// char16_t: std::string, std::string_view and QString.
#pragma once

#include <cstddef>
#include <type_traits>

namespace lumbrith::text {

// Where one record stands in its line: the value is [value_begin, value_end),
// and the next record starts at `next` (just past the comma that ends this
// one, or the end of the line).
struct RecordSpan {
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
    std::size_t next = 0;
    bool quoted = false;
    bool last = true;  // no comma ended it: it ran to the end of the line
};

inline bool is_record_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Character `i` of `line` as a UTF-16 unit (a byte of a std::string counts as
// itself, a QChar as its unicode()).
template <class Line>
char16_t char16_of(const Line& line, std::size_t i) {
    const auto c = line[static_cast<decltype(line.size())>(i)];
    if constexpr (std::is_integral_v<decltype(c)>)
        return static_cast<unsigned char>(c);
    else
        return c.unicode();
}

// The record of `line` that starts at `pos`; `line` holds one line without its
// line end.
template <class Line>
RecordSpan find_record(const Line& line, std::size_t pos) {
    const auto size = static_cast<std::size_t>(line.size());
    RecordSpan span;
    std::size_t p = pos < size ? pos : size;
    while (p < size && is_record_blank(char16_of(line, p))) ++p;
    std::size_t stop = p;  // where the search for the ending comma starts
    if (p < size && char16_of(line, p) == u'"') {
        std::size_t close = p + 1;
        while (close < size && char16_of(line, close) != u'"') ++close;
        span.quoted = true;
        span.value_begin = p + 1;
        span.value_end = close;
        stop = close;
    } else {
        span.value_begin = p;
    }
    while (stop < size && char16_of(line, stop) != u',') ++stop;
    if (!span.quoted) span.value_end = stop;
    span.last = stop >= size;
    span.next = stop < size ? stop + 1 : size;
    return span;
}

}  // namespace lumbrith::text
