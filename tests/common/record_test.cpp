// The record rule of the text files: one table of lines and the records read
// from them one after another, read as bytes and as QString alike.
#include "common/core/record.h"

#include <gtest/gtest.h>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace {

using lumbrith::text::find_record;
using lumbrith::text::RecordSpan;

struct RecordCase {
    const char* line;
    std::vector<std::string> records;  // read in turn until the line ends
};

const RecordCase CASES[] = {
    {"", {""}},
    {"abc", {"abc"}},
    {"abc,def", {"abc", "def"}},
    {"abc,", {"abc", ""}},
    {",abc", {"", "abc"}},
    {"  abc", {"abc"}},
    {"\tabc", {"abc"}},                    // a tab is a blank
    {" \t \tabc, \tdef", {"abc", "def"}},  // blanks and tabs mixed
    {"abc  ", {"abc  "}},                  // trailing blanks stay
    {"a b,c", {"a b", "c"}},               // inner blanks stay
    {"\"a,b\",c", {"a,b", "c"}},           // a comma inside quotes
    {"  \"a,b\"", {"a,b"}},                // blanks before the quote
    {"\"  a\"", {"  a"}},                  // blanks inside the quotes stay
    {"\"abc", {"abc"}},                    // an unclosed quote runs to the end
    {"\"abc\"def,ghi", {"abc", "ghi"}},    // after the closing quote: to the comma
    {"\"\",x", {"", "x"}},
    {"a\"b\",c", {"a\"b\"", "c"}},  // a quote not at the start is kept
    {"1, 2,\t3", {"1", "2", "3"}},
};

template <class Line>
std::vector<std::string> read_all(const Line& line, auto to_std) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const RecordSpan span = find_record(line, pos);
        out.push_back(to_std(line, span));
        if (span.last) break;
        EXPECT_GT(span.next, pos) << "a comma-ended record moves reading on";
        if (span.next <= pos) break;
        pos = span.next;
    }
    return out;
}

TEST(RecordRule, ReadsTheRecordsOfEachLine) {
    for (const RecordCase& c : CASES) {
        const std::string bytes = c.line;
        const auto from_bytes = [](const auto& l, const RecordSpan& s) {
            return std::string(l.substr(s.value_begin, s.value_end - s.value_begin));
        };
        EXPECT_EQ(read_all(bytes, from_bytes), c.records) << "line [" << c.line << "]";
        EXPECT_EQ(read_all(std::string_view(bytes), from_bytes), c.records) << "line [" << c.line << "] as a view";

        const QString text = QString::fromUtf8(c.line);
        const auto from_qstring = [](const QString& l, const RecordSpan& s) {
            return l.mid(static_cast<qsizetype>(s.value_begin), static_cast<qsizetype>(s.value_end - s.value_begin))
                .toStdString();
        };
        EXPECT_EQ(read_all(text, from_qstring), c.records) << "line [" << c.line << "] as QString";
    }
}

TEST(RecordRule, TellsQuotedValuesAndTheLastRecord) {
    const RecordSpan quoted = find_record(std::string_view("  \"x\",y"), 0);
    EXPECT_TRUE(quoted.quoted);
    EXPECT_FALSE(quoted.last);
    EXPECT_EQ(quoted.next, 6u);

    const RecordSpan plain = find_record(std::string_view("y"), 0);
    EXPECT_FALSE(plain.quoted);
    EXPECT_TRUE(plain.last);
    EXPECT_EQ(plain.next, 1u);

    // Reading from past the end gives an empty last record.
    const RecordSpan past = find_record(std::string_view("ab"), 5);
    EXPECT_EQ(past.value_begin, past.value_end);
    EXPECT_TRUE(past.last);
    EXPECT_EQ(past.next, 2u);
}

}  // namespace
