/*
 * Runs the headless command line. It reads the arguments into an Options record through a table of
 * option rules, refuses combinations and values that can be judged without a file, and then takes
 * one of three paths: merging bootstrap shards, simulating surveys, or importing a survey and
 * estimating. The import path reads the survey (and, for the bootstrap, its effort legs), fits it
 * once, and then compares models, runs the bootstrap (whole or one shard), or prints the fit with
 * g(0), goodness of fit and the abundance table. Results go to standard output; warnings and
 * refusals go to the error stream through a Console that also shows fit progress on a terminal.
 * The exit status is 0 when done, 1 for input or file trouble, and 2 for refused arguments.
 */
#include "analysis/cli/command_line.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "analysis/core/abundance_report.h"
#include "analysis/core/analysis.h"
#include "analysis/core/bootstrap.h"
#include "analysis/core/bootstrap_shards.h"
#include "analysis/core/detection.h"
#include "analysis/core/gof.h"
#include "analysis/core/json_text.h"
#include "analysis/core/model_compare.h"
#include "analysis/core/report.h"
#include "analysis/core/run_control.h"
#include "analysis/core/simulated_survey.h"
#include "analysis/core/stratified_bootstrap.h"
#include "common/core/atomic_file.h"
#include "common/core/numtext.h"
#include "common/core/user_file.h"
#include "engine/ifail.h"

namespace lumbrith::analysis {

// The --help text, printed whole by run_command_line when --help or -h appears anywhere in the
// arguments. A change to OPTION_RULES, to the bounds, or to the refusals below needs the matching
// change here, because this text is what users read for the options and exit statuses.
const char* const QUORVEL_USAGE =
    "usage: Quorvel                      the analysis window\n"
    "       Quorvel --import PREFIX [--covariates FILE] [--free LIST] [--hazest] [--sd]\n"
    "               [--gof] [--set NAME=VALUE ...] [--json OUT] [--plots DIR] [--truncate]\n"
    "               [--strata FILE --areas FILE [--csv FILE]] [--report DIR]\n"
    "       Quorvel --simulate [--runs N] [--seed S] [--set NAME=VALUE ...] [--plots DIR]\n"
    "               [--write-survey PREFIX]\n"
    "       Quorvel --import PREFIX --bootstrap B [--seed S] [--threads N] [--csv FILE]\n"
    "               [--free LIST] [--set NAME=VALUE ...] [--json OUT] [--plots DIR]\n"
    "               [--strata FILE --areas FILE] [--sd] [--report DIR]\n"
    "       Quorvel --import PREFIX --bootstrap B --seed S --shard K/N [--shard-dir DIR]\n"
    "               [--threads N] [--free LIST] [--set NAME=VALUE ...]\n"
    "       Quorvel --merge-bootstrap DIR [--csv FILE] [--json OUT] [--plots DIR]\n"
    "               [--strata FILE --areas FILE]\n"
    "       Quorvel --import PREFIX --compare LIST [--compare LIST ...] [--json OUT]\n"
    "               [--report DIR]\n"
    "       Quorvel --help                this text (in any position)\n"
    "       every form but --merge-bootstrap also takes [--user-file PATH] [--overwrite]\n"
    "\n"
    "Headless import and estimation, through the same steps as the window's two\n"
    "clicks (\"import data\", then \"start estimation\"): reads PREFIX.leg and\n"
    "PREFIX.sig (and the covariates FILE when given), estimates with Lumbrith\n"
    "(with a covariates file: Tessamyr) and prints the estimates of the eleven\n"
    "parameters and logL (the minimum of the negative log-likelihood), then g(0),\n"
    "the detection probability on the trackline (g0_good = ESW/HZGOOD,\n"
    "g0_moderate = ESWMOD/HZMOD, each cut to 1 as the circles cut it) and the mean\n"
    "detection probability within the 1 km strip (mean_strip_good = ESW / 1 km,\n"
    "mean_strip_moderate = ESWMOD / 1 km below the cut), and in the JSON under \"g0\".\n"
    "The JSON names logL \"negative_log_likelihood\".\n"
    "\n"
    "  --free LIST   check boxes to set, comma-separated, from esw, eswmod, haza,\n"
    "                hazb, dsd, swim, delay, alert, haza_redu (default as the\n"
    "                window: esw,eswmod,dsd,swim,delay,alert); ENCP and ENCPSINGLE\n"
    "                are always free; haza, hazb, haza_redu need no covariates file\n"
    "  --hazest      pre-estimate haza, hazb and haza_redu from the distances first;\n"
    "                the estimation starts from those values (no covariates file)\n"
    "  --sd          also the standard deviations of ESW and ESWmod and their\n"
    "                covariance, from twelve profile fits; and the SE of g(0) by\n"
    "                the delta method (sd/HZ below 1, 0 where cut), which holds\n"
    "                estimated hazard parameters fixed (a note then says so)\n"
    "  --set NAME=VALUE  a panel field before the first click, by its name without\n"
    "                the prefix: hours, empty, dead, lxte, txte, ESW, ESWmod, haza,\n"
    "                hazb, haza_redu, dsd, swim, delay, alert. With --import the\n"
    "                parameter values are the start values (and the values of the\n"
    "                parameters that are not free), hours goes into the result line.\n"
    "                VALUE is a number in the C form (0.3) or the locale's form; any\n"
    "                other text stops with exit status 2. A parameter's VALUE must\n"
    "                lie within the bounds of its estimation (ESW and ESWmod 0.01\n"
    "                to 2, haza 0.1 to 0.5, hazb 3 to 10, dsd 0.01 to 1, swim 0 to\n"
    "                3, delay 0 to 1, alert 1 to 2, haza_redu 0.5 to 2); outside\n"
    "                them the run stops naming the parameter and its bounds (exit\n"
    "                status 2).\n"
    "  --gof         also the goodness of fit of the detection function to the\n"
    "                leading-pass and single sightings within 0.5 km: the\n"
    "                Cramer-von Mises W2 and Kolmogorov-Smirnov D of\n"
    "                u = F(y) with asymptotic p-values, and a chi-square table of\n"
    "                |y| in 0.05 km bins pooled to an expected count of at least 5\n"
    "                (df = bins - 1 - estimated HAZA, HAZB, HAZA_REDU); the JSON\n"
    "                holds it under \"gof\" with or without --gof (null with\n"
    "                --covariates)\n"
    "  --json OUT    write the results as JSON to OUT, warnings included\n"
    "  --truncate    leave out the sightings farther than 500 m from the track\n"
    "                (|y| > 500 m, beyond the model's strip) instead of refusing the\n"
    "                survey: one warning names how many and their lines, the survey\n"
    "                line counts them and the JSON holds the count as\n"
    "                \"sightings_beyond_strip_left_out\"; they never reach the fit\n"
    "  --user-file PATH  with --import: also write the fitted survey, packed as\n"
    "                try_Lumbrith reads it, to PATH; with --simulate: write the\n"
    "                runs to PATH instead of user.txt in the current folder\n"
    "  --overwrite   with --write-survey: replace survey files that are there\n"
    "                (user.txt needs it no longer: it is accepted and does nothing)\n"
    "  --plots DIR   write the figures into DIR, each as PNG (300 dpi) and SVG:\n"
    "                detection (detection functions and distance histograms),\n"
    "                offsets and offset_histogram (the circle-back offsets), with\n"
    "                --simulate timeline (the segment timeline of the last run),\n"
    "                with --strata abundance (the abundance by stratum)\n"
    "  --strata FILE --areas FILE  density and abundance by stratum: FILE of\n"
    "                lines KIND LEG STRATUM [UNIT] (KIND C circle-back or S single\n"
    "                leg, UNIT its sampling unit, default the leg itself) and FILE\n"
    "                of lines STRATUM AREA_KM2; every leg needs a stratum and every\n"
    "                stratum an area > 0. Prints per stratum and in total the area,\n"
    "                units, effort, n, encounter rate, covered area, density and\n"
    "                abundance with SE, CV and 95 % interval (encounter-rate\n"
    "                variance over the units, detection variance from --sd).\n"
    "                --csv FILE writes the table as CSV: a header of the JSON\n"
    "                record's keys, a row per stratum, then the total; empty\n"
    "                cells where the JSON has null, numbers in full precision\n"
    "                with '.' as decimal point. With --bootstrap the sampling units\n"
    "                are resampled within each stratum, and the table gets the\n"
    "                bootstrap SE and 95 % percentile interval of D and N beside\n"
    "                the analytic ones (and the spread of g(0)); the replicate\n"
    "                CSV gets each replicate's D and N\n"
    "\n"
    "--bootstrap B resamples the survey's effort legs B times (2 to 1000000): a\n"
    "circle-back leg with its circle, leading and trailing sightings, or a single\n"
    "leg with its single sightings; the two kinds are drawn separately, each as\n"
    "often as the survey has legs of that kind (a kind with one leg cannot be\n"
    "resampled). Each replicate is imported as the survey is, with its legs\n"
    "renumbered, and estimated on the same free list from the full-data estimate,\n"
    "on N parallel engines (default: one per core). The same seed gives the same\n"
    "result whatever N; without --seed the seed used is printed. For every free\n"
    "parameter it prints the estimate, the bootstrap standard error, the bias\n"
    "(mean of the replicates - estimate) and the 95 % percentile interval; fits\n"
    "that fail (IFAIL not 0) are counted and left out, fits on a bound counted and\n"
    "kept. Every replicate goes to the CSV FILE (default bootstrap.csv); --plots\n"
    "DIR draws a histogram of each free parameter's replicates as PNG and SVG:\n"
    "bootstrap_esw, bootstrap_eswmod, ...\n"
    "\n"
    "--shard K/N fits only shard K (0 <= K < N, N at most B) of the replicates,\n"
    "those numbered i with (i - 1) mod N = K, and writes them with the survey's\n"
    "checksum, B, the seed, the free list and the full-data estimate to\n"
    "DIR/bootstrap.shard-K-of-N (--shard-dir DIR, default the current folder);\n"
    "it needs --seed, so that every shard draws from the same run, and prints\n"
    "nothing but that file's name. --merge-bootstrap DIR reads the N partial files\n"
    "in DIR and prints and writes the same table, CSV, JSON and histogram as one\n"
    "unsharded run with that seed. A missing, repeated or foreign shard (of another\n"
    "survey, seed, B, free list or split), or a survey changed since, is named and\n"
    "nothing is merged (exit status 1).\n"
    "\n"
    "--compare LIST fits the survey once per free list (names as for --free) with\n"
    "the profile standard deviations and prints the models sorted by\n"
    "AIC = 2F + 2k (F = logL, k = estimated parameters, ENCP and ENCPSINGLE\n"
    "included), with dAIC, ESW, ESWMOD, their sd (n/a when it cannot be formed or\n"
    "the parameter is held) and IFAIL.\n"
    "\n"
    "--report DIR writes DIR/index.html, one page without script or network\n"
    "that holds the data summary, the fit table (SE, CV and 95 % interval where\n"
    "--sd or --bootstrap gives them), g(0), the goodness of fit, the bootstrap,\n"
    "the abundance table of --strata, the plots of --plots drawn into DIR, the\n"
    "version, command line, input files with their SHA-256, the seed and the\n"
    "method. With --compare it reports the model of least AIC with the AIC table.\n"
    "DIR is written whole: built beside it under a temporary name, it replaces\n"
    "an earlier DIR only when complete; a failure leaves the earlier DIR as it was.\n"
    "\n"
    "--simulate runs the window's simulation click headless: N runs (default 1)\n"
    "of a circle-back survey simulated second by second with the panel's values,\n"
    "each assembled into circle-backs, packed and written to user.txt (one block\n"
    "per run, below; re-estimate them with try_Lumbrith). --seed S makes the runs\n"
    "repeatable. Prints the circling summary of the last run and the mean\n"
    "percentage of circle-backs with more than one leading sighting.\n"
    "--write-survey PREFIX writes the last run as the survey files PREFIX.leg and\n"
    "PREFIX.sig that --import reads: its circle-backs as circle-back legs with\n"
    "their leading and trailing sightings, its effort as single legs with the\n"
    "other leading sightings, flown at 50 m/s from 06:00:00, in whole seconds,\n"
    "metres and degrees. Files already there are not replaced without --overwrite.\n"
    "\n"
    "Warnings go to standard error: lines of a survey file after an empty line\n"
    "that were not read, a nonzero IFAIL, an estimate on one of its bounds, and an\n"
    "ESW or ESWMOD whose detection height (ESW/HZGOOD, ESWMOD/HZMOD) exceeds 1.\n"
    "When standard error is a terminal the estimation shows its progress there.\n"
    "\n"
    "user.txt, the exchange file of try_Lumbrith, is the product of --simulate: its\n"
    "runs are written to user.txt in the current folder (or --user-file PATH)\n"
    "under a name of their own and put in its place whole when the run is done,\n"
    "replacing an earlier one (standard error says so). --import writes none\n"
    "unless --user-file PATH is given. A refused or failed run writes nothing, so\n"
    "the same command can be run again in the same folder.\n"
    "\n"
    "Exit status: 0 done (warnings do not change it), 1 bad input, a user.txt that\n"
    "cannot be written, or no estimation library,\n"
    "2 bad arguments, a --set value that is not a number or lies outside its\n"
    "parameter's bounds, a --bootstrap B outside 2 to 1000000, an unknown name in a\n"
    "--compare list, or a survey with one leg of a kind (or none with circle-back)\n"
    "for --bootstrap; nothing is written then.\n";

namespace {

// The arguments as parse_options stores them through OPTION_RULES: flags as bools, single-valued
// options as strings where the last occurrence counts, and --set and --compare as lists in order.
// An empty string means the option was not given. runs starts at "1" so that refused_combination
// and merge_only can tell a given --runs from the default, which means an explicit --runs 1 passes
// as if it were absent.
struct Options {
    // have_free records that --free was given at all, so the default free list is not mistaken for
    // one the user chose. import is set by --import together with its PREFIX.
    bool import = false, simulate = false, hazest = false, sd = false, have_free = false, gof = false;
    bool truncate = false, overwrite = false;  // --truncate; --overwrite
    std::string user_file;                     // --user-file PATH; empty: user.txt
    std::string prefix, covariates, free_list, json, runs = "1", seed, plots;
    std::vector<std::string> sets;
    std::string bootstrap, threads, csv;      // --bootstrap B [--threads N] [--csv FILE]; --csv also with --strata
    std::vector<std::string> compare;         // --compare LIST, once per model
    std::string shard, shard_dir, merge_dir;  // --shard K/N [--shard-dir DIR]; --merge-bootstrap DIR
    std::string strata, areas;                // --strata FILE --areas FILE
    std::string report;                       // --report DIR
    std::string write_survey;                 // --write-survey PREFIX
    // Filled from shell_words after parsing, so the report quotes the arguments in a form that a
    // shell reads back the same.
    std::string command_line;                 // as given, for the report
};

// A whole number from `text` within [least, most]; false otherwise.
bool whole_number(const std::string& text, long long least, long long most, long long& v) {
    // Only digits are accepted, so a sign, a space or a decimal point refuses, and a text longer
    // than 19 digits is refused before conversion. Example: "250" within [2, 1000000] sets v to
    // 250 and gives true. "-3" and "2.5" give false with v unchanged. "0" within [2, 1000000] sets
    // v to 0 and still gives false.
    if (text.empty() || text.size() > 19) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    v = std::stoll(text);
    return v >= least && v <= most;
}

// The control of the panel field that --set names: the control's name without
// "txt", any case; empty when there is none.
std::string set_control(const std::string& name) {
    // The five plain panel fields are tried first, then each parameter's field; a parameter whose
    // field name is empty is skipped and cannot be set. Because the comparison ignores case,
    // "--set hours=2" builds "txthours", which matches "txtHours", and the control's own spelling
    // is returned for type_into.
    static const char* const controls[] = {"txtHours", "txtEmpty", "txtDead", "txtLxte", "txtTxte"};
    const QString wanted = QStringLiteral("txt") + QString::fromStdString(name);
    for (const char* c : controls)
        if (wanted.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return c;
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.field && wanted.compare(QLatin1String(p.field), Qt::CaseInsensitive) == 0) return p.field;
    return {};
}

// The progress line of the fits on a terminal, and the warnings and refusals
// of a fit on standard error.
class Console {
public:
    // err_ is held by reference and must outlive the Console; terminal decides whether progress is
    // shown at all.
    Console(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

    // Shows the progress of a minimisation on the terminal.
    std::function<void(int, double)> progress() {
        // Off a terminal no callback is given, so redirected error output never collects
        // carriage-return progress lines.
        if (!terminal_) return nullptr;
        return [this](int evaluations, double best_f) {
            // Each call rewrites the same line: the carriage return goes back to its start, and
            // the trailing spaces cover the end of a longer earlier text, such as a count that had
            // more digits.
            err_ << "\rQuorvel: " << evaluations << " evaluations, best F " << text::general(best_f) << "   "
                 << std::flush;
            // Remembered so that end_progress closes the line once, and only when something was
            // shown.
            progress_shown_ = true;
        };
    }
    // Ends a progress line that was shown.
    void end_progress() {
        // Called after every fit so that the warnings that follow start on a line of their own;
        // with no progress line shown it prints nothing.
        if (progress_shown_) err_ << "\n";
        progress_shown_ = false;
    }
    // A sighting on a side marked as not surveyed: accepted, and said.
    SideQuestion accepting() {
        // Every question is answered yes, so a headless run never waits for an answer; the
        // question's text is repeated as a warning so the acceptance is on record.
        return [this](const std::string& text) {
            err_ << "Quorvel: warning: " << text << " (accepted: the side is counted as moderate)\n";
            return true;
        };
    }
    void warn(const std::vector<std::string>& warnings) {
        // One prefixed line per warning; an empty list prints nothing.
        for (const std::string& w : warnings) err_ << "Quorvel: warning: " << w << "\n";
    }

private:
    std::ostream& err_;
    bool terminal_;
    bool progress_shown_ = false;
};

// Writes `text` to `path` whole (temporary name, renamed), naming the reason
// when it cannot.
bool write_whole_file(const std::string& path, const std::string& text, std::ostream& err) {
    // The reason comes from files::write_atomically unchanged. Callers turn false into exit status
    // 1, and an earlier file at path is left as it was.
    std::string error;
    if (files::write_atomically(path, text, &error)) return true;
    err << "Quorvel: " << error << "\n";
    return false;
}

// g(0) of the fit by condition: the printed lines and the JSON member "g0"
// (with the standard errors where --sd ran). `hazard_free`: HAZA, HAZB or
// HAZA_REDU was estimated, whose uncertainty the standard errors leave out.
}  // namespace

// Returns the lines for standard output and a JSON fragment that begins with a comma, so that it
// can be appended after earlier members of an open object; the fragment closes its own "g0"
// object. When fitted_trackline gives nothing, the text says n/a and "g0" is null. With r.sd, each
// standard error is added as a number, or as n/a and null where it could not be formed.
std::pair<std::string, std::string> trackline_text_and_json(const FitResult& r, bool hazard_free) {
    const std::optional<TracklineDetection> fitted = fitted_trackline(r);
    if (!fitted) return {"g0 n/a (the detection functions cannot be scaled)\n", ",\n  \"g0\": null"};
    const TracklineDetection& t = *fitted;
    std::string text = "g0_good " + text::general(t.good) + "\ng0_moderate " + text::general(t.moderate) +
                       "\nmean_strip_good " + text::general(t.mean_good) + "\nmean_strip_moderate " +
                       text::general(t.mean_moderate) + "\n";
    std::string json = ",\n  \"g0\": {\"good\": " + json_number(t.good) + ", \"moderate\": " + json_number(t.moderate) +
                       ", \"mean_strip_good\": " + json_number(t.mean_good) +
                       ", \"mean_strip_moderate\": " + json_number(t.mean_moderate);
    // The standard errors exist only when the profile fits of --sd ran; without them their keys
    // are absent from the JSON, not null.
    if (r.sd) {
        const auto text_or_na = [](const std::optional<double>& v) { return v ? text::general(*v) : "n/a"; };
        const auto json_or_null = [](const std::optional<double>& v) { return v ? json_number(*v) : "null"; };
        text += "se_g0_good " + text_or_na(t.se_good) + "\nse_g0_moderate " + text_or_na(t.se_moderate) +
                "\nse_mean_strip_good " + text_or_na(t.se_mean_good) + "\nse_mean_strip_moderate " +
                text_or_na(t.se_mean_moderate) + "\n";
        json += ", \"se_good\": " + json_or_null(t.se_good) + ", \"se_moderate\": " + json_or_null(t.se_moderate) +
                ", \"se_mean_strip_good\": " + json_or_null(t.se_mean_good) +
                ", \"se_mean_strip_moderate\": " + json_or_null(t.se_mean_moderate);
        // The note is added to the text and to the JSON alike, so a reader of either form learns
        // that the SE leaves the hazard parameters out.
        if (hazard_free) {
            const std::string note =
                "the SE of g0 comes from the sd of ESW and ESWMOD alone and ignores the uncertainty of the "
                "estimated hazard parameters (HAZA, HAZB, HAZA_REDU)";
            text += "note: " + note + "\n";
            json += ", \"se_note\": " + json_string(note);
        }
    }
    return {text, json + "}"};
}

namespace {

// The arguments as one line a shell reads back the same: words with anything
// but letters, digits and -_./=,: in single quotes.
std::string shell_words(const std::vector<std::string>& args) {
    // Words made only of letters, digits and -_./=,:+ go as they are. Any other word, including an
    // empty one, is put in single quotes, with each quote inside written as '\'' (close, escaped
    // quote, reopen). Example: it's becomes 'it'\''s', and an empty argument becomes ''.
    std::string line = "Quorvel";
    for (const std::string& a : args) {
        const bool plain = !a.empty() && std::all_of(a.begin(), a.end(), [](unsigned char c) {
            return std::isalnum(c) || std::strchr("-_./=,:+", c) != nullptr;
        });
        std::string quoted = "'";
        // The quoted form is built for every word but used only when the word is not plain; the
        // closing quote is added on the next line.
        for (const char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += " " + (plain ? a : quoted + "'");
    }
    return line;
}

// What a report holds besides the fit: the model comparison, the bootstrap
// with its ESW replicates, and the abundance table.
struct ReportExtras {
    std::vector<ModelRow> models;
    std::optional<BootstrapFacts> bootstrap;
    std::optional<AbundanceTable> abundance;
    std::vector<ParameterReplicates> replicates;  // of every free parameter, for the histograms
};

// What the figures of a fit show.
PlotInput plot_input(const Options& o, const FitResult& r) {
    // tables is a raw pointer into the survey of r, so the PlotInput must not outlive r. The
    // detection values and swim come from the final estimates, not from the start values.
    PlotInput in;
    in.prefix = o.prefix;
    in.tables = r.survey->tables.get();
    in.detection = DetectionValues::of(r.estimates);
    in.swim = r.estimates[Parameter::SWIM];
    return in;
}

// --report DIR: the page of the fit `r` of the survey in `core` with the
// figures of --plots (and the bootstrap histogram) drawn into its folder,
// written whole.
int report_folder(const Options& o, const FitResult& r, const ReportExtras& extra, const PlotWriter& plots,
                  const HistogramWriter& histogram, std::ostream& out, std::ostream& err) {
    // Without --report this returns 0 at once, so every path can call it unconditionally.
    if (o.report.empty()) return 0;
    const SurveyTables& tables = *r.survey->tables;
    ReportInput in = fit_report(tables, r, r.free, !o.covariates.empty());
    const BootstrapFacts* boot = extra.bootstrap ? &*extra.bootstrap : nullptr;
    // With a bootstrap, the parameter rows are rebuilt from its summary so that its SE and
    // interval appear beside the fit.
    if (boot) in.parameters = report_parameters(r, r.free, &boot->summary);
    // Only the file name of PREFIX is shown, not its folder.
    in.survey = std::filesystem::path(o.prefix).filename().string();
    in.models = extra.models;
    in.bootstrap = boot;
    in.abundance = extra.abundance ? &*extra.abundance : nullptr;
    in.command_line = o.command_line;
    // A plain fit or comparison has no seed, and the page says so instead of leaving the field
    // empty.
    in.seed = boot ? std::to_string(boot->seed) : "none: the fit draws no random numbers";
    // Each given input is hashed for the page. .leg and .sig are always listed; the covariates,
    // strata and areas files are skipped when not given.
    for (const std::string& path : {o.prefix + ".leg", o.prefix + ".sig", o.covariates, o.strata, o.areas})
        if (!path.empty()) in.inputs.push_back({path, file_sha256(path)});
    // A copy: the page's values move into the writer before it draws.
    const std::optional<GoodnessOfFit> gof = in.gof;
    PlotInput figures_in = plot_input(o, r);
    figures_in.abundance = in.abundance;
    // figures_in.gof points into the local copy gof, which lives until write_report returns, while
    // in itself is moved into the writer below.
    figures_in.gof = gof ? &*gof : nullptr;
    // Called by write_report with the folder it builds, so the figures land beside index.html. The
    // plots are drawn first (only when a plot writer exists), then the histograms only when there
    // is a bootstrap and a histogram writer. The first failure stops it with its reason in why.
    const auto figures = [&](const std::string& folder, std::string* why) {
        if (plots && !plots(folder, figures_in, why)) return false;
        return !boot || !histogram || histogram(folder, o.prefix, extra.replicates, why);
    };
    std::string error;
    // On failure the reason is named and 1 returned; on success one line names the page.
    if (!write_report(o.report, std::move(in), figures, &error)) {
        err << "Quorvel: " << error << "\n";
        return 1;
    }
    out << "report " << o.report << "/index.html\n";
    return 0;
}

// Prints the survey counts, every parameter estimate, logL, IFAIL, the sd lines when --sd ran,
// g(0), the goodness of fit only with --gof, and the abundance table. It then writes the abundance
// CSV and the JSON. The JSON's warnings list joins the fit's warnings with the abundance ones; the
// abundance ones also go to err here, while the fit's were already said in fit().
int write_results(const Options& o, const FitResult& r, const AbundanceTable* abundance, const GoodnessOfFit* gof,
                  std::ostream& out, std::ostream& err) {
    const SurveyTables& t = *r.survey->tables;
    out << "survey: " << t.NL << " leading sightings, " << t.NT << " trailing sightings, " << t.NGROUP
        << " circle-back legs, " << t.NSINGLE << " single legs";
    // The count of sightings left out appears only with --truncate, in the survey line and in the
    // JSON alike.
    if (o.truncate) out << ", " << t.beyond_strip << " sightings beyond the strip left out";
    out << "\n";
    for (const Parameter p : ALL_PARAMETERS) out << parameter_name(p) << " " << text::general(r.estimates[p]) << "\n";
    out << "logL " << text::general(r.fit.f) << "\n";
    out << "IFAIL " << r.fit.ifail << "\n";
    if (r.sd) {
        const StandardDeviations& s = *r.sd;
        // Each sd is the square root of a diagonal entry of the covariance from the profile fits,
        // or n/a when its flag says it could not be formed. Example: c11 = 0.0004 prints sd_ESW
        // 0.02.
        out << "sd_ESW " << (s.sd_esw_ok ? text::general(std::sqrt(s.c11)) : "n/a") << "\n";
        out << "sd_ESWMOD " << (s.sd_eswmod_ok ? text::general(std::sqrt(s.c22)) : "n/a") << "\n";
        out << "cov_ESW_ESWMOD " << (s.covariance_ok ? text::general(s.c12) : "n/a") << "\n";
    }
    const auto [g0_text, g0_json] = trackline_text_and_json(r, r.hazard_shape_free());
    out << g0_text;
    // A gof exists whenever there is no covariates file, but it is printed only with --gof; the
    // JSON below holds it either way.
    if (gof && o.gof) out << gof_text(*gof);
    std::vector<std::string> warnings = r.warnings;
    if (abundance) {
        out << abundance_text(*abundance);
        for (const std::string& w : abundance->warnings) err << "Quorvel: warning: " << w << "\n";
        warnings.insert(warnings.end(), abundance->warnings.begin(), abundance->warnings.end());
    }
    // Each file is written whole under a temporary name, so a failure leaves an earlier file as it was.
    if (abundance && !o.csv.empty() && !write_whole_file(o.csv, abundance_csv(*abundance), err)) return 1;
    // Without --json the run ends here with 0; the CSV has already been written.
    if (o.json.empty()) return 0;
    std::ostringstream json;
    json << "{\n  \"estimates\": {";
    // Only the member for ENCP gets no leading comma, so the object is well formed when ENCP is
    // the first of ALL_PARAMETERS.
    for (const Parameter p : ALL_PARAMETERS)
        json << (p == Parameter::ENCP ? "" : ", ") << "\"" << parameter_name(p)
             << "\": " << json_number(r.estimates[p]);
    json << "},\n  \"negative_log_likelihood\": " << json_number(r.fit.f) << ",\n  \"ifail\": " << r.fit.ifail
         << ",\n  \"ifail_text\": " << json_string(r.ifail_text());
    if (o.truncate) json << ",\n  \"sightings_beyond_strip_left_out\": " << t.beyond_strip;
    if (r.sd) {
        const StandardDeviations& s = *r.sd;
        json << ",\n  \"sd_ESW\": " << (s.sd_esw_ok ? json_number(std::sqrt(s.c11)) : "null")
             << ",\n  \"sd_ESWMOD\": " << (s.sd_eswmod_ok ? json_number(std::sqrt(s.c22)) : "null")
             << ",\n  \"cov_ESW_ESWMOD\": " << (s.covariance_ok ? json_number(s.c12) : "null")
             << ",\n  \"sd_fit_ifail\": " << s.worst_ifail;
    }
    // g0_json begins with its own comma and closes its own object.
    json << g0_json;
    // gof is written as null rather than left out, so every import fit's JSON has the key.
    json << ",\n  \"gof\": " << (gof ? gof_json(*gof) : "null");
    if (abundance) json << ",\n  \"abundance\": " << abundance_json(*abundance);
    json << ",\n  \"warnings\": [";
    // Warnings are separated by commas from the second one on; an empty list gives [].
    for (std::size_t i = 0; i < warnings.size(); ++i) json << (i ? ", " : "") << json_string(warnings[i]);
    json << "]\n}\n";
    return write_whole_file(o.json, json.str(), err) ? 0 : 1;
}

int write_plots(const Options& o, const PlotInput& input, const PlotWriter& plots, std::ostream& err) {
    // Without --plots this returns 0 without calling plots. make_plan accepts --plots only when
    // the writer exists, so an empty writer is never called here.
    if (o.plots.empty()) return 0;
    std::string error;
    if (plots(o.plots, input, &error)) return 0;
    err << "Quorvel: " << error << "\n";
    return 1;
}

// One fit of the survey; 0 with the estimates in `r`, otherwise the exit
// status with the reason said on `err`.
int fit(const std::shared_ptr<const Survey>& survey, const FitOptions& options, FitResult& r, Console& console,
        std::ostream& err) {
    // The progress line is closed right after the fit, before any warning, so they do not share a
    // line.
    r = fit_survey(survey, options);
    console.end_progress();
    // A missing library stops the run only for a survey with covariates. The library's message is
    // given as a warning with the note that the estimation is skipped, then the run stops with 1.
    if (r.library_missing && survey->has_covariates()) {
        // The estimation with covariates needs a library that is not part of
        // this system.
        console.warn({r.error + "\nThe estimation with covariates is skipped."});
        err << "Quorvel: no estimate was made\n";
        return 1;
    }
    console.warn(r.warnings);
    if (r.ok()) return 0;
    err << "Quorvel: " << r.error << "\n";
    // A fit whose status is Refused counts as bad arguments (2); any other failure is bad input
    // (1).
    return r.status == FitResult::Status::Refused ? 2 : 1;
}

// One fit per free list on the imported survey, with the profile standard
// deviations, ordered by AIC.
int compare_models(const Options& o, const std::vector<FreeChoice>& models, const std::shared_ptr<const Survey>& survey,
                   const FitOptions& options, Console& console, std::ostream& out, std::ostream& err,
                   const PlotWriter& plots) {
    CompareOptions c;
    // labels keep the --compare texts so the progress lines and the table name the models as
    // given; c.models[m], o.compare[m] and the before_model index m all refer to the same model.
    c.labels = o.compare;
    for (const FreeChoice& choice : models) c.models.push_back(free_parameters(choice));
    c.fit = options;
    c.before_model = [&](std::size_t m) { err << "Quorvel: fitting " << o.compare[m] << "\n"; };
    // Overwritten after each model, so it tells whether the last model fitted lacked the library;
    // when the comparison then fails, the message becomes 'no estimate was made' instead of the
    // library's error.
    bool skipped = false;  // the estimation with covariates needs a library this system does not have
    // The callback closes each model's progress line and gives its warnings, or the skipped note,
    // as soon as that model is done.
    c.after_model = [&](std::size_t, const FitResult& r) {
        console.end_progress();
        skipped = r.library_missing && survey->has_covariates();
        console.warn(skipped ? std::vector<std::string>{r.error + "\nThe estimation with covariates is skipped."}
                             : r.warnings);
    };
    const CompareResult compared = analysis::compare_models(survey, c);
    if (!compared.ok) {
        err << "Quorvel: " << (skipped ? std::string("no estimate was made") : compared.error) << "\n";
        return compared.status == FitResult::Status::Refused ? 2 : 1;
    }
    out << model_table(compared.rows);
    std::string error;
    // The comparison's JSON holds only "models"; there is no g(0), gof or warnings member here.
    if (!o.json.empty() &&
        !files::write_atomically(o.json, "{\n  \"models\": " + model_json(compared.rows) + "\n}\n", &error)) {
        err << "Quorvel: " << error << "\n";
        return 1;
    }
    // The report shows the model of least AIC, the first row, with the table.
    ReportExtras extra;
    extra.models = compared.rows;
    // No histogram writer is passed, since a comparison has no bootstrap to draw.
    return report_folder(o, compared.best(), extra, plots, nullptr, out, err);
}

// --strata and --areas, read against the legs of the imported survey; false
// (with the message on err) when one is refused.
bool read_strata_and_areas(const Options& o, const Survey& survey, StrataRun& s, std::ostream& err) {
    // The strata file is read against the legs of survey, which must already be imported. On
    // success s takes the strata by move; on refusal s is left as it was.
    StrataOptions options;
    options.strata_path = o.strata;
    options.areas_path = o.areas;
    StrataRead read = read_strata(survey, options);
    if (!read.ok) {
        err << "Quorvel: " << read.error << "\n";
        return false;
    }
    s = std::move(read.strata);
    return true;
}

// --bootstrap with --strata: the legs drawn within their strata; 1 when a leg
// has no stratum. A stratum with a single unit is drawn whole in every
// replicate: said once.
int draw_units_within_strata(const Options& o, const StrataRun& strata, SurveyUnits& units, std::ostream& err) {
    std::string error;
    // Rearranges units into per-stratum pools; the error, prefixed with the strata file name,
    // names the leg that has no stratum.
    if (!draw_within_strata(units, strata.strata, &error)) {
        err << "Quorvel: " << o.strata << ": " << error << "\n";
        return 1;
    }
    // The warning is given once per single-unit pool, before any replicate runs.
    for (const DrawPool& pool : units.pools)
        if (pool.bundles.size() == 1)
            err << "Quorvel: warning: stratum " << pool.stratum
                << " has one sampling unit to draw from: every replicate holds it once, so the bootstrap spread of "
                   "its density comes from the detection alone\n";
    return 0;
}

// Progress of the replicates on standard error: done, rate and time left; on
// a terminal after every replicate, otherwise at every tenth of the run.
class BootstrapProgress {
public:
    // total is the number of replicates this process fits, which with --shard is this shard's
    // share rather than B.
    BootstrapProgress(std::ostream& err, int total, bool terminal) : err_(err), total_(total), terminal_(terminal) {}
    void operator()(int done) {
        // Seconds since construction, so the rate and time left count from the start of
        // run_bootstrap.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Off a terminal, only multiples of a tenth and the last replicate print. Example: 250
        // replicates give step 25, so lines at 25, 50, ..., 250; 7 replicates give step 1, so
        // every one prints.
        const int step = std::max(1, total_ / 10);
        if (!terminal_ && done % step != 0 && done != total_) return;
        // On a terminal the line is rewritten in place and closed with a newline after the last
        // replicate; elsewhere each report is its own line.
        err_ << (terminal_ ? "\r" : "") << "Quorvel: bootstrap " << done << "/" << total_ << " replicates, "
             << rate_and_time_left(done, total_, seconds) << (terminal_ ? (done == total_ ? "\n" : "   ") : "\n")
             << std::flush;
    }

private:
    std::ostream& err_;
    int total_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The header names B, the numbers of circle-back and single legs drawn from, and the seed, so the
// run can be repeated. Columns are padded to 11 characters; a longer value pushes the rest of its
// row right, and the last column is not padded.
std::string bootstrap_table(const BootstrapSettings& bs, const SurveyUnits& units, const BootstrapSummary& s) {
    std::string t = "bootstrap over effort legs: " + std::to_string(bs.replicates) + " replicates of " +
                    std::to_string(units.circle.size()) + " circle-back legs and " +
                    std::to_string(units.single.size()) + " single legs, seed " + std::to_string(bs.seed) + "\n";
    t += "replicates used " + std::to_string(s.used) + "; failed fits (IFAIL not 0) " + std::to_string(s.failed) +
         ", left out; on a bound " + std::to_string(s.on_bound) + ", kept\n";
    const auto pad = [](std::string v) { return v.size() < 11 ? v + std::string(11 - v.size(), ' ') : v; };
    t += pad("parameter") + "  " + pad("estimate") + "  " + pad("se") + "  " + pad("bias") + "  " + pad("2.5%") +
         "  97.5%\n";
    for (const ParameterSummary& p : s.parameters)
        t += pad(parameter_name(p.parameter)) + "  " + pad(table_number(p.estimate)) + "  " +
             pad(table_number(p.standard_error)) + "  " + pad(table_number(p.bias)) + "  " + pad(table_number(p.low)) +
             "  " + table_number(p.high) + "\n";
    return t;
}

// A whole JSON document on its own, written to --json in a bootstrap run in place of the fit's
// JSON. bootstrap_output inserts the strata answers before its last closing brace. failed_left_out
// and on_bound_left_out are constants that state in the file what the table's second line says.
std::string bootstrap_json(const BootstrapSettings& bs, const BootstrapSummary& s, const FitResult& r) {
    std::string j = "{\n  \"replicates\": " + std::to_string(bs.replicates) +
                    ",\n  \"seed\": " + std::to_string(bs.seed) + ",\n  \"used\": " + std::to_string(s.used) +
                    ",\n  \"failed\": " + std::to_string(s.failed) + ",\n  \"failed_left_out\": true" +
                    ",\n  \"on_bound\": " + std::to_string(s.on_bound) + ",\n  \"on_bound_left_out\": false" +
                    ",\n  \"negative_log_likelihood\": " + json_number(r.fit.f) +
                    ",\n  \"ifail\": " + std::to_string(r.fit.ifail) + ",\n  \"parameters\": [";
    for (std::size_t i = 0; i < s.parameters.size(); ++i) {
        const ParameterSummary& p = s.parameters[i];
        j += std::string(i ? ",\n    " : "\n    ") + "{\"name\": " + json_string(parameter_name(p.parameter)) +
             ", \"estimate\": " + json_number(p.estimate) + ", \"se\": " + json_number(p.standard_error) +
             ", \"bias\": " + json_number(p.bias) + ", \"low\": " + json_number(p.low) +
             ", \"high\": " + json_number(p.high) + "}";
    }
    return j + "\n  ]\n}\n";
}

// Declared ahead because merge_bootstrap and bootstrap_run both call it; strata and keep default
// to null for runs without strata and without a report.
int bootstrap_output(const Options& o, const BootstrapSettings& bs, const SurveyUnits& units,
                     const std::vector<ReplicateFit>& fits, const Packing& full_packing, const FitResult& r,
                     std::ostream& out, std::ostream& err, const HistogramWriter& histogram,
                     const StrataRun* strata = nullptr, ReportExtras* keep = nullptr);

// The replicates of this shard, with what makes them part of one run, into the
// shard's partial file.
int write_shard(const Options& o, const BootstrapSettings& bs, const SurveyUnits& units, const Packing& full,
                const FitResult& r, const std::vector<ReplicateFit>& fits, std::ostream& out, std::ostream& err) {
    // The survey checksum covers PREFIX and the covariates file; the strata checksum is taken only
    // with --strata and is what merge_bootstrap later compares with the files given to it. Either
    // failing stops the run with 1 before any file is written.
    std::string survey, strata, error;
    if (!survey_checksum(o.prefix, o.covariates, survey, &error) ||
        (!o.strata.empty() && !strata_checksum(o.strata, o.areas, strata, &error))) {
        err << "Quorvel: " << error << "\n";
        return 1;
    }
    const BootstrapShard shard = make_shard(o.prefix, survey, bs, units, full, r.fit, fits, strata);
    if (!write_bootstrap_shard(o.shard_dir, shard, &error)) {
        err << "Quorvel: " << error << "\n";
        return 1;
    }
    // A sharded run prints only this line on standard output; the table and the other files come
    // from --merge-bootstrap.
    out << "Quorvel: bootstrap shard " << bs.shard << " of " << bs.shards << " (" << shard.fits.size() << " of "
        << bs.replicates << " replicates) written to " << bootstrap_shard_path(o.shard_dir, shard.slot) << "\n";
    return 0;
}

// The table, CSV, JSON and histogram of the replicates of all shards in
// --merge-bootstrap DIR, as one unsharded run gives them.
int merge_bootstrap(const Options& o, std::ostream& out, std::ostream& err, const HistogramWriter& histogram) {
    BootstrapShard merged;
    std::string error;
    // A missing, repeated or foreign shard makes merge_bootstrap_shards fail, and nothing is
    // written.
    if (!merge_bootstrap_shards(o.merge_dir, merged, &error)) {
        err << "Quorvel: --merge-bootstrap " << o.merge_dir << ": nothing merged:\n" << error << "\n";
        return 1;
    }
    auto full = std::make_unique<Packing>();
    auto r = std::make_unique<FitResult>();
    BootstrapSettings bs;
    SurveyUnits units;
    // unpack_merged restores the settings, the legs, the full-data packing and the full-data fit
    // from the shards. The fit is marked Done because the shard runs made it.
    unpack_merged(merged, *full, bs, units, r->fit);
    r->status = FitResult::Status::Done;
    // A copy of the options whose prefix is the survey the shards were drawn from, so the figures
    // and table name it rather than the empty prefix of a merge run.
    Options named = o;  // the figures name the survey the shards were drawn from
    named.prefix = merged.prefix;
    // Strata given to the merge must match whether the shards ran within strata; either mismatch
    // is refused with 2 before any file is read.
    if (merged.strata.empty() != o.strata.empty()) {
        err << "Quorvel: --merge-bootstrap " << o.merge_dir << ": the shards were run "
            << (o.strata.empty() ? "within strata: give the same --strata and --areas files"
                                 : "without strata: leave out --strata and --areas")
            << "\n";
        return 2;
    }
    if (merged.strata.empty()) return bootstrap_output(named, bs, units, merged.fits, *full, *r, out, err, histogram);
    // Within strata: the replicates' legs are drawn again from the survey and
    // the strata the shards drew them from.
    std::string strata_sum;
    // A checksum that cannot be formed names its own error; one that differs leaves error empty
    // and gets the general message.
    if (!strata_checksum(o.strata, o.areas, strata_sum, &error) || strata_sum != merged.strata) {
        err << "Quorvel: --merge-bootstrap " << o.merge_dir << ": "
            << (error.empty() ? "the strata or areas file is not the one the shards were run with" : error) << "\n";
        return 1;
    }
    auto tables = std::make_unique<SurveyTables>();
    StrataRun strata;
    // The legs are read again from the survey named in the shards, and its tables are rebuilt so
    // that the strata can be checked against them and the legs pooled by stratum as the shards
    // pooled them.
    if (!read_survey_units(merged.prefix, units, &error) || !build_tables(units, *tables, &error)) {
        err << "Quorvel: " << error << "\n";
        return 1;
    }
    Survey merged_survey;
    merged_survey.tables = std::move(tables);
    if (!read_strata_and_areas(o, merged_survey, strata, err)) return 1;
    if (const int status = draw_units_within_strata(o, strata, units, err)) return status;
    // Each estimate is copied from the full-data packing by its engine number, so r holds the
    // full-data estimates before it goes to bootstrap_output.
    for (const Parameter p : ALL_PARAMETERS) r->estimates[p] = full->PARMS[engine_number(p)];
    return bootstrap_output(named, bs, units, merged.fits, *full, *r, out, err, histogram, &strata);
}

int bootstrap_run(const Options& o, const BootstrapSettings& bs, const SurveyUnits& units, const FitResult& r,
                  std::ostream& out, std::ostream& err, bool terminal, const HistogramWriter& histogram,
                  const StrataRun* strata, ReportExtras* keep) {
    // The full-data estimate on the estimation's free list.
    const Packing& full = *r.packing;
    err << "Quorvel: bootstrap seed " << bs.seed << ", " << bs.threads << " thread" << (bs.threads > 1 ? "s" : "")
        << "\n";
    // Counts the replicates i in 1..B with (i - 1) mod N = K. Example: B = 10, N = 3, K = 1 gives
    // (10 - 1 + 2) / 3 = 3, namely replicates 2, 5 and 8; with K = 0 and N = 1 it gives B.
    BootstrapProgress progress(err, (bs.replicates - bs.shard + bs.shards - 1) / bs.shards, terminal);
    // std::ref hands the progress object itself, not a copy, so every replicate counts against one
    // start time.
    const std::vector<ReplicateFit> fits = run_bootstrap(units, full, bs, std::ref(progress));
    // A shard writes only its partial file; the summary, CSV, JSON and plots are left to the
    // merge.
    if (!o.shard.empty()) return write_shard(o, bs, units, full, r, fits, out, err);
    return bootstrap_output(o, bs, units, fits, full, r, out, err, histogram, strata, keep);
}

int bootstrap_output(const Options& o, const BootstrapSettings& bs, const SurveyUnits& units,
                     const std::vector<ReplicateFit>& fits, const Packing& full_packing, const FitResult& r,
                     std::ostream& out, std::ostream& err, const HistogramWriter& histogram, const StrataRun* strata,
                     ReportExtras* keep) {
    const Packing* const full = &full_packing;
    const BootstrapSummary summary = summarise(fits, *full);
    std::vector<ParameterReplicates> drawn;
    // For each summarised parameter, the histogram gets the values of the fits that did not fail,
    // with the estimate and interval to mark. Failed fits are left out as the table says; fits on
    // a bound stay in.
    for (const ParameterSummary& p : summary.parameters) {
        ParameterReplicates d{p.parameter, {}, p.estimate, p.low, p.high};
        for (const ReplicateFit& f : fits)
            if (!f.failed()) d.values.push_back(f.estimates[p.parameter]);
        drawn.push_back(std::move(d));
    }

    out << bootstrap_table(bs, units, summary);
    std::string json = bootstrap_json(bs, summary, r);
    std::optional<BootstrapAnswers> answers;
    if (strata) {
        // With strata, the abundance answers are formed from the replicates and printed under the
        // table, and their warnings go to err.
        answers = bootstrap_answers(*strata, units, bs.seed, fits, r, full->N);
        out << answers->text;
        for (const std::string& w : answers->table.warnings) err << "Quorvel: warning: " << w << "\n";
        // The answers' JSON goes in just before the final closing brace of the bootstrap document.
        json.insert(json.rfind("\n}"), answers->json);
    }
    // The replicate CSV is written in every whole or merged run: read_bootstrap_numbers and
    // merge_only give it the default bootstrap.csv when --csv is absent.
    if (!write_whole_file(o.csv, replicate_csv(fits, *full, answers ? &answers->columns : nullptr), err)) return 1;
    if (!o.json.empty() && !write_whole_file(o.json, json, err)) return 1;
    // keep is set only by the import path, so that report_folder can show the bootstrap, its
    // abundance table and the histograms.
    if (keep) {
        keep->bootstrap = BootstrapFacts{bs.replicates, bs.seed, static_cast<int>(units.circle.size()),
                                         static_cast<int>(units.single.size()), summary};
        if (answers) keep->abundance = answers->table;
        keep->replicates = drawn;
    }
    if (o.plots.empty()) return 0;
    std::string error;
    // The histogram writer is reached only with --plots, which make_plan and merge_only accept
    // only when the writer exists.
    if (histogram(o.plots, o.prefix, drawn, &error)) return 0;
    err << "Quorvel: " << error << "\n";
    return 1;
}

// How each option is stored: whether it is given (`given`), its value, the last
// one counting (`value`), or every value in order (`values`). An option takes a
// value when it has `value` or `values`.
struct OptionRule {
    const char* name;
    bool Options::*given;
    std::string Options::*value;
    std::vector<std::string> Options::*values;
};

// --import and --free both record that they were given, besides storing their values. A name
// missing from this table is refused as unknown; --help and -h are handled before parsing.
constexpr OptionRule OPTION_RULES[] = {
    {"--import", &Options::import, &Options::prefix, nullptr},
    {"--simulate", &Options::simulate, nullptr, nullptr},
    {"--covariates", nullptr, &Options::covariates, nullptr},
    {"--free", &Options::have_free, &Options::free_list, nullptr},
    {"--json", nullptr, &Options::json, nullptr},
    {"--plots", nullptr, &Options::plots, nullptr},
    {"--runs", nullptr, &Options::runs, nullptr},
    {"--seed", nullptr, &Options::seed, nullptr},
    {"--set", nullptr, nullptr, &Options::sets},
    {"--bootstrap", nullptr, &Options::bootstrap, nullptr},
    {"--threads", nullptr, &Options::threads, nullptr},
    {"--csv", nullptr, &Options::csv, nullptr},
    {"--shard", nullptr, &Options::shard, nullptr},
    {"--shard-dir", nullptr, &Options::shard_dir, nullptr},
    {"--merge-bootstrap", nullptr, &Options::merge_dir, nullptr},
    {"--compare", nullptr, nullptr, &Options::compare},
    {"--hazest", &Options::hazest, nullptr, nullptr},
    {"--sd", &Options::sd, nullptr, nullptr},
    {"--gof", &Options::gof, nullptr, nullptr},
    {"--strata", nullptr, &Options::strata, nullptr},
    {"--areas", nullptr, &Options::areas, nullptr},
    {"--truncate", &Options::truncate, nullptr, nullptr},
    {"--overwrite", &Options::overwrite, nullptr, nullptr},
    {"--user-file", nullptr, &Options::user_file, nullptr},
    {"--report", nullptr, &Options::report, nullptr},
    {"--write-survey", nullptr, &Options::write_survey, nullptr},
};

// Reads `args` into `o` by the option table; false with the message on `err`
// for an unknown argument or a value missing at the end.
bool parse_options(const std::vector<std::string>& args, Options& o, std::ostream& err) {
    // An option that takes a value takes the next argument whatever it is, so "--json --sd" stores
    // "--sd" as the JSON path. A value option as the last argument is refused. Repeating a
    // single-valued option keeps the last value, while --set and --compare append.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto rule = std::find_if(std::begin(OPTION_RULES), std::end(OPTION_RULES),
                                       [&](const OptionRule& r) { return a == r.name; });
        if (rule == std::end(OPTION_RULES)) {
            err << "Quorvel: unknown argument " << a << " (see --help)\n";
            return false;
        }
        if (rule->value || rule->values) {
            if (i + 1 >= args.size()) {
                err << "Quorvel: " << a << " needs a value\n";
                return false;
            }
            const std::string& v = args[++i];
            if (rule->value) o.*rule->value = v;
            if (rule->values) (o.*rule->values).push_back(v);
        }
        // Set after the value is taken, so a refused value leaves the flag unset.
        if (rule->given) o.*rule->given = true;
    }
    return true;
}

// --merge-bootstrap DIR: everything else comes from the shards.
int merge_only(Options& o, std::ostream& out, std::ostream& err, const HistogramWriter& histogram) {
    // Anything a shard fixes (survey, seed, B, free list, start values) or that needs a fit is
    // refused, so the merge cannot mix its own settings with the shards'.
    if (o.import || o.simulate || !o.bootstrap.empty() || !o.shard.empty() || !o.shard_dir.empty() || !o.seed.empty() ||
        !o.threads.empty() || !o.compare.empty() || o.have_free || !o.sets.empty() || o.hazest || o.sd ||
        !o.covariates.empty() || o.runs != "1" || o.gof || o.truncate || o.overwrite || !o.user_file.empty() ||
        !o.report.empty() || !o.write_survey.empty()) {
        err << "Quorvel: --merge-bootstrap DIR takes only --csv, --json, --plots, and --strata and --areas: the rest "
               "comes from the shards\n";
        return 2;
    }
    if (o.strata.empty() != o.areas.empty()) {
        err << "Quorvel: --strata and --areas go together\n";
        return 2;
    }
    // Checked before any shard is read, so a build that cannot draw refuses at once with 2.
    if (!o.plots.empty() && !histogram) {
        err << "Quorvel: --plots: this build cannot draw\n";
        return 2;
    }
    // The same default as a whole bootstrap run, so a merge writes the replicate CSV where one
    // unsharded run would.
    if (o.csv.empty()) o.csv = "bootstrap.csv";
    return merge_bootstrap(o, out, err, histogram);
}

// The first pair of options that do not go together; empty when none.
std::string refused_combination(const Options& o) {
    // True both when both are given and when neither is, so exactly one of --import and --simulate
    // passes. The checks run in order and the first one that fails gives the message.
    if (o.import == o.simulate) return "either --import PREFIX or --simulate is needed (see --help)";
    if (o.simulate &&
        (!o.prefix.empty() || !o.covariates.empty() || o.have_free || o.hazest || o.sd || !o.json.empty()))
        return "--covariates, --free, --hazest, --sd and --json go with --import, not with --simulate";
    const bool bootstrap = !o.bootstrap.empty();
    if (o.import && o.runs != "1") return "--runs goes with --simulate";
    if (o.import && !o.seed.empty() && !bootstrap) return "--seed goes with --simulate or --bootstrap";
    // --threads and --seed are judged here only by their combination; their numbers are read in
    // read_bootstrap_numbers.
    if (!o.threads.empty() && !bootstrap) return "--threads goes with --bootstrap";
    if (!o.csv.empty() && !bootstrap && o.strata.empty())
        return "--csv FILE goes with --strata and --areas (the abundance table) or with --bootstrap (the replicates)";
    if (o.simulate && (bootstrap || !o.compare.empty())) return "--bootstrap and --compare go with --import";
    if (bootstrap && !o.compare.empty()) return "--bootstrap and --compare are separate runs";
    if (o.strata.empty() != o.areas.empty()) return "--strata and --areas go together";
    if (!o.strata.empty() && (o.simulate || !o.compare.empty()))
        return "--strata and --areas go with --import, without --compare";
    if (!o.compare.empty() && o.have_free) return "--compare gives the free lists; --free goes without it";
    // The refusal is given before any file is read, so a covariates bootstrap fails fast with 2.
    if (bootstrap && !o.covariates.empty())
        return "--bootstrap: the estimation with a covariates file runs in Tessamyr, which cannot run on parallel "
               "engines; bootstrap without --covariates";
    if (o.gof && (o.simulate || bootstrap || !o.compare.empty()))
        return "--gof goes with --import (one fit), not with --simulate, --bootstrap or --compare";
    if (o.gof && !o.covariates.empty())
        return "--gof checks the hazard-rate detection function without covariates; leave out --covariates";
    // A shard writes only its partial file, so options for the merged outputs are refused here
    // rather than ignored.
    if (!o.shard.empty() && (!o.csv.empty() || !o.json.empty() || !o.plots.empty()))
        return "--csv, --json and --plots go with --merge-bootstrap, not with --shard";
    if (o.truncate && (o.simulate || bootstrap))
        return "--truncate goes with --import, without --bootstrap (a replicate is drawn from the survey files as "
               "they are)";
    if (!o.write_survey.empty() && !o.simulate) return "--write-survey goes with --simulate";
    if (!o.report.empty() && (o.simulate || !o.shard.empty()))
        return "--report goes with --import (a fit, a comparison or a whole bootstrap), not with --simulate or --shard";
    return {};
}

// The numbers of --bootstrap, --threads and --seed, and the default CSV file;
// the refusal when one is not a whole number in its range.
std::string read_bootstrap_numbers(Options& o, BootstrapSettings& bs) {
    // B is checked first; with --bootstrap 1 or --bootstrap 10x the message names the range 2 to
    // 1000000.
    long long v = 0;
    if (!whole_number(o.bootstrap, 2, 1000000, v))
        return "--bootstrap " + o.bootstrap + ": the number of replicates must be a whole number from 2 to 1000000";
    bs.replicates = static_cast<int>(v);
    if (!o.threads.empty() && !whole_number(o.threads, 1, 256, v))
        return "--threads " + o.threads + ": the number of threads must be a whole number from 1 to 256";
    // hardware_concurrency may report 0, so at least one thread is used.
    bs.threads =
        o.threads.empty() ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : static_cast<int>(v);
    if (!o.seed.empty()) {
        if (!whole_number(o.seed, 0, std::numeric_limits<long long>::max(), v))
            return "--seed " + o.seed + ": the seed must be a whole number from 0 to " +
                   std::to_string(std::numeric_limits<long long>::max());
        bs.seed = static_cast<std::uint64_t>(v);
    } else {
        // A 32-bit seed: short to quote, and exact in any JSON reader.
        bs.seed = std::random_device{}();
    }
    // The default replicate CSV, so a whole run always writes one.
    if (o.csv.empty()) o.csv = "bootstrap.csv";
    return {};
}

// --shard K/N into `bs`; the refusal when it is given without what it needs.
std::string read_shard(const Options& o, BootstrapSettings& bs) {
    // --shard-dir without --shard is refused; with --bootstrap alone nothing is set and a whole
    // run follows.
    if (!o.shard_dir.empty() && o.shard.empty()) return "--shard-dir goes with --shard";
    if (o.shard.empty()) return {};
    // This check comes before any use of bs.replicates, which read_bootstrap_numbers has filled
    // only when --bootstrap was given.
    if (o.bootstrap.empty() || o.seed.empty())
        return "--shard goes with --bootstrap B and needs --seed S: every shard must draw from the same replicates";
    shards::Shard slot;
    std::string error;
    if (!shards::parse_shard("--shard", o.shard, slot, &error)) return error;
    // Every shard must get at least one replicate. Example: --bootstrap 4 --shard 0/5 is refused,
    // since shard 4 would have none.
    if (slot.n > bs.replicates)
        return "--shard " + o.shard + ": " + std::to_string(slot.n) + " shards of " + std::to_string(bs.replicates) +
               " replicates: every shard needs at least one";
    bs.shard = slot.k;
    bs.shards = slot.n;
    return {};
}

// What a run needs besides the options: read from them before anything runs.
struct Plan {
    // bs is filled only with --bootstrap (and --shard); models holds one parsed free list per
    // --compare, in order; panel and choice come from fill_panel.
    BootstrapSettings bs;
    std::vector<FreeChoice> models;  // one per --compare
    PanelValues panel;
    FreeChoice choice;
};

// A --set value of a model parameter outside the bounds of its estimation: the
// fit would start outside the box it searches, and a simulation would draw
// from a model that the fit cannot reach. A text that is not a number is
// left to the click, which names the field.
std::string outside_bounds(const std::string& kv, const std::string& control, const std::string& value) {
    // A value that is not a number gives no refusal here; fit_options refuses it later, naming the
    // field.
    double v = 0;
    if (!read_panel_number(value, v)) return {};
    const std::string refusal = outside_parameter_bounds(control, v);
    // The refusal is prefixed with the --set text as given, for example "--set haza=0.9: ...".
    return refusal.empty() ? refusal : "--set " + kv + ": " + refusal;
}

// The panel with the --set values and the --free boxes; the refusal of a field
// that does not exist, of a bad free list, or of the hazard parameters with a
// covariates file.
std::string fill_panel(const Options& o, Plan& plan) {
    for (const std::string& kv : o.sets) {
        const auto eq = kv.find('=');
        // A --set without '=' finds no control and is refused on the next line, so substr(eq + 1)
        // is reached only with '=' found.
        const std::string control = eq == std::string::npos ? std::string() : set_control(kv.substr(0, eq));
        if (control.empty()) return "--set " + kv + ": no such panel field (see --help)";
        if (const std::string refusal = outside_bounds(kv, control, kv.substr(eq + 1)); !refusal.empty())
            return refusal;
        // The --set values are typed into the panel in the order given.
        plan.panel.type_into(control, kv.substr(eq + 1));
    }
    std::string error;
    // Without --free, plan.choice keeps its own defaults, which are then copied into the panel
    // boxes.
    if (o.have_free && !FreeChoice::parse(o.free_list, plan.choice, &error)) return "--free: " + error;
    for (const ParameterInfo& p : PARAMETERS)
        if (bool* box = plan.choice.box(p.parameter)) plan.panel.free[p.parameter] = *box;
    // Checked after --free is read, so the hazard boxes count whether they came from --free or
    // from the defaults.
    if (!o.covariates.empty() && (o.hazest || plan.choice.haza || plan.choice.hazb || plan.choice.haza_redu))
        return "haza, hazb, haza_redu and --hazest need the estimation without covariates file";
    return {};
}

// Every check of the options that needs no file, in the order the messages
// are given; the refusal, or empty with `plan` filled.
std::string make_plan(Options& o, const PlotWriter& plots, const HistogramWriter& histogram, Plan& plan) {
    // The order of checks fixes which message a run with several faults gets: combinations,
    // bootstrap numbers, shard, --compare lists, plots, then the panel.
    std::string refusal = refused_combination(o);
    const bool bootstrap = !o.bootstrap.empty();
    // The bootstrap numbers come before the shard so read_shard can compare N with B.
    if (refusal.empty() && bootstrap) refusal = read_bootstrap_numbers(o, plan.bs);
    if (refusal.empty()) refusal = read_shard(o, plan.bs);
    if (!refusal.empty()) return refusal;
    for (const std::string& list : o.compare) {
        FreeChoice c;
        std::string error;
        if (!FreeChoice::parse(list, c, &error)) return "--compare " + list + ": " + error;
        plan.models.push_back(c);
    }
    if (!o.plots.empty() && !o.compare.empty()) return "--plots goes without --compare";
    // A bootstrap draws histograms and any other run draws plots, so the writer that will be
    // called is the one that must exist.
    if (!o.plots.empty() && !(bootstrap ? static_cast<bool>(histogram) : static_cast<bool>(plots)))
        return "--plots: this build cannot draw";
    return fill_panel(o, plan);
}

// The survey's effort legs for --bootstrap: 1 when they cannot be read, 2 when
// a kind has a single leg (or there is no circle-back leg), 0 otherwise.
int read_bootstrap_legs(const Options& o, SurveyUnits& units, std::ostream& err) {
    std::string error;
    if (!read_survey_units(o.prefix, units, &error)) {
        err << "Quorvel: " << error << "\n";
        return 1;
    }
    // One leg of a kind would be drawn every time: no spread to resample.
    const struct {
        std::size_t legs;
        const char* kind;
    } kinds[] = {{units.circle.size(), "circle-back legs"}, {units.single.size(), "single legs"}};
    for (const auto& k : kinds)
        if (k.legs == 1 || (k.legs == 0 && k.kind == kinds[0].kind)) {
            err << "Quorvel: " << o.prefix << ".leg: the bootstrap needs at least 2 " << k.kind
                << " to resample, the survey has " << k.legs << "\n";
            return 2;
        }
    return 0;
}

// --write-survey PREFIX: survey files that are there already, perhaps a
// flown survey's, are not replaced without --overwrite; checked before the run.
int check_write_survey(const Options& o, std::ostream& err) {
    // Checked before the simulation runs, so a refusal costs no run and writes nothing.
    if (o.write_survey.empty() || o.overwrite) return 0;
    for (const char* ext : {".leg", ".sig"})
        if (std::filesystem::exists(o.write_survey + ext)) {
            err << "Quorvel: " << o.write_survey << ext
                << " is there already and is not replaced: give --overwrite to replace it, or another "
                   "--write-survey PREFIX\n";
            return 1;
        }
    return 0;
}

// The fit's options from the panel of --set and --free, read as the window's
// click reads its fields: a field that is not a number is refused, naming it.
std::string fit_options(const Options& o, const Plan& plan, FitOptions& f) {
    const PanelValues& panel = plan.panel;
    const auto number = [](const char* control, const std::string& text, double& v) -> std::string {
        if (read_panel_number(text, v)) return {};
        return std::string(control) + ": '" + text + "' is not a number";
    };
    for (const ParameterInfo& p : PARAMETERS) {
        // Parameters without a panel field keep their start value in f.
        if (!*p.field) continue;
        double v = 0;
        if (std::string e = number(p.field, panel.value[p.parameter], v); !e.empty()) return e;
        f.start[p.parameter] = v;
    }
    double runs = 0;
    // The repeat field is read only so that a non-number is refused as the window's click would
    // refuse it; its value is not used here. hours and empty go into the fit's nominal values.
    for (std::string e : {number("txtRepeat", panel.repeat, runs), number("txtHours", panel.hours, f.nominal_hours),
                          number("txtEmpty", panel.empty, f.nominal_empty_percent)})
        if (!e.empty()) return e;
    f.free = free_parameters(plan.choice);
    f.hazest = o.hazest;
    f.profile_sd = o.sd;
    return {};
}

// --user-file PATH with --import: the fitted survey packed as try_Lumbrith
// reads it, written whole.
int write_fit_user_file(const Options& o, const FitResult& r, std::ostream& err) {
    // Without --user-file nothing is written; the path names a file, so no default user.txt is
    // written by --import.
    if (o.user_file.empty()) return 0;
    std::string error;
    if (r.packing->write_user_file(o.user_file, true, &error)) return 0;
    err << "Quorvel: " << error << "\n";
    return 1;
}

// --import: read the survey, fit it, then the table, the comparison or the
// bootstrap.
int import_and_estimate(const Options& o, Plan& plan, Console& console, std::ostream& out, std::ostream& err,
                        bool err_is_terminal, const PlotWriter& plots, const HistogramWriter& histogram) {
    const bool bootstrap = !o.bootstrap.empty();
    SurveyUnits units;
    // The effort legs are read before anything else, so a survey with one leg of a kind gives 2
    // before any fit runs.
    if (bootstrap)
        if (const int status = read_bootstrap_legs(o, units, err)) return status;
    FitOptions options;
    // A field that is not a number is refused as bad arguments (2), naming the field.
    if (const std::string refusal = fit_options(o, plan, options); !refusal.empty()) {
        err << "Quorvel: " << refusal << "\n";
        return 2;
    }
    options.progress = console.progress();
    // A problem with the start values of the encounter parameters is bad input (1) and is found
    // before the survey is read.
    if (const std::string problem = encounter_start_problem(options); !problem.empty()) {
        err << "Quorvel: " << problem << "\n";
        return 1;
    }
    SurveyOptions read;
    read.prefix = o.prefix;
    read.covariates = o.covariates;
    read.truncate = o.truncate;
    read.ask = console.accepting();
    // Survey warnings are said even when the survey is then refused, so the reason for the refusal
    // is on record.
    const SurveyRead survey = read_survey(read);
    console.warn(survey.warnings);
    if (!survey.ok()) {
        err << "Quorvel: " << survey.error << "\n";
        return 1;
    }
    StrataRun strata;
    if (!o.strata.empty() && !read_strata_and_areas(o, *survey.survey, strata, err)) return 1;
    // The legs are pooled by stratum only when both --bootstrap and --strata are given; otherwise
    // they are resampled by kind alone.
    if (bootstrap && !o.strata.empty())
        if (const int status = draw_units_within_strata(o, strata, units, err)) return status;
    // A comparison makes its own fits and returns here, so the single fit below is made only
    // without --compare.
    if (!plan.models.empty()) return compare_models(o, plan.models, survey.survey, options, console, out, err, plots);
    FitResult r;
    if (const int status = fit(survey.survey, options, r, console, err)) return status;
    // The user file is written after a successful fit and before the bootstrap, so it holds the
    // full-data fit.
    if (const int status = write_fit_user_file(o, r, err)) return status;
    if (bootstrap) {
        ReportExtras extra;
        if (const int status = bootstrap_run(o, plan.bs, units, r, out, err, err_is_terminal, histogram,
                                             o.strata.empty() ? nullptr : &strata, &extra))
            return status;
        // The report follows a successful bootstrap with the facts that bootstrap_output kept in
        // extra.
        return report_folder(o, r, extra, plots, histogram, out, err);
    }
    AbundanceTable table;
    if (!o.strata.empty()) table = estimate_abundance(r, strata);
    std::unique_ptr<GoodnessOfFit> gof;
    // The goodness of fit is computed whenever there is no covariates file, because the JSON and
    // the report hold it with or without --gof.
    if (o.covariates.empty()) gof = std::make_unique<GoodnessOfFit>(goodness_of_fit(r));
    const AbundanceTable* abundance = o.strata.empty() ? nullptr : &table;
    int status = write_results(o, r, abundance, gof.get(), out, err);
    // Plots are drawn only when the results and the JSON were written.
    if (status == 0) {
        PlotInput input = plot_input(o, r);
        input.abundance = abundance;
        input.gof = gof.get();
        status = write_plots(o, input, plots, err);
    }
    ReportExtras extra;
    if (!o.strata.empty()) extra.abundance = table;
    // A failure of the results or plots stops the run before the report, so no page is built on a
    // partial output.
    return status != 0 ? status : report_folder(o, r, extra, plots, histogram, out, err);
}

// PREFIX.leg and PREFIX.sig, both or neither: when the sighting file cannot be
// written, the leg file is put back as it was before (or removed).
bool write_survey_files(const std::string& prefix, const SurveyTexts& texts, std::ostream& err) {
    const std::string leg = prefix + ".leg";
    std::string before;
    // The earlier leg file is kept only when it is a regular file that could be read; otherwise a
    // failed write of the sighting file removes the new leg file instead.
    const bool had_leg = std::filesystem::is_regular_file(leg) && files::read_whole(leg, &before, nullptr);
    if (!write_whole_file(leg, texts.legs, err)) return false;
    if (write_whole_file(prefix + ".sig", texts.sightings, err)) return true;
    std::error_code ec;
    // Both files are written whole, but not together: if the sighting file fails, the leg file is
    // put back as it was (or removed), and if that also fails the message tells the user to remove
    // it.
    if (!(had_leg ? files::write_atomically(leg, before, nullptr) : std::filesystem::remove(leg, ec)))
        err << "Quorvel: " << leg << " holds the new legs without their sightings: remove it\n";
    return false;
}

// The user.txt of a simulation: written under a name of its own beside the
// file while the runs go on, and put in its place whole when they are done,
// so that a refused or failed run leaves an earlier file as it was.
class SimulationUserFile {
public:
    // The partial name sits in the same folder as the target and carries the process number.
    // Example: runs/user.txt in process 4242 gives runs/.user.txt.4242.part, so two runs at once
    // do not share a partial file.
    explicit SimulationUserFile(const Options& o) : path_(o.user_file.empty() ? "user.txt" : o.user_file) {
        const std::filesystem::path p(path_);
        partial_ =
            (p.parent_path() / ("." + p.filename().string() + "." + std::to_string(::getpid()) + ".part")).string();
    }
    // Removes the partial file when the run ends early; after a successful finish it is already
    // gone, and the error is ignored.
    ~SimulationUserFile() {
        std::error_code ignored;
        std::filesystem::remove(partial_, ignored);
    }
    const std::string& partial() const { return partial_; }
    // A folder where the file should go is refused before anything runs.
    bool usable(std::ostream& err) const {
        std::error_code ec;
        // A path that does not exist, or cannot be checked, is not refused here; only an existing
        // folder is refused before anything runs.
        if (!std::filesystem::is_directory(path_, ec)) return true;
        err << "Quorvel: " << path_ << ": cannot be written: " << std::strerror(EISDIR) << "; the run stops here\n";
        return false;
    }
    // Puts the runs' file in its place; says when it replaces an earlier one.
    bool finish(std::ostream& err) const {
        std::error_code ec;
        // Checked before the rename so that the message can say an earlier file was replaced.
        const bool replacing = std::filesystem::exists(path_, ec);
        // The rename replaces the target in one step, so readers see either the old file or the
        // new one.
        std::filesystem::rename(partial_, path_, ec);
        if (ec) {
            err << "Quorvel: " << path_ << ": cannot be written: " << ec.message() << "\n";
            return false;
        }
        if (replacing) err << "Quorvel: " << path_ << " replaced by this run's samples\n";
        return true;
    }

private:
    std::string path_, partial_;
};

// --simulate: the window's simulation click.
int simulate(const Options& o, Plan& plan, Console& console, std::ostream& out, std::ostream& err,
             const PlotWriter& plots) {
    // The partial file is chosen first and removed by the destructor on every early return, so a
    // refused or failed run leaves an earlier user.txt as it was.
    const SimulationUserFile user(o);
    if (!user.usable(err)) return 1;
    RunControl core;
    core.user_file = user.partial();
    core.ask = console.accepting();
    plan.panel.data.clear();
    // The runs and seed go in as the window's text fields, so the click reads and refuses them as
    // the window would.
    plan.panel.repeat = o.runs;
    plan.panel.seed = o.seed;
    const RunResult r = core.click(Mode::Simulate, plan.panel);
    console.warn(r.notices);
    console.warn(r.warnings);
    if (r.outcome != RunResult::Outcome::Done) {
        // The message names the file the runs were written to: name user.txt.
        std::string message = r.message;
        // The click's message names the partial file; the name the user gave (or user.txt) is put
        // in its place.
        if (const auto at = message.find(user.partial()); at != std::string::npos)
            message.replace(at, user.partial().size(), o.user_file.empty() ? "user.txt" : o.user_file);
        err << "Quorvel: " << message << "\n";
        // A bad panel field is bad arguments (2); any other failure is 1.
        return r.bad_field ? 2 : 1;
    }
    out << r.circle_text << "\n";
    // The survey files are written before user.txt is put in place, so a failure here leaves an
    // earlier user.txt untouched.
    if (!o.write_survey.empty()) {
        SurveyTexts texts;
        std::string error;
        if (!simulated_survey_texts(core.state, texts, &error)) {
            err << "Quorvel: --write-survey " << o.write_survey << ": " << error << "\n";
            return 1;
        }
        if (!write_survey_files(o.write_survey, texts, err)) return 1;
    }
    if (!user.finish(err)) return 1;
    if (o.plots.empty()) return 0;
    // The figures come from the last run held in core after the click.
    return write_plots(o, core.plot_input(r, std::string()), plots, err);
}

}  // namespace

// True when --plots or --report appears anywhere in the arguments, even as the value of another
// option, so the caller can prepare the drawing before anything is parsed.
bool wants_plots(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--plots") != args.end() ||
           std::find(args.begin(), args.end(), "--report") != args.end();
}

int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool err_is_terminal,
                     const PlotWriter& plots, const HistogramWriter& histogram) {
    // --help or -h anywhere wins before parsing, even as the value of another option (for example
    // "--json --help"), and gives 0.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out << QUORVEL_USAGE;
            return 0;
        }
    Options o;
    if (!parse_options(args, o, err)) return 2;
    // Formed after a successful parse, from the arguments as given.
    o.command_line = shell_words(args);
    // A merge takes none of the plan's checks; merge_only makes its own.
    if (!o.merge_dir.empty()) return merge_only(o, out, err, histogram);
    Plan plan;
    if (const std::string refusal = make_plan(o, plots, histogram, plan); !refusal.empty()) {
        err << "Quorvel: " << refusal << "\n";
        return 2;
    }
    Console console(err, err_is_terminal);
    // check_write_survey runs after the plan is accepted and before the run, so refused arguments
    // are named before an existing file is.
    if (const int status = check_write_survey(o, err)) return status;
    return o.simulate ? simulate(o, plan, console, out, err, plots)
                      : import_and_estimate(o, plan, console, out, err, err_is_terminal, plots, histogram);
}

}  // namespace lumbrith::analysis
