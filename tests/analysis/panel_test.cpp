// The panel's plain rules: which texts count as an empty path field, and the
// range the ESW and ESWmod fields keep.
#include "analysis/core/panel.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/core/run_control.h"

namespace lumbrith::analysis {
namespace {

const std::string BLANKS_12(12, ' '), BLANKS_13(13, ' '), BLANKS_14(14, ' ');

// The covariates field: a file for the import and estimation only after 13
// blanks; empty for the hazard-rate boxes only before them; exactly 13 blanks
// are neither. Characters compare as unsigned codes, so a non-ASCII name (UTF-8
// bytes above 0x7f) is a path.
// The panel's start-up texts are the engine's start values, and its bounds the
// engine's: the window shows what an estimation from nothing would start from.
TEST(Panel, ParameterRowsAgreeWithTheEngineTable) {
    for (const ParameterInfo& p : PARAMETERS) {
        const ModelParameter& m = model_parameter(p.parameter);
        EXPECT_EQ(&parameter_info(p.parameter), &p) << p.name;
        EXPECT_STREQ(p.name, m.name) << p.name;
        EXPECT_EQ(p.lower, m.lower) << p.name;
        EXPECT_EQ(p.upper, m.upper) << p.name;
        if (*p.start_text) {
            EXPECT_EQ(std::stod(p.start_text), m.start) << p.name;
        }
    }
}

TEST(Panel, CovariatesFieldAgainstThirteenBlanks) {
    const struct {
        std::string text;
        bool has_file, empty;
    } cases[] = {
        {"", false, true},
        {BLANKS_12, false, true},
        {BLANKS_13, false, false},
        {BLANKS_14, true, false},
        {"hazard.txt", true, false},
        {" a", true, false},
        {"\t" + BLANKS_14, false, true},
        {"\xc3\xa9t\xc3\xa9.txt", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_covariates(c.text), c.has_file) << '"' << c.text << '"';
        EXPECT_EQ(covariates_field_empty(c.text), c.empty) << '"' << c.text << '"';
    }
}

// The data field selects the simulation by the same test as the hazard boxes.
TEST(Panel, DataFieldSelectsTheSimulationBeforeThirteenBlanks) {
    EXPECT_EQ(mode_for_data(""), Mode::Simulate);
    EXPECT_EQ(mode_for_data(BLANKS_12), Mode::Simulate);
    EXPECT_EQ(mode_for_data(BLANKS_13), Mode::Import);
    EXPECT_EQ(mode_for_data("porpoise"), Mode::Import);
}

// A number below 0.01 or above 10 is replaced by the nearer end; the ends
// themselves, numbers inside, blank texts and texts that are no number stay.
TEST(Panel, StripWidthFieldKeepsItsRange) {
    const struct {
        const char* text;
        bool number;
        const char* corrected;
    } cases[] = {
        {"0", true, "0.01"}, {"-5", true, "0.01"},  {"0.0099", true, "0.01"}, {"0.01", true, ""},
        {"0.3", true, ""},   {"10", true, ""},      {"10.001", true, "10"},   {"12", true, "10"},
        {"1e3", true, "10"}, {"   12", true, "10"}, {"", false, ""},          {"    ", false, ""},
        {"\t12", false, ""}, {"abc", false, ""},    {"12abc", false, ""},
    };
    for (const auto& c : cases) {
        const EswFieldCheck check = check_esw_field(c.text);
        EXPECT_EQ(check.number, c.number) << '"' << c.text << '"';
        EXPECT_EQ(check.corrected, c.corrected) << '"' << c.text << '"';
    }
}

// Typing into the panel by control name: the range holds for ESW and ESWmod
// only; an unknown control is refused and changes nothing.
TEST(Panel, TypingIntoAFieldKeepsTheStripWidthRange) {
    PanelValues p;
    EXPECT_TRUE(p.type_into("txtESW", "12"));
    EXPECT_EQ(p.value[Parameter::ESW], "10");
    EXPECT_TRUE(p.type_into("txtESWmod", "0.001"));
    EXPECT_EQ(p.value[Parameter::ESWMOD], "0.01");
    EXPECT_TRUE(p.type_into("txtESWmod", "0.5"));
    EXPECT_EQ(p.value[Parameter::ESWMOD], "0.5");
    EXPECT_TRUE(p.type_into("txtHours", "12"));
    EXPECT_EQ(p.hours, "12");
    EXPECT_TRUE(p.type_into("txtDsd", "12"));
    EXPECT_EQ(p.value[Parameter::DSD], "12");
    const PanelValues before = p;
    EXPECT_FALSE(p.type_into("txtNothing", "1"));
    EXPECT_EQ(p.value, before.value);
    EXPECT_EQ(p.hours, before.hours);
}

// A message about a field puts the field's caption first and its name in
// brackets; other messages stay as they are.
TEST(Panel, MessagesAboutAFieldLeadWithItsCaption) {
    const struct {
        const char* message;
        const char* control;
        const char* shown;
    } cases[] = {
        {"txtHours: '0,3' is not a number", "txtHours",
         "leading 'plane survey hours (txtHours): '0,3' is not a number"},
        {"txtESWmod: 'x' is not a number", "txtESWmod", "ESWmod (txtESWmod): 'x' is not a number"},
        {"txtHaza_redu: 'x' is not a number", "txtHaza_redu", "redu (txtHaza_redu): 'x' is not a number"},
        {"txtSeed: '1.5' is not a whole number", "txtSeed", "seed (txtSeed): '1.5' is not a whole number"},
        {"txtESW: 'x' is not a number", "txtESWmod", "txtESW: 'x' is not a number"},  // another field's
        {"cancelled", "", "cancelled"},
        {"txtData: x", "txtData", "txtData: x"},  // no caption
    };
    for (const auto& c : cases) EXPECT_EQ(labelled_message(c.message, c.control), c.shown);
    for (const ParameterInfo& p : PARAMETERS) {
        if (*p.field) {
            EXPECT_FALSE(panel_label(p.field).empty()) << p.field;
        }
    }
    EXPECT_EQ(panel_label("txtNothing"), "");
}

}  // namespace
}  // namespace lumbrith::analysis
