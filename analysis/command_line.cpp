#include "command_line.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "atomic_file.h"
#include "ifail.h"
#include "numtext.h"
#include "run_control.h"

namespace lumbrith::analysis {

const char* const QUORVEL_USAGE =
    "usage: Quorvel                      the analysis window\n"
    "       Quorvel --import PREFIX [--covariates FILE] [--free LIST] [--hazest] [--sd]\n"
    "               [--set NAME=VALUE ...] [--json OUT] [--plots DIR]\n"
    "       Quorvel --simulate [--runs N] [--seed S] [--set NAME=VALUE ...] [--plots DIR]\n"
    "       Quorvel --help                this text (in any position)\n"
    "\n"
    "Headless import and estimation, through the same steps as the window's two\n"
    "clicks (\"import data\", then \"start estimation\"): reads PREFIX.leg and\n"
    "PREFIX.sig (and the covariates FILE when given), estimates with Lumbrith\n"
    "(with a covariates file: Tessamyr) and prints the estimates of the eleven\n"
    "parameters and logL (the minimum of the negative log-likelihood).\n"
    "\n"
    "  --free LIST   check boxes to set, comma-separated, from esw, eswmod, haza,\n"
    "                hazb, dsd, swim, delay, alert, haza_redu (default as the\n"
    "                window: esw,eswmod,dsd,swim,delay,alert); ENCP and ENCPSINGLE\n"
    "                are always free; haza, hazb, haza_redu need no covariates file\n"
    "  --hazest      pre-estimate haza, hazb and haza_redu from the distances first;\n"
    "                the estimation starts from those values (no covariates file)\n"
    "  --sd          also the standard deviations of ESW and ESWmod and their\n"
    "                covariance, from twelve profile fits\n"
    "  --set NAME=VALUE  a panel field before the first click, by its name without\n"
    "                the prefix: hours, empty, dead, lxte, txte, ESW, ESWmod, haza,\n"
    "                hazb, haza_redu, dsd, swim, delay, alert. With --import the\n"
    "                parameter values are the start values (and the values of the\n"
    "                parameters that are not free), hours goes into the result line.\n"
    "                VALUE is a number in the C form (0.3) or the locale's form; any\n"
    "                other text stops with exit status 2.\n"
    "  --json OUT    write the results as JSON to OUT, warnings included\n"
    "  --plots DIR   write the window's plots as PNG files into DIR: detection.png\n"
    "                (detection functions and distance histograms), offsets.png and\n"
    "                offset_histogram.png (the circle-back offsets), and with\n"
    "                --simulate timeline.png (the segment timeline of the last run)\n"
    "\n"
    "--simulate runs the window's simulation click headless: N runs (default 1)\n"
    "of a circle-back survey simulated second by second with the panel's values,\n"
    "each assembled into circle-backs, packed and written to user.txt (one block\n"
    "per run; re-estimate them with try_Lumbrith). --seed S makes the runs\n"
    "repeatable. Prints the circling summary of the last run and the mean\n"
    "percentage of circle-backs with more than one leading sighting.\n"
    "\n"
    "Warnings go to standard error: lines of a survey file after an empty line\n"
    "that were not read, a nonzero IFAIL, an estimate on one of its bounds, and an\n"
    "ESW or ESWMOD whose detection height (ESW/HZGOOD, ESWMOD/HZMOD) exceeds 1.\n"
    "When standard error is a terminal the estimation shows its progress there.\n"
    "\n"
    "user.txt is written in the current folder as the window writes it. Exit\n"
    "status: 0 done (warnings do not change it), 1 bad input, a user.txt that\n"
    "cannot be written or no estimation library, 2 bad arguments or a --set value\n"
    "that is not a number.\n";

namespace {

// JSON number (the general form is valid JSON, exponent included), null when undefined.
std::string json_number(double v) { return std::isfinite(v) ? text::general(v) : "null"; }

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

struct Options {
    bool import = false, simulate = false, hazest = false, sd = false, have_free = false;
    std::string prefix, covariates, free_list, json, runs = "1", seed, plots;
    std::vector<std::string> sets;
};

// The panel field that --set names: the control's name without "txt", any case.
std::string* set_target(PanelValues& panel, const std::string& name) {
    static const char* const controls[] = {"txtHours", "txtEmpty", "txtDead", "txtLxte", "txtTxte"};
    const QString wanted = QStringLiteral("txt") + QString::fromStdString(name);
    for (const char* c : controls)
        if (wanted.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return panel.field(c);
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.field && wanted.compare(QLatin1String(p.field), Qt::CaseInsensitive) == 0) return panel.field(p.field);
    return nullptr;
}

class Session {
public:
    Session(std::ostream& out, std::ostream& err, bool terminal) : out_(out), err_(err) {
        core_.ask = [this](const std::string& text) {
            err_ << "Quorvel: warning: " << text << " (accepted: the side is counted as moderate)\n";
            return true;
        };
        if (terminal)
            core_.progress = [this](int evaluations, double best_f) {
                err_ << "\rQuorvel: " << evaluations << " evaluations, best F " << text::general(best_f) << "   "
                     << std::flush;
                progress_shown_ = true;
            };
    }

    // One click; false (with the message on err) when it stopped.
    bool click(Mode mode, const PanelValues& panel, RunResult& r) {
        r = core_.click(mode, panel);
        if (progress_shown_) err_ << "\n";
        progress_shown_ = false;
        for (const std::string& n : r.notices) err_ << "Quorvel: warning: " << n << "\n";
        for (const std::string& w : r.warnings) err_ << "Quorvel: warning: " << w << "\n";
        if (r.outcome == RunResult::Outcome::Done) return true;
        err_ << "Quorvel: " << r.message << "\n";
        return false;
    }
    RunControl& core() { return core_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    RunControl core_;
    bool progress_shown_ = false;
};

int write_results(const Options& o, const RunControl& core, const RunResult& r, std::ostream& out,
                  std::ostream& err) {
    const SurveyTables& t = core.state.tables;
    out << "survey: " << t.NL << " leading sightings, " << t.NT << " trailing sightings, " << t.NGROUP
        << " circle-back legs, " << t.NSINGLE << " single legs\n";
    for (const ParameterInfo& p : PARAMETERS)
        out << p.name << " " << text::general(r.parms[static_cast<std::size_t>(p.k)]) << "\n";
    out << "logL " << text::general(r.fit.f) << "\n";
    out << "IFAIL " << r.fit.ifail << "\n";
    const StandardDeviations& s = r.sd;
    if (r.have_sd) {
        out << "sd_ESW " << (s.sd_esw_ok ? text::general(std::sqrt(s.c11)) : "n/a") << "\n";
        out << "sd_ESWMOD " << (s.sd_eswmod_ok ? text::general(std::sqrt(s.c22)) : "n/a") << "\n";
        out << "cov_ESW_ESWMOD " << (s.covariance_ok ? text::general(s.c12) : "n/a") << "\n";
    }
    if (o.json.empty()) return 0;
    // Written whole under a temporary name, so a failure leaves an earlier file as it was.
    std::ostringstream json;
    json << "{\n  \"estimates\": {";
    for (const ParameterInfo& p : PARAMETERS)
        json << (p.k > 1 ? ", " : "") << "\"" << p.name << "\": " << json_number(r.parms[static_cast<std::size_t>(p.k)]);
    json << "},\n  \"logL\": " << json_number(r.fit.f) << ",\n  \"ifail\": " << r.fit.ifail
         << ",\n  \"ifail_text\": " << json_string(ifail_text(r.fit.ifail));
    if (r.have_sd) {
        json << ",\n  \"sd_ESW\": " << (s.sd_esw_ok ? json_number(std::sqrt(s.c11)) : "null")
             << ",\n  \"sd_ESWMOD\": " << (s.sd_eswmod_ok ? json_number(std::sqrt(s.c22)) : "null")
             << ",\n  \"cov_ESW_ESWMOD\": " << (s.covariance_ok ? json_number(s.c12) : "null")
             << ",\n  \"sd_fit_ifail\": " << s.worst_ifail;
    }
    json << ",\n  \"warnings\": [";
    for (std::size_t i = 0; i < r.warnings.size(); ++i) json << (i ? ", " : "") << json_string(r.warnings[i]);
    json << "]\n}\n";
    std::string error;
    if (!files::write_atomically(o.json, json.str(), &error)) {
        err << "Quorvel: " << error << "\n";
        return 1;
    }
    return 0;
}

int write_plots(const Options& o, const RunControl& core, const RunResult& r, const PlotWriter& plots,
                std::ostream& err) {
    if (o.plots.empty()) return 0;
    std::string error;
    if (plots(o.plots, core, r, &error)) return 0;
    err << "Quorvel: " << error << "\n";
    return 1;
}

}  // namespace

bool wants_plots(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--plots") != args.end();
}

int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool err_is_terminal, const PlotWriter& plots) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out << QUORVEL_USAGE;
            return 0;
        }
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) {
                err << "Quorvel: " << a << " needs a value\n";
                return false;
            }
            target = args[++i];
            return true;
        };
        std::string set;
        if (a == "--import") {
            if (!value(o.prefix)) return 2;
            o.import = true;
        } else if (a == "--simulate") {
            o.simulate = true;
        } else if (a == "--covariates") {
            if (!value(o.covariates)) return 2;
        } else if (a == "--free") {
            if (!value(o.free_list)) return 2;
            o.have_free = true;
        } else if (a == "--json") {
            if (!value(o.json)) return 2;
        } else if (a == "--plots") {
            if (!value(o.plots)) return 2;
        } else if (a == "--runs") {
            if (!value(o.runs)) return 2;
        } else if (a == "--seed") {
            if (!value(o.seed)) return 2;
        } else if (a == "--set") {
            if (!value(set)) return 2;
            o.sets.push_back(set);
        } else if (a == "--hazest") {
            o.hazest = true;
        } else if (a == "--sd") {
            o.sd = true;
        } else {
            err << "Quorvel: unknown argument " << a << " (see --help)\n";
            return 2;
        }
    }
    if (o.import == o.simulate) {
        err << "Quorvel: either --import PREFIX or --simulate is needed (see --help)\n";
        return 2;
    }
    const auto refuse = [&](const char* what) {
        err << "Quorvel: " << what << "\n";
        return 2;
    };
    if (o.simulate && (!o.prefix.empty() || !o.covariates.empty() || o.have_free || o.hazest || o.sd || !o.json.empty()))
        return refuse("--covariates, --free, --hazest, --sd and --json go with --import, not with --simulate");
    if (o.import && (o.runs != "1" || !o.seed.empty())) return refuse("--runs and --seed go with --simulate");
    if (!o.plots.empty() && !plots) return refuse("--plots: this build cannot draw");

    PanelValues panel;
    for (const std::string& kv : o.sets) {
        const auto eq = kv.find('=');
        std::string* target = eq == std::string::npos ? nullptr : set_target(panel, kv.substr(0, eq));
        if (!target) {
            err << "Quorvel: --set " << kv << ": no such panel field (see --help)\n";
            return 2;
        }
        *target = kv.substr(eq + 1);
    }
    FreeChoice choice;
    std::string error;
    if (o.have_free && !FreeChoice::parse(o.free_list, choice, &error)) {
        err << "Quorvel: --free: " << error << "\n";
        return 2;
    }
    for (const ParameterInfo& p : PARAMETERS)
        if (bool* box = choice.box(p.k)) panel.free[static_cast<std::size_t>(p.k)] = *box;
    if (!o.covariates.empty() && (o.hazest || choice.haza || choice.hazb || choice.haza_redu))
        return refuse("haza, hazb, haza_redu and --hazest need the estimation without covariates file");

    Session session(out, err, err_is_terminal);
    RunResult r;
    const auto failed = [&] { return r.bad_field ? 2 : 1; };
    if (o.simulate) {
        panel.data.clear();
        panel.repeat = o.runs;
        panel.seed = o.seed;
        if (!session.click(Mode::Simulate, panel, r)) return failed();
        out << r.circle_text << "\n";
        return write_plots(o, session.core(), r, plots, err);
    }
    panel.data = o.prefix;
    panel.covariates = o.covariates;
    if (!session.click(Mode::Import, panel, r)) return failed();
    panel.hazest = o.hazest;
    panel.covariance = o.sd;
    if (!session.click(Mode::Estimate, panel, r)) return failed();
    if (!r.estimated) {
        err << "Quorvel: no estimate was made\n";
        return 1;
    }
    const int status = write_results(o, session.core(), r, out, err);
    return status != 0 ? status : write_plots(o, session.core(), r, plots, err);
}

}  // namespace lumbrith::analysis
