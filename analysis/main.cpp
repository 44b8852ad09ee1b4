// Quorvel: the window, or with --import the same import and estimation headless.
#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "form1.h"
#include "ifail.h"
#include "numtext.h"
#include "quiet_qt.h"

namespace {

using namespace lumbrith::analysis;

const char* const USAGE =
    "usage: Quorvel                      the analysis window\n"
    "       Quorvel --import PREFIX [--covariates FILE] [--free LIST] [--hazest] [--sd] [--json OUT]\n"
    "       Quorvel --simulate [--runs N] [--seed S] [--set NAME=VALUE ...]\n"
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
    "  --hazest      pre-estimate haza, hazb and haza_redu from the distances first\n"
    "                (no covariates file)\n"
    "  --sd          also the standard deviations of ESW and ESWmod and their\n"
    "                covariance, from twelve profile fits\n"
    "  --json OUT    write the same as JSON to OUT\n"
    "  --help        this text\n"
    "\n"
    "--simulate runs the window's simulation click headless: N runs (default 1)\n"
    "of a circle-back survey simulated second by second with the panel's values,\n"
    "each assembled into circle-backs, packed and written to user.txt (one block\n"
    "per run; re-estimate them with try_Lumbrith). --set changes a panel field\n"
    "before the click, by its name without the prefix: hours, empty, dead, lxte,\n"
    "txte, ESW, ESWmod, haza, hazb, haza_redu, dsd, swim, delay, alert. --seed S\n"
    "makes the runs repeatable. Prints the circling summary of the last run and\n"
    "the mean percentage of circle-backs with more than one leading sighting.\n"
    "\n"
    "user.txt is written in the current folder as the window writes it. Exit\n"
    "status: 0 done (a nonzero IFAIL is reported as a warning), 1 bad input or no\n"
    "estimation library, 2 bad arguments.\n";

// Messages go to standard error; an impossible sighting is accepted as the
// window's OK would accept it (the leg's code is lowered), with a warning.
class HeadlessDialogs : public Dialogs {
public:
    bool failed = false;
    void message(QWidget*, const QString& text) override {
        std::cerr << "Quorvel: " << text.toStdString() << "\n";
        failed = true;
    }
    bool ok_cancel(QWidget*, const QString& text) override {
        std::cerr << "Quorvel: warning: " << text.toStdString() << " (accepted: the side is counted as moderate)\n";
        return true;
    }
};

const char* const NAMES[12] = {"",     "ENCP", "ESW",  "ESWMOD", "ENCPSINGLE", "HAZA",
                               "HAZB", "DSD",  "SWIM", "DELAY",  "ALERT",      "HAZA_REDU"};

// JSON number (the general form is valid JSON, exponent included), null when undefined.
std::string json_number(double v) { return std::isfinite(v) ? lumbrith::text::general(v) : "null"; }

int simulate(int argc, char** argv) {
    HeadlessDialogs dialogs;
    Form1 form(&dialogs);
    form.start_driver = false;
    form.txtData->setText(QString());
    std::string runs = "1";
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--runs" || a == "--seed" || a == "--set") && i + 1 >= argc) {
            std::cerr << "Quorvel: " << a << " needs a value\n";
            return 2;
        }
        if (a == "--runs") {
            runs = argv[++i];
        } else if (a == "--seed") {
            form.txtSeed->setText(QString::fromLocal8Bit(argv[++i]));
        } else if (a == "--set") {
            const std::string kv = argv[++i];
            const auto eq = kv.find('=');
            QLineEdit* field = nullptr;
            const QString name = QStringLiteral("txt") + QString::fromStdString(kv.substr(0, eq));
            for (QLineEdit* e : form.findChildren<QLineEdit*>())
                if (eq != std::string::npos && e->objectName().compare(name, Qt::CaseInsensitive) == 0) field = e;
            if (!field || field == form.txtData || field == form.txtCovariates || field == form.txtRepeat ||
                field == form.txtSeed) {
                std::cerr << "Quorvel: --set " << kv << ": no such panel field (see --help)\n";
                return 2;
            }
            field->setText(QString::fromStdString(kv.substr(eq + 1)));
        } else {
            std::cerr << "Quorvel: unknown argument " << a << "\n" << USAGE;
            return 2;
        }
    }
    form.txtRepeat->setText(QString::fromStdString(runs));
    form.Command1_Click();
    if (dialogs.failed) return 1;
    std::cout << form.lblCircle->text().toStdString() << "\n";
    return 0;
}

int headless(int argc, char** argv) {
    if (std::strcmp(argv[1], "--simulate") == 0) return simulate(argc, argv);
    std::string prefix, covariates, free_list, json;
    bool hazest = false, sd = false, have_free = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "Quorvel: " << a << " needs a value\n" << USAGE;
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (a == "--import") {
            if (!value(prefix)) return 2;
        } else if (a == "--covariates") {
            if (!value(covariates)) return 2;
        } else if (a == "--free") {
            if (!value(free_list)) return 2;
            have_free = true;
        } else if (a == "--json") {
            if (!value(json)) return 2;
        } else if (a == "--hazest") {
            hazest = true;
        } else if (a == "--sd") {
            sd = true;
        } else {
            std::cerr << "Quorvel: unknown argument " << a << "\n" << USAGE;
            return 2;
        }
    }
    if (prefix.empty()) {
        std::cerr << "Quorvel: --import PREFIX is needed\n" << USAGE;
        return 2;
    }
    FreeChoice choice;
    std::string error;
    if (have_free && !FreeChoice::parse(free_list, choice, &error)) {
        std::cerr << "Quorvel: --free: " << error << "\n";
        return 2;
    }
    if (!covariates.empty() && (hazest || choice.haza || choice.hazb || choice.haza_redu)) {
        std::cerr << "Quorvel: haza, hazb, haza_redu and --hazest need the estimation without covariates file\n";
        return 2;
    }

    HeadlessDialogs dialogs;
    Form1 form(&dialogs);
    form.txtCovariates->setText(QString::fromStdString(covariates));
    form.txtData->setText(QString::fromStdString(prefix));
    const std::pair<QCheckBox*, bool> boxes[] = {
        {form.chkESW, choice.esw},     {form.chkESWmod, choice.eswmod}, {form.chkHaza, choice.haza},
        {form.chkHazb, choice.hazb},   {form.chkDsd, choice.dsd},       {form.chkSwim, choice.swim},
        {form.chkDelay, choice.delay}, {form.chkAlert, choice.alert},   {form.chkHaza_redu, choice.haza_redu}};
    for (const auto& [box, on] : boxes) box->setChecked(on);
    form.chkHazest->setChecked(hazest);

    form.Command1_Click();  // import data
    if (dialogs.failed) return 1;
    form.chkCovariance->setChecked(sd);
    form.Command1_Click();  // start estimation
    if (dialogs.failed || !form.last.done) return 1;

    const auto& last = form.last;
    std::cout << "survey: " << form.state.tables.NL << " leading sightings, " << form.state.tables.NT
              << " trailing sightings, " << form.state.tables.NGROUP << " circle-back legs, "
              << form.state.tables.NSINGLE << " single legs\n";
    for (int k = 1; k <= 11; ++k) std::cout << NAMES[k] << " " << lumbrith::text::general(last.parms[k]) << "\n";
    std::cout << "logL " << lumbrith::text::general(last.fit.f) << "\n";
    std::cout << "IFAIL " << last.fit.ifail << "\n";
    if (last.fit.ifail != 0)
        std::cerr << "Quorvel: warning: IFAIL " << last.fit.ifail << ": " << lumbrith::ifail_text(last.fit.ifail)
                  << "; the estimates are the best point found\n";
    if (last.have_sd) {
        const StandardDeviations& s = last.sd;
        std::cout << "sd_ESW " << (s.sd_esw_ok ? lumbrith::text::general(std::sqrt(s.c11)) : "n/a") << "\n";
        std::cout << "sd_ESWMOD " << (s.sd_eswmod_ok ? lumbrith::text::general(std::sqrt(s.c22)) : "n/a") << "\n";
        std::cout << "cov_ESW_ESWMOD " << (s.covariance_ok ? lumbrith::text::general(s.c12) : "n/a") << "\n";
        if (!s.sd_esw_ok || !s.sd_eswmod_ok || !s.covariance_ok)
            std::cerr << "Quorvel: warning: the standard deviations cannot all be formed (n/a)\n";
        if (s.worst_ifail != 0)
            std::cerr << "Quorvel: warning: a profile fit ended with IFAIL " << s.worst_ifail << ": "
                      << lumbrith::ifail_text(s.worst_ifail) << "\n";
    }
    if (!json.empty()) {
        std::ofstream out(json);
        out << "{\n  \"estimates\": {";
        for (int k = 1; k <= 11; ++k)
            out << (k > 1 ? ", " : "") << "\"" << NAMES[k] << "\": " << json_number(last.parms[k]);
        out << "},\n  \"logL\": " << json_number(last.fit.f) << ",\n  \"ifail\": " << last.fit.ifail
            << ",\n  \"ifail_text\": \"" << lumbrith::ifail_text(last.fit.ifail) << "\"";
        if (last.have_sd) {
            const StandardDeviations& s = last.sd;
            out << ",\n  \"sd_ESW\": " << (s.sd_esw_ok ? json_number(std::sqrt(s.c11)) : "null")
                << ",\n  \"sd_ESWMOD\": " << (s.sd_eswmod_ok ? json_number(std::sqrt(s.c22)) : "null")
                << ",\n  \"cov_ESW_ESWMOD\": " << (s.covariance_ok ? json_number(s.c12) : "null")
                << ",\n  \"sd_fit_ifail\": " << s.worst_ifail;
        }
        out << "\n}\n";
        if (!out) {
            std::cerr << "Quorvel: cannot write " << json << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << USAGE;
        return 0;
    }
    if (argc > 1) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        lumbrith::install_quiet_qt_messages();
        QApplication app(argc, argv);
        return headless(argc, argv);
    }
    QApplication app(argc, argv);
    Form1 window;
    window.show();
    return app.exec();
}
