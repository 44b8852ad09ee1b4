// The IFAIL table of engine/ifail.h against the places that show it to people:
// the table of docs/engine-api.md, the list in the C header lumbrith.h and the
// refused codes that docs/try_lumbrith.md names.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ifail.h"

namespace lumbrith {
namespace {

struct DocRow {
    int code;
    std::string meaning;
};

std::vector<std::string> source_lines(const std::string& relative) {
    std::ifstream in(std::string(LUMBRITH_SOURCE_DIR) + "/" + relative);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The rows of the markdown table whose header is "| IFAIL | meaning |".
std::vector<DocRow> markdown_rows(const std::vector<std::string>& lines) {
    std::vector<DocRow> rows;
    size_t i = 0;
    while (i < lines.size() && lines[i] != "| IFAIL | meaning |") ++i;
    const std::regex row(R"(^\|\s*(\d+)\s*\|(.*)\|\s*$)");
    for (i += 2; i < lines.size() && !lines[i].empty() && lines[i][0] == '|'; ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, row)) {
            rows.push_back({-1, lines[i]});  // a row the table may not hold: reported by the comparison
            continue;
        }
        rows.push_back({std::stoi(m[1]), trim(m[2])});
    }
    return rows;
}

// The list under "IFAIL on return" of lumbrith.h's comment: " *   N  meaning",
// continued on lines indented past the code.
std::vector<DocRow> header_rows(const std::vector<std::string>& lines) {
    std::vector<DocRow> rows;
    size_t i = 0;
    while (i < lines.size() && lines[i].find("IFAIL on return") == std::string::npos) ++i;
    while (i + 1 < lines.size() && lines[i].find("):") == std::string::npos) ++i;  // the heading's last line
    const std::regex first(R"(^ \*\s+(\d+)  (\S.*)$)"), more(R"(^ \*\s{5,}(\S.*)$)");
    for (++i; i < lines.size(); ++i) {
        std::smatch m;
        if (std::regex_match(lines[i], m, first))
            rows.push_back({std::stoi(m[1]), m[2]});
        else if (!rows.empty() && std::regex_match(lines[i], m, more))
            rows.back().meaning += " " + std::string(m[1]);
        else
            break;
    }
    return rows;
}

void expect_same_as_table(const std::vector<DocRow>& rows, const char* where) {
    ASSERT_EQ(static_cast<int>(rows.size()), IFAIL_COUNT) << where << " lists another number of codes";
    for (int i = 0; i < IFAIL_COUNT; ++i) {
        EXPECT_EQ(rows[i].code, IFAIL_TABLE[i].code) << where << ", row " << i + 1;
        EXPECT_EQ(rows[i].meaning, IFAIL_TABLE[i].meaning) << where << ", code " << rows[i].code;
    }
}

TEST(IfailTable, EngineApiManualShowsEveryCodeWithItsMeaning) {
    const auto lines = source_lines("docs/engine-api.md");
    ASSERT_FALSE(lines.empty()) << "docs/engine-api.md not found";
    expect_same_as_table(markdown_rows(lines), "docs/engine-api.md");
}

TEST(IfailTable, PublicCHeaderListsEveryCodeWithItsMeaning) {
    const auto lines = source_lines("engine/lumbrith.h");
    ASSERT_FALSE(lines.empty()) << "engine/lumbrith.h not found";
    expect_same_as_table(header_rows(lines), "engine/lumbrith.h");
}

TEST(IfailTable, RefusedCodesAreTheOnesThatMinimiseNothing) {
    // The codes given before any evaluation (the minimiser tests show it); the
    // ends of a search (0, 4, 5, 10, 11) and the re-entrant call (8) refuse no input.
    EXPECT_EQ(ifail_refusal_codes(), "1, 2, 3, 6, 7 or 9");
    EXPECT_FALSE(ifail_refuses_input(-1));
    EXPECT_FALSE(ifail_refuses_input(IFAIL_COUNT));
    EXPECT_STREQ(ifail_text(IFAIL_COUNT), "unknown result code");
}

TEST(IfailTable, TryLumbrithManualNamesTheRefusedCodes) {
    std::stringstream text;
    for (const std::string& line : source_lines("docs/try_lumbrith.md")) text << line << ' ';
    EXPECT_NE(text.str().find("IFAIL " + ifail_refusal_codes() + ";"), std::string::npos)
        << "docs/try_lumbrith.md should name the refused codes as \"IFAIL " << ifail_refusal_codes() << ";\"";
}

}  // namespace
}  // namespace lumbrith
