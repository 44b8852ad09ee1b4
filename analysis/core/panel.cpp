/*
 * Maps the panel's control names and command-line keys onto the PARAMETERS table and onto the text
 * fields of PanelValues, keeps the ESW and ESWmod fields within their range, and turns field texts
 * into numbers, captions and bound messages. type_into finds its target through field(), stores
 * the text and only then applies check_esw_field, so the correction replaces what was typed.
 * labelled_message takes its caption from panel_label, and outside_parameter_bounds reads its
 * bounds from the same table that field() searches.
 */
#include "analysis/core/panel.h"

#include <QString>
#include <cmath>
#include <utility>

#include "common/core/numtext.h"

namespace lumbrith::analysis {

// Rows with an empty key (ENCP and ENCPSINGLE) are skipped by the *p.key test, so an empty key
// matches nothing. The comparison ignores case, so "ESW" and "esw" both find the ESW row.
const ParameterInfo* parameter_by_key(const std::string& key) {
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.key && QString::fromStdString(key).compare(QLatin1String(p.key), Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

// ENCP and ENCPSINGLE get their empty start text. Six boxes start ticked; HAZA, HAZB and HAZA_REDU
// start unticked, and ENCP and ENCPSINGLE stay false here because free_set adds them.
PanelValues::PanelValues() {
    for (const ParameterInfo& p : PARAMETERS) value[p.parameter] = p.start_text;
    for (const Parameter p :
         {Parameter::ESW, Parameter::ESWMOD, Parameter::DSD, Parameter::SWIM, Parameter::DELAY, Parameter::ALERT})
        free[p] = true;
}

// Copies the box states and sets each row whose box name is empty, which in the table are ENCP and
// ENCPSINGLE; the stored `free` itself keeps only what the boxes say.
ParameterSet PanelValues::free_set() const {
    ParameterSet s = free;
    for (const ParameterInfo& p : PARAMETERS)
        if (!*p.box) s[p.parameter] = true;
    return s;
}

// The nine non-parameter fields are searched first, then the parameter rows by field name; rows
// with an empty field are skipped. The returned pointer points into this object and stays valid
// only while it lives.
std::string* PanelValues::field(const std::string& control) {
    const std::pair<const char*, std::string*> fields[] = {{"txtData", &data},   {"txtCovariates", &covariates},
                                                           {"txtHours", &hours}, {"txtEmpty", &empty},
                                                           {"txtDead", &dead},   {"txtLxte", &lxte},
                                                           {"txtTxte", &txte},   {"txtRepeat", &repeat},
                                                           {"txtSeed", &seed}};
    for (const auto& [name, text] : fields)
        if (control == name) return text;
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.field && control == p.field) return &value[p.parameter];
    return nullptr;
}

// For the ESW and ESWmod fields an out-of-range number is replaced by the nearer end of the range,
// e.g. "25" becomes "10" and "0" becomes "0.01", while "abc" stays as typed.
bool PanelValues::type_into(const std::string& control, const std::string& text) {
    std::string* target = field(control);
    if (!target) return false;
    *target = text;
    if (control == parameter_info(Parameter::ESW).field || control == parameter_info(Parameter::ESWMOD).field) {
        const EswFieldCheck check = check_esw_field(text);
        if (!check.corrected.empty()) *target = check.corrected;
    }
    return true;
}

// Plain lexicographic comparison: "  " sorts before 4 blanks because it is a prefix, exactly 4
// blanks is neither before nor after, and "  a" sorts after because 'a' compares above a blank.
bool sorts_before_blanks(const std::string& text, std::size_t n) { return text < std::string(n, ' '); }
bool sorts_after_blanks(const std::string& text, std::size_t n) { return text > std::string(n, ' '); }

EswFieldCheck check_esw_field(const std::string& text) {
    EswFieldCheck check;
    double v = 0;
    // A blank field (a text that does not sort after 4 blanks) holds nothing to check.
    if (!sorts_after_blanks(text, 4) || !read_panel_number(text, v)) return check;
    check.number = true;
    // The range ends are included, so 0.01 and 10 keep an empty correction; 0.3 gives number true
    // and no correction, 12 gives "10".
    if (v < ESW_FIELD_LEAST)
        check.corrected = "0.01";
    else if (v > ESW_FIELD_MOST)
        check.corrected = "10";
    return check;
}

// Linear search of a fixed caption table; the data and covariates fields have no entry, so they
// get an empty caption.
std::string panel_label(const std::string& control) {
    static const std::pair<const char*, const char*> LABELS[] = {
        {"txtHours", "leading 'plane survey hours"},
        {"txtEmpty", "% empty"},
        {"txtDead", "dead time secs"},
        {"txtLxte", "leading 'plane crosstrack error"},
        {"txtTxte", "trailing 'plane crosstrack error"},
        {"txtRepeat", "runs"},
        {"txtSeed", "seed"},
        {"txtESW", "ESW"},
        {"txtESWmod", "ESWmod"},
        {"txtHaza", "haza"},
        {"txtHazb", "hazb"},
        {"txtHaza_redu", "redu"},
        {"txtDsd", "dsd"},
        {"txtSwim", "swim"},
        {"txtDelay", "delay"},
        {"txtAlert", "alert"},
    };
    for (const auto& [name, label] : LABELS)
        if (control == name) return label;
    return {};
}

// The bounds are inclusive; the negated test also reports NaN as outside, because both comparisons
// fail for it. A control that names no parameter row gives an empty text.
std::string outside_parameter_bounds(const std::string& control, double value) {
    for (const ParameterInfo& p : PARAMETERS)
        if (control == p.field && !(value >= p.lower && value <= p.upper))
            return std::string(p.name) + " must lie within its bounds " + text::general(p.lower) + " to " +
                   text::general(p.upper);
    return {};
}

std::string labelled_message(const std::string& message, const std::string& control) {
    const std::string label = panel_label(control);
    // Only a message that begins with the control name followed by a colon is relabelled; e.g.
    // "txtDead: too big" becomes "dead time secs (txtDead): too big", and substr keeps the colon.
    if (label.empty() || message.compare(0, control.size() + 1, control + ":") != 0) return message;
    return label + " (" + control + ")" + message.substr(control.size());
}

// The C locale is tried first, so "0.3" is read as a point form even where the comma is the
// decimal separator; the given locale then allows "0,3". Group separators are refused in both, and
// a result that is not finite is refused too. `value` is written only on success.
bool read_panel_number(const std::string& text, double& value, const QLocale& locale) {
    const QString t = QString::fromStdString(text).trimmed();
    for (QLocale l : {QLocale::c(), locale}) {
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double v = l.toDouble(t, &ok);
        if (ok && std::isfinite(v)) {
            value = v;
            return true;
        }
    }
    return false;
}

}  // namespace lumbrith::analysis
