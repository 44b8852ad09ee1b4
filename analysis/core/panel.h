// The parameter panel as plain values: the eleven model parameters with their
// engine names, bounds, panel fields and check boxes (one table that every list
// of them is built from), the texts of the panel's fields and the states of its
// boxes, and the reading of a field's text as a number.
#pragma once

#include <QLocale>
#include <array>
#include <cstddef>
#include <string>

#include "engine/packing.h"
#include "engine/parameters.h"

namespace lumbrith::analysis {

// One model parameter as the panel shows it.
struct ParameterInfo {
    Parameter parameter;
    const char* name;        // engine name: "ESW" (the engine's PARAMETER_NAMES)
    double lower, upper;     // bounds of the estimation
    const char* field;       // panel field: "txtESW"; "" for ENCP and ENCPSINGLE, which have none
    const char* box;         // check box that sets it free; "" for the two that are always free
    const char* key;         // name on the command line (--free, --set): "esw"; "" when it has no field
    const char* start_text;  // the field's text at start-up
};

// A parameter's panel row: its name and bounds are the engine's
// (engine/parameters.h); the panel adds its field, box, command-line name and
// start-up text.
constexpr ParameterInfo panel_row(Parameter p, const char* field, const char* box, const char* key,
                                  const char* start_text) {
    return {p, parameter_name(p), model_parameter(p).lower, model_parameter(p).upper, field, box, key, start_text};
}

// The rows in the engine's order of the parameters (ALL_PARAMETERS).
inline constexpr std::array<ParameterInfo, PARAMETER_COUNT> PARAMETERS = {{
    panel_row(Parameter::ENCP, "", "", "", ""),
    panel_row(Parameter::ESW, "txtESW", "chkESW", "esw", "0.2"),
    panel_row(Parameter::ESWMOD, "txtESWmod", "chkESWmod", "eswmod", "0.1"),
    panel_row(Parameter::ENCPSINGLE, "", "", "", ""),
    panel_row(Parameter::HAZA, "txtHaza", "chkHaza", "haza", "0.23"),
    panel_row(Parameter::HAZB, "txtHazb", "chkHazb", "hazb", "6.3"),
    panel_row(Parameter::DSD, "txtDsd", "chkDsd", "dsd", "0.2"),
    panel_row(Parameter::SWIM, "txtSwim", "chkSwim", "swim", "0.4"),
    panel_row(Parameter::DELAY, "txtDelay", "chkDelay", "delay", "0.05"),
    panel_row(Parameter::ALERT, "txtAlert", "chkAlert", "alert", "1.1"),
    panel_row(Parameter::HAZA_REDU, "txtHaza_redu", "chkHaza_redu", "haza_redu", "0.8"),
}};

constexpr bool rows_in_engine_order() {
    for (std::size_t i = 0; i < PARAMETERS.size(); ++i)
        if (PARAMETERS[i].parameter != ALL_PARAMETERS[i]) return false;
    return true;
}
static_assert(rows_in_engine_order(), "one panel row per parameter, in the order of ALL_PARAMETERS");

// The panel row of parameter p.
constexpr const ParameterInfo& parameter_info(Parameter p) {
    std::size_t i = 0;
    while (ALL_PARAMETERS[i] != p) ++i;
    return PARAMETERS[i];
}
// The parameter with a panel field of this command-line name (case-insensitive); null when none.
const ParameterInfo* parameter_by_key(const std::string& key);

// The panel's texts and boxes. Parameter texts and boxes are indexed by
// parameter; ENCP and ENCPSINGLE have neither field nor box (their texts stay
// empty, and they are always free). Starts as the window starts.
struct PanelValues {
    std::string data, covariates;
    std::string hours = "50", empty = "70", dead = "300", lxte = "0.0", txte = "0.0", repeat = "1", seed;
    ByParameter<std::string> value;
    ParameterSet free;
    // Parameter fields that the user changed since the last click that
    // latched: the click reads them and latches them anew, so that what runs
    // is what the panel shows.
    ParameterSet relatch;
    bool hazest = false, estimate = false, covariance = false, abort_multi_leading = false;

    PanelValues();
    // The text of a field other than a parameter's by its control name
    // ("txtHours"); null for an unknown name.
    std::string* field(const std::string& control);
    // Puts `text` into the field of this control name as a finished edit of
    // the window's field does, the ESW and ESWmod fields keeping their range
    // (check_esw_field); false for an unknown name.
    bool type_into(const std::string& control, const std::string& text);
    // The parameters the boxes set free, with ENCP and ENCPSINGLE, which have
    // no box and are always free.
    ParameterSet free_set() const;
};

// Comparisons with a text of `n` blanks, character by character: the panel's
// tests for an empty field.
bool sorts_before_blanks(const std::string& text, std::size_t n);
bool sorts_after_blanks(const std::string& text, std::size_t n);

// A path field (data, covariates) counts as empty when its text sorts before
// 13 blanks.
inline constexpr std::size_t PATH_BLANKS = 13;

// True when the covariates field names a file, which the import reads and
// whose estimation runs in Tessamyr: its text sorts after 13 blanks.
inline bool has_covariates(const std::string& covariates) { return sorts_after_blanks(covariates, PATH_BLANKS); }

// True when the covariates field is empty, so that the hazard-rate boxes and
// the pre-estimation may be used: its text sorts before 13 blanks. Exactly 13
// blanks are neither: the boxes take them for a path, the import and the
// estimation for no file.
inline bool covariates_field_empty(const std::string& covariates) {
    return sorts_before_blanks(covariates, PATH_BLANKS);
}

// The range the ESW and ESWmod fields keep: a number below or above it is
// replaced by the nearer end when editing finishes (Return, leaving the field,
// or a click of the main button), never while it is typed, so that "0.3" can
// be typed through its "0".
inline constexpr double ESW_FIELD_LEAST = 0.01;
inline constexpr double ESW_FIELD_MOST = 10;

// What an ESW or ESWmod field does with its text when editing finishes.
struct EswFieldCheck {
    bool number = false;    // a number (after more than 4 blanks' worth of text): the plot can be drawn
    std::string corrected;  // "0.01" or "10" for a number outside the range; empty: the text stays
};
EswFieldCheck check_esw_field(const std::string& text);

// The caption the window shows beside a panel field ("leading 'plane survey
// hours" for txtHours, "ESW" for txtESW); empty for a field without caption
// (the data and covariates fields) and for an unknown name.
std::string panel_label(const std::string& control);

// A message about a panel field that starts with the control's name
// ("txtHours: '0,3' is not a number"), with the caption the user sees put
// first and the name in brackets ("leading 'plane survey hours (txtHours):
// '0,3' is not a number"). Any other message, and one about a field without
// caption, stays as it is.
std::string labelled_message(const std::string& message, const std::string& control);

// The number in a panel field: the whole text (blanks around it allowed) in
// the C form ("0.3", "1e-3") or in the form of `locale` ("0,3" where the comma
// is the decimal separator). Group separators, partial numbers ("0,3" where the
// point is the separator, "12abc") and infinities are not numbers.
bool read_panel_number(const std::string& text, double& value, const QLocale& locale = QLocale::system());

// "DSD must lie within its bounds 0.01 to 1" when `value` in the field of this
// control name lies outside the bounds of its parameter's estimation (a fit
// would start outside the box it searches, a simulation would draw from a
// model no fit can reach); empty within them and for other fields.
std::string outside_parameter_bounds(const std::string& control, double value);

}  // namespace lumbrith::analysis
