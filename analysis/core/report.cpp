/*
 * Builds a self-contained HTML report of one fit and writes it into a folder that replaces any
 * earlier folder in one step. fit_report gathers survey counts, parameter rows, trackline
 * detection and goodness of fit into a ReportInput. write_report then runs the figure callback
 * inside a fresh temporary folder, lists the PNG files it left there, renders report_html into
 * index.html, and write_folder_atomically moves the folder into place. Text taken from input
 * passes through html_escape before it enters markup; cells built by the helpers arrive already
 * escaped and are inserted as they are.
 */
#include "analysis/core/report.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "analysis/core/abundance_report.h"
#include "analysis/core/panel.h"
#include "analysis/core/run_control.h"
#include "analysis/core/strata.h"
#include "common/core/atomic_file.h"
#include "common/core/numtext.h"
#include "engine/ifail.h"

namespace lumbrith::analysis {

// Replaces the five characters that have a meaning in HTML text and quoted attribute values, so a
// survey name or path that contains quotes can sit inside an attribute. For example, a<b & "c"
// becomes a&lt;b &amp; &quot;c&quot;. Every other byte, UTF-8 included, passes through unchanged.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    return out;
}

namespace {

// Codes 1 and 2 are the two surveyed conditions; any other code, 0 or negative ones included, is
// reported as not surveyed.
const char* condition_name(int code) {
    switch (code) {
        case 1:
            return "good";
        case 2:
            return "moderate";
        default:
            return "not surveyed";
    }
}

// A value of a table cell: six significant digits, "-" where there is none.
std::string cell(const std::optional<double>& v) { return html_escape(printed_cell(v)); }
std::string cell(double v) { return cell(std::optional<double>(v)); }

// One table: a header row and body rows of cells already escaped.
std::string table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
    // Only the header texts are escaped here. Body cells must already be escaped or be deliberate
    // markup, such as the bold text of the bound column.
    std::string t = "<table>\n<tr>";
    for (const std::string& h : header) t += "<th>" + html_escape(h) + "</th>";
    t += "</tr>\n";
    for (const auto& row : rows) {
        t += "<tr>";
        for (const std::string& c : row) t += "<td>" + c + "</td>";
        t += "</tr>\n";
    }
    return t + "</table>\n";
}

// The id goes in unescaped, and every call in this file passes a fixed literal; the title is
// escaped, and the body is taken as finished HTML.
std::string section(const std::string& id, const std::string& title, const std::string& body) {
    return "<section id=\"" + id + "\">\n<h2>" + html_escape(title) + "</h2>\n" + body + "</section>\n";
}

std::string paragraph(const std::string& text) { return "<p>" + html_escape(text) + "</p>\n"; }

}  // namespace

// Legs are grouped by 0 for circle-back or 1 for single, then by condition text, so the map lists
// every circle-back row before the single rows, each set ordered by condition. For example, two
// circle-back good / moderate legs of 3.5 and 4 km make one row of 2 legs and 7.5 km.
DataSummary summarise_data(const SurveyTables& tables) {
    DataSummary d;
    std::map<std::pair<int, std::string>, EffortRow> rows;  // circle-back first, then single
    for (const SurveyLeg& leg : survey_legs(tables)) {
        const bool circle = leg.kind == LegKind::CircleBack;
        const std::string condition =
            std::string(condition_name(leg.left_code)) + " / " + condition_name(leg.right_code);
        EffortRow& row = rows[{circle ? 0 : 1, condition}];
        row.kind = circle ? "circle-back" : "single";
        row.condition = condition;
        ++row.legs;
        row.km += leg.length_km;
    }
    for (auto& [key, row] : rows) d.effort.push_back(row);
    // A leading-table row counts as a leading sighting when its column 6 is positive and as a
    // single-leg sighting otherwise; rows are numbered 1 to NL.
    for (int l = 1; l <= tables.NL; ++l) (tables.DL(l, 6) > 0 ? d.leading : d.single) += 1;
    d.trailing = tables.NT;
    d.circles = tables.NGROUP;
    d.multi_leading = tables.multi_L_groups;
    return d;
}

// An unknown name gives two empty strings, which the unit and meaning columns then show as empty
// cells.
std::pair<std::string, std::string> parameter_unit_and_meaning(const std::string& name) {
    static const std::map<std::string, std::pair<std::string, std::string>> meanings = {
        {"ENCP", {"animals per km²", "density of animals available to the circle-backs, multiplying the strip area"}},
        {"ESW",
         {"km",
          "effective strip width of one pass in good conditions, both sides together: the integral of the "
          "detection function over the strip"}},
        {"ESWMOD", {"km", "effective strip width of one pass in moderate conditions"}},
        {"ENCPSINGLE", {"animals per km²", "density applied to the single (effort) legs and their sightings"}},
        {"HAZA", {"km", "scale of the hazard-rate detection function in good conditions"}},
        {"HAZB", {"none", "shape of the hazard-rate detection function (steepness of its shoulder)"}},
        {"DSD",
         {"km",
          "dispersion of the animals' movement between the passes: standard deviation of each displacement "
          "component"}},
        {"SWIM", {"m/s", "directed swimming speed of the animals between the passes"}},
        {"DELAY", {"km", "along-track shift of the trailing-pass positions relative to the leading pass"}},
        {"ALERT", {"none", "multiplier on detection during the trailing pass"}},
        {"HAZA_REDU", {"none", "factor on HAZA in moderate conditions (scale there HAZA_REDU·HAZA)"}},
    };
    const auto it = meanings.find(name);
    return it == meanings.end() ? std::pair<std::string, std::string>{} : it->second;
}

// Builds one row per PARAMETERS entry in the panel's order. A profile standard deviation exists
// only for ESW and ESWMOD, from the diagonal entries c11 and c22, and is used only for free
// parameters. A bootstrap summary for the same parameter then overwrites se and both interval
// ends, so the bootstrap takes precedence when both exist.
std::vector<ReportParameter> report_parameters(const FitResult& r, const ParameterSet& free,
                                               const BootstrapSummary* bootstrap) {
    std::vector<ReportParameter> rows;
    for (const ParameterInfo& p : PARAMETERS) {
        ReportParameter row;
        row.name = p.name;
        row.estimate = r.estimates[p.parameter];
        row.free = free[p.parameter];
        // The tolerance of the estimation's own bound warning.
        const double tolerance = 1e-6 * (p.upper - p.lower);
        // For bounds 0.01 to 1 the tolerance is 9.9e-7, so an estimate of 0.0100005 counts as on
        // the lower bound; held parameters are never flagged.
        row.on_bound = row.free && (row.estimate <= p.lower + tolerance || row.estimate >= p.upper - tolerance);
        std::optional<double> sd;
        if (r.sd && p.parameter == Parameter::ESW && r.sd->sd_esw_ok) sd = std::sqrt(r.sd->c11);
        if (r.sd && p.parameter == Parameter::ESWMOD && r.sd->sd_eswmod_ok) sd = std::sqrt(r.sd->c22);
        if (sd && row.free) {
            row.se = sd;
            // Normal 95 % interval: an estimate of 0.2 with sd 0.05 gives 0.102 to 0.298.
            row.low = row.estimate - 1.96 * *sd;
            row.high = row.estimate + 1.96 * *sd;
            row.uncertainty_source = "profile (--sd), estimate ± 1.96 SE";
        }
        if (bootstrap)
            for (const ParameterSummary& b : bootstrap->parameters)
                if (b.parameter == p.parameter) {
                    row.se = b.standard_error;
                    row.low = b.low;
                    row.high = b.high;
                    row.uncertainty_source = "bootstrap, 95 % percentile interval";
                }
        rows.push_back(row);
    }
    return rows;
}

// The list is built once on first use and then shared. fit_section walks it once for the headers
// and once per row for the cells, so headers and cells stay aligned. Each lambda returns escaped
// HTML except the bound column, whose bold markup is intended.
const std::vector<FitColumn>& fit_columns() {
    using P = ReportParameter;
    static const std::vector<FitColumn> columns = {
        {"parameter", [](const P& p) { return html_escape(p.name); }},
        {"estimate", [](const P& p) { return cell(p.estimate); }},
        {"SE", [](const P& p) { return cell(p.se); }},
        {"CV",
         [](const P& p) {
             // The CV is left empty when there is no SE or the estimate is zero, which avoids a
             // division by zero; an SE of 0.02 on an estimate of -0.4 gives 0.05.
             return cell(p.se && p.estimate != 0 ? std::optional<double>(*p.se / std::fabs(p.estimate)) : std::nullopt);
         }},
        {"95 % low", [](const P& p) { return cell(p.low); }},
        {"95 % high", [](const P& p) { return cell(p.high); }},
        {"unit", [](const P& p) { return html_escape(parameter_unit_and_meaning(p.name).first); }},
        {"status", [](const P& p) { return std::string(p.free ? "estimated" : "held"); }},
        {"bound", [](const P& p) { return std::string(p.on_bound ? "<b>on a bound</b>" : ""); }},
        {"interval", [](const P& p) { return html_escape(p.uncertainty_source); }},
        {"meaning", [](const P& p) { return html_escape(parameter_unit_and_meaning(p.name).second); }},
    };
    return columns;
}

// The file is streamed through the hash and the digest returned as hex. A file that cannot be
// opened or read gives an empty string, which run_section prints as "(cannot be read)".
std::string file_sha256(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex().toStdString();
}

namespace {

// Leg and sighting counts are written as integers; only the km column goes through the six-digit
// cell format.
std::string data_section(const DataSummary& d) {
    std::vector<std::vector<std::string>> rows;
    for (const EffortRow& e : d.effort)
        rows.push_back({html_escape(e.kind), html_escape(e.condition), std::to_string(e.legs), cell(e.km)});
    std::string body = "<h3>Effort by kind of leg and condition (left / right side)</h3>\n" +
                       table({"kind", "condition", "legs", "km"}, rows);
    body += "<h3>Sightings by kind</h3>\n" +
            table({"kind", "sightings"}, {{"leading pass (circle-back legs)", std::to_string(d.leading)},
                                          {"single legs", std::to_string(d.single)},
                                          {"trailing pass: potential re-sightings", std::to_string(d.trailing)}});
    body += paragraph("Circles flown: " + std::to_string(d.circles) + " (one per circle-back leg); " +
                      std::to_string(d.multi_leading) + " with more than one leading sighting.");
    return section("data", "Data", body);
}

std::string fit_section(const ReportInput& in) {
    std::vector<std::string> header;
    for (const FitColumn& c : fit_columns()) header.push_back(c.header);
    std::vector<std::vector<std::string>> rows;
    for (const ReportParameter& p : in.parameters) {
        rows.emplace_back();
        for (const FitColumn& c : fit_columns()) rows.back().push_back(c.cell(p));
    }
    std::string body = table(header, rows);
    body += paragraph("Negative log-likelihood (logL) " + printed_cell(in.negative_log_likelihood) + ", IFAIL " +
                      std::to_string(in.ifail) + ": " + ifail_text(in.ifail) + ".");
    return section("fit", "Fit", body);
}

// Without g(0), because the detection functions could not be scaled, the section keeps its id and
// title but holds only the explanation.
std::string g0_section(const ReportInput& in) {
    if (!in.g0)
        return section("g0", "g(0) and mean detection probability",
                       paragraph("g(0) cannot be formed: the detection functions cannot be scaled."));
    const TracklineDetection& t = *in.g0;
    std::string body =
        table({"condition", "g(0)", "SE g(0)", "mean detection probability in the 1 km strip", "SE"},
              {{"good", cell(t.good), cell(t.se_good), cell(t.mean_good), cell(t.se_mean_good)},
               {"moderate", cell(t.moderate), cell(t.se_moderate), cell(t.mean_moderate), cell(t.se_mean_moderate)}});
    body += paragraph(
        "g(0) is the detection probability on the track line, ESW/HZGOOD and ESWMOD/HZMOD cut to 1; "
        "the mean is ESW (or ESWMOD) over the 1 km strip. Standard errors by the delta method from --sd.");
    if (!in.g0_note.empty()) body += paragraph("Note: " + in.g0_note + ".");
    return section("g0", "g(0) and mean detection probability", body);
}

// A null pointer means the fit used a covariates file, since fit_report leaves gof unset in that
// case.
std::string gof_section(const GoodnessOfFit* g) {
    if (!g)
        return section("gof", "Goodness of fit",
                       paragraph("Not formed: the estimation with a covariates file has no single detection function "
                                 "to test."));
    std::string body = paragraph("n = " + std::to_string(g->n) +
                                 " leading-pass and single sightings within the strip (|y| <= 0.5 km); " +
                                 std::to_string(g->beyond) + " beyond it left out.");
    if (!g->valid) return section("gof", "Goodness of fit", body + paragraph("Not formed: " + g->message));
    const EdfTests& e = g->edf;
    body += table({"test", "statistic", "p"}, {{"Cramér–von Mises W²", cell(e.cvm_w2), cell(e.cvm_p)},
                                               {"Kolmogorov–Smirnov D", cell(e.ks_d), cell(e.ks_p)}});
    std::vector<std::vector<std::string>> rows;
    for (const ChiSquareBin& b : g->chisq.bins) {
        // A bin with no expected count adds 0 rather than dividing by zero; observed 8 against
        // expected 5 gives 1.8.
        const double part = b.expected > 0 ? (b.observed - b.expected) * (b.observed - b.expected) / b.expected : 0;
        rows.push_back({cell(b.lower), cell(b.upper), cell(b.observed), cell(b.expected), cell(part)});
    }
    body += "<h3>χ² table of perpendicular distance |y|, bins pooled to an expected count of at least 5</h3>\n" +
            table({"lower (km)", "upper (km)", "observed", "expected", "(o−e)²/e"}, rows);
    // When the chi-square p is absent, its note is printed in place of a p value.
    body += paragraph("χ² " + printed_cell(g->chisq.statistic) + ", df " + std::to_string(g->chisq.df) +
                      (g->chisq.p ? ", p " + printed_cell(g->chisq.p) : ": " + g->chisq.note));
    return section("gof", "Goodness of fit", body);
}

// Rows are printed in the order given, which order_by_aic sorts by least AIC. The sd columns show
// the placeholder where the profile sd was not formed.
std::string models_section(const std::vector<ModelRow>& models) {
    std::vector<std::vector<std::string>> rows;
    for (const ModelRow& m : models)
        rows.push_back({html_escape(m.free_list), std::to_string(m.k), cell(m.f), cell(m.aic), cell(m.delta_aic),
                        cell(m.esw), cell(m.have_sd_esw ? std::optional<double>(m.sd_esw) : std::nullopt),
                        cell(m.eswmod), cell(m.have_sd_eswmod ? std::optional<double>(m.sd_eswmod) : std::nullopt),
                        std::to_string(m.ifail)});
    std::string body = paragraph(
        "Models by AIC = 2 logL + 2k (k estimated parameters); the fit above and every "
        "other section are those of the first row, the model of least AIC.");
    body += table({"free list", "k", "logL", "AIC", "ΔAIC", "ESW", "sd ESW", "ESWMOD", "sd ESWMOD", "IFAIL"}, rows);
    return section("models", "Model comparison", body);
}

// The counts of used, failed and on-bound replicates come from the summary, and the table lists
// only the parameters present there, in its order.
std::string bootstrap_section(const BootstrapFacts& b) {
    std::string body =
        paragraph(std::to_string(b.replicates) + " replicates of " + std::to_string(b.circle_legs) +
                  " circle-back legs and " + std::to_string(b.single_legs) + " single legs, seed " +
                  std::to_string(b.seed) + "; used " + std::to_string(b.summary.used) + ", failed fits left out " +
                  std::to_string(b.summary.failed) + ", on a bound (kept) " + std::to_string(b.summary.on_bound) + ".");
    std::vector<std::vector<std::string>> rows;
    for (const ParameterSummary& p : b.summary.parameters)
        rows.push_back({html_escape(parameter_name(p.parameter)), cell(p.estimate), cell(p.standard_error),
                        cell(p.bias), cell(p.low), cell(p.high)});
    body += table({"parameter", "estimate", "SE", "bias", "2.5 %", "97.5 %"}, rows);
    return section("bootstrap", "Bootstrap over effort legs", body);
}

// The columns come from shown_columns for the report output; the bootstrap columns appear only
// when at least one replicate was used. Every cell, including the notes joined with "; ", is
// escaped here.
std::string abundance_section(const AbundanceTable& t) {
    const std::vector<const AbundanceColumn*> columns = shown_columns(TableOutput::Report, t.bootstrap_used > 0);
    std::vector<std::string> header = {"stratum"};
    for (const AbundanceColumn* c : columns) header.push_back(c->label);
    header.push_back("notes");
    std::vector<std::vector<std::string>> rows;
    for (const AbundanceRow* r : table_rows(t)) {
        rows.push_back({html_escape(r->stratum)});
        for (const AbundanceColumn* c : columns)
            rows.back().push_back(html_escape(column_cell(*c, *r, TableOutput::Report)));
        std::string notes;
        for (const std::string& n : r->notes) notes += (notes.empty() ? "" : "; ") + n;
        rows.back().push_back(html_escape(notes));
    }
    std::string body = table(header, rows);
    body += paragraph(
        "Density D and abundance N with 95 % intervals (log-normal, Satterthwaite degrees of freedom); "
        "the last row is the survey total. See docs/abundance.md.");
    for (const std::string& w : t.warnings) body += paragraph("Warning: " + w);
    return section("abundance", "Density and abundance by stratum", body);
}

// Each name serves as image source, alt text and caption. The names are bare file names in the
// report folder, so each link is relative to index.html.
std::string figures_section(const std::vector<std::string>& figures) {
    std::string body;
    for (const std::string& f : figures)
        body += "<figure><img src=\"" + html_escape(f) + "\" alt=\"" + html_escape(f) + "\"><figcaption>" +
                html_escape(f) + "</figcaption></figure>\n";
    if (figures.empty()) body = paragraph("No figures were drawn.");
    return section("figures", "Figures", body);
}

// A digest is hex digits and goes in unescaped; an empty digest marks a file that could not be
// read.
std::string run_section(const ReportInput& in) {
    std::vector<std::vector<std::string>> files;
    for (const InputFile& f : in.inputs)
        files.push_back({html_escape(f.path), f.sha256.empty() ? "(cannot be read)" : "<code>" + f.sha256 + "</code>"});
    std::string body = table({"item", "value"}, {{"program", html_escape("Quorvel " + in.version)},
                                                 {"command line", "<code>" + html_escape(in.command_line) + "</code>"},
                                                 {"seed", html_escape(in.seed)}});
    body += "<h3>Input files</h3>\n" + table({"file", "SHA-256"}, files);
    return section("run", "Run", body);
}

std::string method_section() {
    std::string body = paragraph(
        "The parameters are estimated by maximum likelihood from the leading-pass, trailing-pass and single "
        "sightings of the circle-back survey, the hazard-rate detection function of perpendicular distance "
        "by condition, and the movement of the animals between the passes as in "
        "distance sampling (Buckland et al. 2001).");
    body += paragraph(
        "Goodness of fit: u = F(y) of each sighting under its leg's fitted distance distribution, integrated by "
        "adaptive Gauss–Kronrod quadrature; Cramér–von Mises W² with the asymptotic p-value of Anderson and "
        "Darling (1952), Kolmogorov–Smirnov D with Kolmogorov's limiting distribution, and a χ² table "
        "(Buckland et al. 2001, ch. 3).");
    body += paragraph(
        "Density and abundance by stratum: encounter-rate variance over the sampling units (Fewster et al. 2009), "
        "detection variance by the delta method, log-normal intervals with Satterthwaite degrees of freedom; "
        "the bootstrap resamples the effort legs (within strata when given).");
    body +=
        "<ul>\n"
        "<li>Anderson, T. W. and Darling, D. A. (1952). Asymptotic theory of certain goodness of fit criteria based "
        "on stochastic processes. Annals of Mathematical Statistics 23, 193–212.</li>\n"
        "<li>Buckland, S. T., Anderson, D. R., Burnham, K. P., Laake, J. L., Borchers, D. L. and Thomas, L. (2001). "
        "Introduction to Distance Sampling. Oxford University Press.</li>\n"
        "<li>Fewster, R. M., Buckland, S. T., Burnham, K. P., Borchers, D. L., Jupp, P. E., Laake, J. L. and "
        "Thomas, L. (2009). Estimating the encounter rate variance in distance sampling. Biometrics 65, "
        "225–236.</li>\n"
        "</ul>\n";
    return section("method", "Method and references", body);
}

// Embedded in the page head, so the report needs no separate stylesheet; the warning class colours
// the page-level warnings.
const char* const STYLE =
    "body{font-family:sans-serif;margin:2em;max-width:1200px;color:#111}"
    "table{border-collapse:collapse;margin:0.5em 0 1em}"
    "th,td{border:1px solid #999;padding:2px 6px;text-align:left;vertical-align:top;font-size:90%}"
    "th{background:#e8e8e8}figure{margin:1em 0}img{max-width:100%;border:1px solid #ccc}"
    "code{word-break:break-all}.warning{color:#a00}";

}  // namespace

// Warnings come before every section. Data, fit, g(0), goodness of fit, figures, run and method
// always appear, each with an explanation when its content cannot be formed; model comparison,
// bootstrap and abundance appear only when their inputs are present.
std::string report_html(const ReportInput& in) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       html_escape("Quorvel report: " + in.survey) + "</title>\n<style>" + STYLE +
                       "</style>\n</head>\n<body>\n<h1>" + html_escape("Quorvel report: " + in.survey) + "</h1>\n";
    for (const std::string& w : in.warnings) page += "<p class=\"warning\">Warning: " + html_escape(w) + "</p>\n";
    page += data_section(in.data) + fit_section(in) + g0_section(in) + gof_section(in.gof ? &*in.gof : nullptr);
    if (!in.models.empty()) page += models_section(in.models);
    if (in.bootstrap) page += bootstrap_section(*in.bootstrap);
    if (in.abundance) page += abundance_section(*in.abundance);
    page += figures_section(in.figures) + run_section(in) + method_section();
    return page + "</body>\n</html>\n";
}

// Only regular files whose extension is exactly ".png" count, so ".PNG" does not. An error opening
// the folder is caught in ec rather than thrown, giving an empty list. The names are sorted so the
// order of the figures does not depend on directory order.
std::vector<std::string> png_files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".png") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fills a new hidden sibling folder through the callback and only then gives it the final name, so
// the target is either left alone or replaced as a whole. A trailing slash is handled: "out/rep/"
// has an empty filename, so name and parent are taken one level up, giving the pattern
// "out/.rep.tmp-XXXXXX". A bare name such as "rep" has an empty parent, which becomes ".".
bool write_folder_atomically(const std::string& dir,
                             const std::function<bool(const std::string& folder, std::string* error)>& fill,
                             std::string* error) {
    namespace fs = std::filesystem;
    const fs::path final_path = fs::path(dir).lexically_normal();
    const fs::path name = final_path.filename().empty() ? final_path.parent_path().filename() : final_path.filename();
    const fs::path parent =
        final_path.filename().empty() ? final_path.parent_path().parent_path() : final_path.parent_path();
    const fs::path target = (parent.empty() ? fs::path(".") : parent) / name;
    std::string pattern = (target.parent_path() / ("." + name.string() + ".tmp-XXXXXX")).string();
    const auto fail = [&](const std::string& why) {
        if (error) *error = dir + ": cannot be written: " + why;
        return false;
    };
    // mkdtemp fills in the six X's in place and creates the folder readable only by its owner; the
    // chmod further down widens it to 0755 before it takes the final name.
    if (!::mkdtemp(pattern.data())) return fail(std::strerror(errno));
    const std::string temporary = pattern;
    std::error_code ec;
    const auto give_up = [&](const std::string& why) {
        fs::remove_all(temporary, ec);
        return fail(why);
    };
    std::string why;
    // A failing callback leaves nothing behind: the temporary folder is removed and its reason is
    // returned, prefixed with the folder name.
    if (!fill(temporary, &why)) return give_up(why);
    ::chmod(temporary.c_str(), 0755);
    // When nothing has the target name yet, a plain rename is enough.
    if (!fs::exists(target, ec)) {
        if (::rename(temporary.c_str(), target.c_str()) != 0) return give_up(std::strerror(errno));
        return true;
    }
    // An existing file of that name is never replaced, only a folder.
    if (!fs::is_directory(target, ec)) return give_up("it exists and is not a folder");
    // Both in place at once: the new folder takes the old one's name, the old
    // one the temporary name, which is then removed.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return give_up(std::strerror(errno));
    // After the exchange, the temporary name holds the previous folder, which is discarded; a
    // failure to remove it is ignored and the call still succeeds.
    fs::remove_all(temporary, ec);
    return true;
}

namespace {

// The hazard-rate shape parameters among `free`.
int shape_parameters_free(const ParameterSet& free) {
    int n = 0;
    for (const Parameter p : ALL_PARAMETERS)
        if (free[p] && is_hazard_shape(p)) ++n;
    return n;
}

}  // namespace

// Sightings beyond the strip are counted but left out of the tests. When the hazard pre-estimation
// ran, three shape parameters are counted whatever the boxes say; otherwise only the free ones are
// counted.
GoodnessOfFit fit_check(const SurveyTables& tables, const FitResult& r, const ParameterSet& free) {
    int beyond = 0;
    const std::vector<GofSighting> sightings = strip_sightings(tables, &beyond);
    const int shape_free = r.hazest_done ? 3 : shape_parameters_free(free);
    return goodness_of_fit(sightings, DetectionValues::of(r.estimates), shape_free, beyond);
}

// The standard deviations of ESW and ESWMOD are the square roots of c11 and c22, passed only when
// the profile formed them; otherwise that side gets no value.
std::optional<TracklineDetection> fitted_trackline(const FitResult& r) {
    const DetectionCurves c = scale_detection_functions(DetectionValues::of(r.estimates));
    if (!c.valid) return std::nullopt;
    std::optional<double> sd_esw, sd_eswmod;
    if (r.sd && r.sd->sd_esw_ok) sd_esw = std::sqrt(r.sd->c11);
    if (r.sd && r.sd->sd_eswmod_ok) sd_eswmod = std::sqrt(r.sd->c22);
    return trackline_detection(c, sd_esw, sd_eswmod);
}

// The g(0) note is added only when a profile sd exists and at least one hazard shape parameter was
// free. Goodness of fit is skipped with covariates, which gof_section then reports. The survey
// name, inputs, command line, seed and figures are not set here.
ReportInput fit_report(const SurveyTables& tables, const FitResult& r, const ParameterSet& free, bool with_covariates) {
    ReportInput in;
    in.data = summarise_data(tables);
    in.parameters = report_parameters(r, free);
    in.negative_log_likelihood = r.fit.f;
    in.ifail = r.fit.ifail;
    in.g0 = fitted_trackline(r);
    if (r.sd && shape_parameters_free(free) > 0)
        in.g0_note =
            "the SE of g(0) comes from the sd of ESW and ESWMOD alone and ignores the uncertainty of the "
            "estimated hazard parameters (HAZA, HAZB, HAZA_REDU)";
    if (!with_covariates) in.gof = fit_check(tables, r, free);
    in.warnings = r.warnings;
    in.version = program_version();
    return in;
}

std::string program_version() { return QUORVEL_VERSION; }

// The input is taken by value so that the figure list can be set inside the callback. Figures are
// drawn first into the temporary folder, their PNG names then go into the page, and index.html is
// written last. A failing figure callback stops the write before any HTML exists, and a null
// callback skips the drawing.
bool write_report(const std::string& dir, ReportInput in,
                  const std::function<bool(const std::string& folder, std::string* error)>& figures,
                  std::string* error) {
    return write_folder_atomically(
        dir,
        [&](const std::string& folder, std::string* why) {
            if (figures && !figures(folder, why)) return false;
            in.figures = png_files(folder);
            return files::write_atomically(folder + "/index.html", report_html(in), why);
        },
        error);
}

}  // namespace lumbrith::analysis
