// Quorvel's command line as a process: exit codes, standard output, standard
// error and the JSON file; and in-process, that it creates no widget.
#include "analysis/cli/command_line.h"
#include "analysis/core/analysis.h"
#include "common/core/user_file.h"
#include "engine/packing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QWidget>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/core/gof.h"
#include "analysis/core/run_control.h"
#include "common/core/numtext.h"
#include "tests/support/process_run.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

using lumbrith::testing::ProcessRun;
using lumbrith::testing::run_process;
using lumbrith::testing::Screen;
using lumbrith::testing::TempDir;

// Runs Quorvel in `dir` with no display; the headless command needs none.
ProcessRun quorvel(const QStringList& args, const TempDir& dir) {
    // Passing dir.file("") as the folder to run in means relative names in the arguments, such as
    // g.json or user.txt, land in the temporary folder, where the tests look for them with
    // dir.file(...).
    return run_process(QStringLiteral(QUORVEL_PATH), args, dir.file(""), Screen::NONE);
}

// "NAME value" lines of the estimates.
std::map<std::string, std::string> lines(const std::string& out) {
    // The first word of each line becomes the key and the rest of that line the value. A repeated
    // first word keeps only its last line.
    std::map<std::string, std::string> m;
    // A line that is not an estimate is still stored under its first word. For example,
    // "Cramer-von Mises W2 0.1806  p 0.308" is stored under "Cramer-von" with "Mises W2 0.1806  p
    // 0.308", and the GoF test reads it that way.
    std::istringstream in(out);
    // substr(1) drops only the one space that `>>` leaves before the value, so "ESW 0.45" gives
    // m["ESW"] == "0.45". Wider gaps keep their extra spaces in the value.
    for (std::string name, value; in >> name && std::getline(in, value);) m[name] = value.substr(1);
    return m;
}

// The cells of one CSV line: split at commas, a quoted cell unquoted.
std::vector<std::string> split_csv_line(const std::string& line) {
    // It starts with one empty cell, so an empty line gives one empty cell and a trailing comma
    // gives a trailing empty cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one quote character, and ++i skips the second.
        // For example, `"a ""b""",c` gives `a "b"` and `c`. Elsewhere a quote only opens or closes
        // the quoted part.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
            cells.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    // Commas inside quotes stay in the cell, because only an unquoted comma starts a new one.
    return cells;
}

// Reads the whole file as text. A file that cannot be opened reads as an empty string, so the
// checks that follow fail on its content rather than on the read.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The keys of the JSON object that follows `marker` in `text`, in the order
// written (QJsonObject sorts them); the object holds no nested object.
QStringList json_keys_in_order(const std::string& text, const std::string& marker) {
    // The raw text is needed because QJsonObject gives its keys sorted, not in the order they were
    // written.
    const std::size_t start = text.find(marker);
    if (start == std::string::npos) return {};
    // The first '}' after the marker closes the object, which holds only while the object has no
    // nested object.
    const std::size_t end = text.find('}', start);
    // The slice starts at the marker's last character, its opening brace.
    const QString object = QString::fromStdString(text.substr(start + marker.size() - 1, end - start));
    QStringList keys;
    // A key is listed only if it is a quoted name of lowercase letters, digits and underscores
    // followed by a colon and one space. A key with capitals or other spacing would be missing
    // from the list.
    static const QRegularExpression KEY(QStringLiteral("\"([a-z_0-9]+)\": "));
    for (auto it = KEY.globalMatch(object); it.hasNext();) keys << it.next().captured(1);
    return keys;
}

// Checks that the CSV at `csv_path` holds the abundance table of the JSON at
// `json_path`: the JSON record's keys in their order as the header, the
// strata's rows then the total's, each cell the JSON's value (read back and
// printed as the JSON prints it), empty where the JSON has null. Returns the
// number of nulls.
int expect_csv_equals_json(const std::string& csv_path, const std::string& json_path) {
    // The JSON is read twice: once parsed for the values and once as raw text for the key order.
    const std::string json_text = file_text(json_path);
    const QJsonObject abundance = QJsonDocument::fromJson(QByteArray::fromStdString(json_text))
                                      .object()
                                      .value(QStringLiteral("abundance"))
                                      .toObject();
    std::vector<QJsonObject> records;
    // The records are kept in the order the CSV rows must follow: each stratum as listed, then the
    // total last.
    for (const QJsonValue& v : abundance.value(QStringLiteral("strata")).toArray()) records.push_back(v.toObject());
    records.push_back(abundance.value(QStringLiteral("total")).toObject());
    std::ifstream csv(csv_path);
    // EXPECT rather than ASSERT lets a missing file fall through to the row count check, which
    // then fails and returns 0.
    EXPECT_TRUE(csv) << csv_path << " was not written";
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(csv, line);) lines.push_back(split_csv_line(line));
    EXPECT_EQ(lines.size(), records.size() + 1);
    // Returning here keeps the loop below from indexing rows that do not exist.
    if (lines.size() != records.size() + 1) return 0;
    // The header order comes from the total's object, so the strata rows must use the same columns
    // in the same order.
    const QStringList keys = json_keys_in_order(json_text, "\"total\": {");
    // The abundance record has 22 fields, so the CSV header must have 22 columns.
    EXPECT_EQ(keys.size(), 22);
    EXPECT_EQ(lines[0].size(), static_cast<std::size_t>(keys.size()));
    // Only the first min(header, keys) columns are compared, so a length mismatch is reported once
    // rather than as an out-of-range read.
    for (std::size_t c = 0; c < lines[0].size() && c < static_cast<std::size_t>(keys.size()); ++c)
        EXPECT_EQ(lines[0][c], keys[static_cast<int>(c)].toStdString());
    int nulls = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::vector<std::string>& row = lines[i + 1];
        EXPECT_EQ(row.size(), lines[0].size()) << "row " << i + 1;
        // A row of the wrong width is skipped after the failure, because its cells cannot be
        // paired with the header.
        if (row.size() != lines[0].size()) continue;
        // The first column is the stratum's name and is compared as text, not read as a number.
        EXPECT_EQ(row[0], records[i].value(QStringLiteral("stratum")).toString().toStdString());
        for (std::size_t c = 1; c < row.size(); ++c) {
            const QJsonValue v = records[i].value(QString::fromStdString(lines[0][c]));
            // An undefined value means the header names a column that this record does not have.
            EXPECT_FALSE(v.isUndefined()) << lines[0][c];
            // A null must appear as an empty cell, and each one is counted for the caller.
            if (v.isNull()) {
                ++nulls;
                EXPECT_EQ(row[c], "") << lines[0][c] << " of row " << i + 1;
                continue;
            }
            double read = 0;
            // from_chars must consume the whole cell, so trailing text, a comma decimal or an
            // empty cell where a number belongs all fail.
            const auto [end, ec] = std::from_chars(row[c].data(), row[c].data() + row[c].size(), read);
            EXPECT_TRUE(ec == std::errc() && end == row[c].data() + row[c].size()) << "'" << row[c] << "'";
            // The two values are compared as text::general prints them, so the CSV only needs to
            // agree with the JSON to the printed precision.
            EXPECT_EQ(text::general(read), text::general(v.toDouble())) << lines[0][c] << " of row " << i + 1;
        }
    }
    return nulls;
}

// This is a prefix without an extension. --import takes it and reads the .leg and .sig files
// beside it, as the warnings test reads porpoise.leg and porpoise.sig.
const QString EXAMPLE = QStringLiteral(EXAMPLES_DIR "/porpoise");

TEST(CommandLine, ArgumentErrorsNameTheOptionAndExitWithTwo) {
    // One folder serves every case, so a file left by any case would also fail the later ones.
    TempDir dir;
    const struct {
        QStringList args;
        int status;
        std::string err;  // the whole of standard error
    } cases[] = {
        {{QStringLiteral("--import")}, 2, "Quorvel: --import needs a value\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--json")}, 2, "Quorvel: --json needs a value\n"},
        {{QStringLiteral("--simulate"), QStringLiteral("--set")}, 2, "Quorvel: --set needs a value\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--fast")},
         2,
         "Quorvel: unknown argument --fast (see --help)\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--set"), QStringLiteral("dsd=0,3")},
         2,
         "Quorvel: txtDsd: '0,3' is not a number\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--set"), QStringLiteral("swim=1/2")},
         2,
         "Quorvel: txtSwim: '1/2' is not a number\n"},
        {{QStringLiteral("--simulate"), QStringLiteral("--set"), QStringLiteral("hours=50h")},
         2,
         "Quorvel: txtHours: '50h' is not a number\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--set"), QStringLiteral("data=x")},
         2,
         "Quorvel: --set data=x: no such panel field (see --help)\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--runs"), QStringLiteral("3")},
         2,
         "Quorvel: --runs goes with --simulate\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--csv"), QStringLiteral("t.csv")},
         2,
         "Quorvel: --csv FILE goes with --strata and --areas (the abundance table) or with --bootstrap (the "
         "replicates)\n"},
        {{QStringLiteral("--simulate"), QStringLiteral("--gof")},
         2,
         "Quorvel: --gof goes with --import (one fit), not with --simulate, --bootstrap or --compare\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--compare"), QStringLiteral("esw"),
          QStringLiteral("--gof")},
         2,
         "Quorvel: --gof goes with --import (one fit), not with --simulate, --bootstrap or --compare\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--covariates"), QStringLiteral("c.txt"),
          QStringLiteral("--gof")},
         2,
         "Quorvel: --gof checks the hazard-rate detection function without covariates; leave out --covariates\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--write-survey"), QStringLiteral("t")},
         2,
         "Quorvel: --write-survey goes with --simulate\n"},
    };
    // Each case must be refused with exit 2 and only the stated message, before any work is done.
    for (const auto& c : cases) {
        const ProcessRun r = quorvel(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.err, c.err) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.out, "") << c.args.join(QLatin1Char(' ')).toStdString();
        // If user.txt or t.csv exists afterwards, the run went past argument checking.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("user.txt"))));  // nothing ran
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("t.csv"))));
    }
}

// Help wins wherever it appears. In "--set -h", the -h is taken as help, not as the value of
// --set.
TEST(CommandLine, HelpInAnyPositionDescribesTheOptions) {
    TempDir dir;
    for (const QStringList& args :
         {QStringList{QStringLiteral("--help")},
          QStringList{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--help")},
          QStringList{QStringLiteral("--simulate"), QStringLiteral("--set"), QStringLiteral("-h")}}) {
        // Exit 0 with the usage text on standard output and nothing on standard error, whatever
        // else is on the line.
        const ProcessRun r = quorvel(args, dir);
        EXPECT_EQ(r.status, 0) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.out, QUORVEL_USAGE);
        EXPECT_EQ(r.err, "");
    }
    // The check only looks for each option as a substring of QUORVEL_USAGE.
    for (const char* option :
         {"--import", "--covariates", "--free", "--hazest", "--sd", "--gof", "--set", "--json", "--plots", "--simulate",
          "--runs", "--seed", "--help", "--truncate", "--user-file", "--overwrite", "--write-survey"})
        EXPECT_NE(std::string(QUORVEL_USAGE).find(option), std::string::npos) << option;
}

// --set with --import: start values, and the value of a parameter that is not free.
// --hazest: the fit starts from the pre-estimates, which are kept where not free.
TEST(CommandLine, SetAndHazestReachTheEstimation) {
    TempDir dir;
    // Only the five listed parameters are estimated, so DSD stays at whatever value the run gives
    // it.
    const ProcessRun plain =
        quorvel({QStringLiteral("--import"), EXAMPLE, QStringLiteral("--free"),
                 QStringLiteral("esw,eswmod,swim,delay,alert"), QStringLiteral("--json"), QStringLiteral("plain.json")},
                dir);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // dsd is not among the free parameters, so --set fixes its value rather than giving it a start
    // value.
    const ProcessRun set = quorvel(
        {QStringLiteral("--import"), EXAMPLE, QStringLiteral("--free"), QStringLiteral("esw,eswmod,swim,delay,alert"),
         QStringLiteral("--set"), QStringLiteral("dsd=0.3"), QStringLiteral("--overwrite")},
        dir);
    ASSERT_EQ(set.status, 0) << set.err;
    // The default DSD prints as 0.2. After --set it prints as 0.3, and holding it there moves the
    // ESW estimate.
    EXPECT_EQ(lines(plain.out)["DSD"], "0.2");
    EXPECT_EQ(lines(set.out)["DSD"], "0.3");
    EXPECT_NE(lines(set.out)["ESW"], lines(plain.out)["ESW"]);

    // HAZA and HAZB are not free in this run, so any change in them can only come from the
    // pre-estimates that --hazest starts from.
    const ProcessRun hazest = quorvel(
        {QStringLiteral("--import"), EXAMPLE, QStringLiteral("--free"), QStringLiteral("esw,eswmod,swim,delay,alert"),
         QStringLiteral("--hazest"), QStringLiteral("--overwrite")},
        dir);
    ASSERT_EQ(hazest.status, 0) << hazest.err;
    EXPECT_NE(hazest.out, plain.out);
    // The fit with --hazest must not print 0.23 and 6.3 for HAZA and HAZB, and its HAZA must lie
    // between 0.1 and 0.5.
    EXPECT_NE(lines(hazest.out)["HAZA"], "0.23");
    EXPECT_NE(lines(hazest.out)["HAZB"], "6.3");
    const double haza = std::stod(lines(hazest.out)["HAZA"]);
    EXPECT_GE(haza, 0.1);
    EXPECT_LE(haza, 0.5);

    // The JSON holds the estimates and the warnings (an empty list here).
    QFile file(QString::fromStdString(dir.file("plain.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json.value(QStringLiteral("estimates")).toObject().value(QStringLiteral("DSD")).toDouble(), 0.2);
    EXPECT_TRUE(json.value(QStringLiteral("warnings")).isArray());
    // toInt(-1) makes a missing ifail fail the check instead of reading as 0.
    EXPECT_EQ(json.value(QStringLiteral("ifail")).toInt(-1), 0);
    // The objective under its full name; the goodness of fit is in the JSON
    // even without --gof, which alone prints it.
    EXPECT_FALSE(json.contains(QStringLiteral("logL")));
    // The equality is exact, so the printed logL must carry the same double that the JSON holds
    // under its long name.
    EXPECT_EQ(json.value(QStringLiteral("negative_log_likelihood")).toDouble(), std::stod(lines(plain.out)["logL"]));
    EXPECT_TRUE(json.value(QStringLiteral("gof")).isObject());
    // No --gof was given, so standard output must not contain the goodness-of-fit section even
    // though the JSON has it.
    EXPECT_EQ(plain.out.find("goodness of fit"), std::string::npos) << plain.out;
}

// The sightings tested, the statistics as printed and in the JSON, and the χ²
// table: contiguous pooled bins over the strip, each expecting at least 5, and
// df = bins - 1 - the shape parameters estimated (none by default, three with
// --hazest).
TEST(CommandLine, GofPrintsTheTestsAndTheJsonHoldsThem) {
    TempDir dir;
    // The check runs once with no shape parameter estimated and once with three estimated, so that
    // the df rule is checked both ways.
    for (const bool hazest : {false, true}) {
        // --overwrite lets the second pass replace the g.json written by the first.
        QStringList args = {QStringLiteral("--import"), EXAMPLE,
                            QStringLiteral("--gof"),    QStringLiteral("--json"),
                            QStringLiteral("g.json"),   QStringLiteral("--overwrite")};
        if (hazest) args << QStringLiteral("--hazest");
        const ProcessRun r = quorvel(args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const QJsonObject gof = QJsonDocument::fromJson(QByteArray::fromStdString(file_text(dir.file("g.json"))))
                                    .object()
                                    .value(QStringLiteral("gof"))
                                    .toObject();
        const int n = gof.value(QStringLiteral("n")).toInt(-1);
        // The number after "survey: " is the count of leading sightings; 8 is the length of
        // "survey: ".
        const int leading = std::stoi(r.out.substr(r.out.find("survey: ") + 8));
        // Every leading sighting is either tested or counted as beyond the strip.
        EXPECT_EQ(n + gof.value(QStringLiteral("beyond_strip")).toInt(-1), leading);
        EXPECT_NE(r.out.find("goodness of fit of the detection function: n = " + std::to_string(n) +
                             " (leading-pass and single sightings within the strip"),
                  std::string::npos)
            << r.out;
        // The statistics lines are found by their first word, as lines() stores them.
        const std::map<std::string, std::string> printed = lines(r.out);
        const struct {
            const char *line, *symbol, *key;
        } statistics[] = {{"Cramer-von", "W2", "cvm_w2"}, {"Kolmogorov-Smirnov", "D", "ks_d"}};
        for (const auto& st : statistics) {
            // "Cramer-von Mises W2 0.1806  p 0.308": the statistic to 4 digits.
            std::istringstream in(printed.at(st.line));
            std::string word;
            // Skips words up to the statistic's symbol, so the next word read is its value.
            while (in >> word && word != st.symbol) {
            }
            in >> word;
            const double json_value = gof.value(QLatin1String(st.key)).toDouble();
            // A relative tolerance of 5e-4 covers rounding to 4 significant digits. For example,
            // 0.1806 allows a difference of about 9e-5, while rounding can be off by at most 5e-5.
            EXPECT_NEAR(std::stod(word), json_value, 5e-4 * json_value) << printed.at(st.line);
        }
        for (const char* p : {"cvm_p", "ks_p"}) {
            // The default of -1 makes a missing p fail the check. Each p must lie in (0, 1].
            const double v = gof.value(QLatin1String(p)).toDouble(-1);
            EXPECT_GT(v, 0) << p;
            EXPECT_LE(v, 1) << p;
        }
        const QJsonObject chisq = gof.value(QStringLiteral("chisq")).toObject();
        const QJsonArray bins = chisq.value(QStringLiteral("bins")).toArray();
        ASSERT_GE(bins.size(), 2);
        // upper starts at 0, so the first bin must begin at 0, and each later bin must begin where
        // the one before it ended.
        double upper = 0, observed = 0;
        for (const QJsonValue& b : bins) {
            const QJsonObject bin = b.toObject();
            EXPECT_DOUBLE_EQ(bin.value(QStringLiteral("lower")).toDouble(-1), upper);
            upper = bin.value(QStringLiteral("upper")).toDouble();
            observed += bin.value(QStringLiteral("observed")).toDouble();
            EXPECT_GE(bin.value(QStringLiteral("expected")).toDouble(), 5.0);
        }
        // The last bin must end at 0.5, the edge of the strip.
        EXPECT_DOUBLE_EQ(upper, 0.5);
        // The observed counts add up to n, so every tested sighting falls in exactly one bin.
        EXPECT_EQ(observed, n);
        const int df = chisq.value(QStringLiteral("df")).toInt(-99);
        // For example, 6 bins give df 5 without --hazest and 2 with it.
        EXPECT_EQ(df, bins.size() - 1 - (hazest ? 3 : 0)) << "hazest " << hazest;
        // When df is 0 or below, no p can be computed and the JSON holds null. Four bins with
        // --hazest would give df 0.
        if (df > 0)
            EXPECT_NEAR(chisq.value(QStringLiteral("p")).toDouble(),
                        chi_square_p(chisq.value(QStringLiteral("statistic")).toDouble(), df), 1e-12);
        else
            EXPECT_TRUE(chisq.value(QStringLiteral("p")).isNull());
        EXPECT_NE(r.out.find("chi-square "), std::string::npos);
    }
}

// A survey file with lines after an empty line: a warning on stderr and in the
// JSON; an estimate on its bound likewise (DSD held free on a small survey).
TEST(CommandLine, WarningsGoToStandardErrorAndTheJson) {
    TempDir dir;
    // The example's files are copied as text so that one line can be changed without touching the
    // originals.
    std::ifstream legs(EXAMPLES_DIR "/porpoise.leg"), sightings(EXAMPLES_DIR "/porpoise.sig");
    std::stringstream leg_text, sig_text;
    leg_text << legs.rdbuf();
    sig_text << sightings.rdbuf();
    std::string sig = sig_text.str();
    // An empty line after the first 100 lines.
    std::size_t cut = 0;
    for (int i = 0; i < 100; ++i) cut = sig.find('\n', cut) + 1;
    sig.insert(cut, "\n");
    dir.write("cut.leg", leg_text.str());
    dir.write("cut.sig", sig);
    const ProcessRun r = quorvel({QStringLiteral("--import"), QString::fromStdString(dir.file("cut")),
                                  QStringLiteral("--json"), QStringLiteral("cut.json")},
                                 dir);
    // Stopping at the empty line is a warning, not an error, so the run still exits 0 with the
    // first 100 sightings.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning =
        "Quorvel: warning: " + dir.file("cut.sig") + ":101: reading stopped at this empty line; ";
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    // The survey line is still printed, so the estimation ran on what was read.
    EXPECT_NE(r.out.find("survey: "), std::string::npos);
    QFile file(QString::fromStdString(dir.file("cut.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Warnings from reading the files may be left out of the JSON. The loop only requires that
    // each JSON warning also appears on stderr.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    // Only the estimation's warnings are in the JSON; each of them also went to stderr.
    for (const QJsonValue& w : json.value(QStringLiteral("warnings")).toArray())
        EXPECT_NE(r.err.find("Quorvel: warning: " + w.toString().toStdString()), std::string::npos);
}

TEST(CommandLine, UnwritableUserFileStopsWithOneMessage) {
    TempDir dir;
    // A folder named user.txt makes the simulation's write of user.txt fail.
    QDir().mkpath(QString::fromStdString(dir.file("user.txt")));
    const ProcessRun r = quorvel({QStringLiteral("--simulate"), QStringLiteral("--runs"), QStringLiteral("3"),
                                  QStringLiteral("--seed"), QStringLiteral("1")},
                                 dir);
    // A failed write gives exit 1, unlike an argument error, which gives exit 2. The message is
    // the only output, and the reason text comes from the system.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Quorvel: user.txt: cannot be written: Is a directory; the run stops here\n");
    EXPECT_EQ(r.out, "");
}

// Counts the pixels of one colour.
int pixels_of(const QImage& image, QRgb colour) {
    // Alpha is masked off with 0xFFFFFF, so only the red, green and blue parts must match. Only
    // exact matches count, so shaded edge pixels of a line do not.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// The SVG file's title element.
std::string svg_title(const QString& path) {
    std::ifstream in(path.toStdString());
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first title element is used. If either tag is missing, the result is "".
    const std::size_t from = svg.find("<title>"), to = svg.find("</title>");
    // 7 is the length of "<title>", so the substring starts just after the opening tag.
    return from == std::string::npos || to == std::string::npos ? "" : svg.substr(from + 7, to - from - 7);
}

// --plots writes the figures as PNG for print (1600 pixels wide, 300 dots to
// the inch) and SVG, titled with the survey: the detection functions
// (magenta good, blue moderate), the offsets, for a simulation the timeline
// with its grey segments, and with --strata the abundance.
TEST(CommandLine, PlotsAreWrittenAsFigures) {
    TempDir dir;
    const QString strata = QStringLiteral(EXAMPLES_DIR "/porpoise.strata");
    const QString areas = QStringLiteral(EXAMPLES_DIR "/porpoise.areas");
    // The timeline and abundance flags say which optional figures each case must write and which
    // it must not.
    const struct {
        QStringList args;
        const char* folder;
        const char* survey;
        bool timeline, abundance;
    } cases[] = {
        {{QStringLiteral("--simulate"), QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--set"),
          QStringLiteral("hours=5"), QStringLiteral("--set"), QStringLiteral("empty=0"), QStringLiteral("--plots"),
          QStringLiteral("sim")},
         "sim",
         "simulation",
         true,
         false},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--plots"), QStringLiteral("survey")},
         "survey",
         "porpoise",
         false,
         false},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--strata"), strata, QStringLiteral("--areas"), areas,
          QStringLiteral("--plots"), QStringLiteral("strata")},
         "strata",
         "porpoise",
         false,
         true},
    };
    for (const auto& c : cases) {
        // Both cases write user.txt in the one folder.
        const ProcessRun r = quorvel(c.args + QStringList{QStringLiteral("--overwrite")}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // The figures go into the folder named by --plots, which is resolved inside dir.
        const QDir folder(QString::fromStdString(dir.file(c.folder)));
        const auto figure = [&](const char* stem) {
            // A PNG that was not written loads as a null QImage, which the checks below treat as
            // absent.
            return QImage(folder.filePath(QString::fromLatin1(stem) + ".png"));
        };
        const struct {
            const char* stem;
            bool wanted;
        } stems[] = {{"detection", true},        {"offsets", true},
                     {"offset_histogram", true}, {"timeline", c.timeline},
                     {"abundance", c.abundance}, {"qq", !c.timeline}};  // the Q–Q plot of every fit of a survey
        for (const auto& s : stems) {
            const QImage png = figure(s.stem);
            const QString svg = folder.filePath(QString::fromLatin1(s.stem) + ".svg");
            // The PNG and the SVG must both exist when the figure is wanted, and neither may exist
            // when it is not.
            EXPECT_EQ(!png.isNull(), s.wanted) << c.folder << "/" << s.stem;
            EXPECT_EQ(QFile::exists(svg), s.wanted) << c.folder << "/" << s.stem;
            if (!s.wanted) continue;
            EXPECT_EQ(png.size(), QSize(1600, 1000)) << c.folder << "/" << s.stem;
            // Dots per metre times 0.0254 metres per inch gives dots per inch. 300 dots per inch
            // is about 11811 dots per metre.
            EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, 300, 0.5) << c.folder << "/" << s.stem;
            // rfind(..., 0) == 0 means the title begins with the survey's name followed by ": ".
            EXPECT_EQ(svg_title(svg).rfind(std::string(c.survey) + ": ", 0), 0u)
                << c.folder << "/" << s.stem << ": " << svg_title(svg);
        }
        // Every case must draw both detection functions, each with more than 500 pixels of its
        // exact colour.
        EXPECT_GT(pixels_of(figure("detection"), qRgb(200, 0, 200)), 500) << c.folder;
        EXPECT_GT(pixels_of(figure("detection"), qRgb(0, 0, 230)), 500) << c.folder;
        if (c.timeline) {  // 30 active segments of 10 minutes, each a grey line across the plot
            // The run is 5 hours long (hours=5), which is 30 segments of 10 minutes. At 1000
            // pixels or more each, the grey must cover more than 30000 pixels.
            EXPECT_GT(pixels_of(figure("timeline"), qRgb(150, 150, 150)), 1000 * 30) << c.folder;
        }
    }
}

// In-process: the command line makes no widget (and the test's own
// application has none before or after).
TEST(CommandLine, RunsWithoutCreatingAWidget) {
    // Counts the events that reach widgets while the command runs.
    struct Watch : QObject {
        // Counts every event sent to any widget object while the filter is installed.
        int widget_events = 0;
        bool eventFilter(QObject* o, QEvent*) override {
            if (o->isWidgetType()) ++widget_events;
            // Returning false lets each event go on as usual, so the filter only watches.
            return false;
        }
    } watch;
    TempDir dir;
    // The command runs in this process and writes relative files such as user.txt into the current
    // folder. The current folder is moved into the temporary one and restored afterwards.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.file("")));
    // The widget count before the run is taken so that the count after it can be compared.
    const int before = static_cast<int>(QApplication::allWidgets().size());
    // The filter is installed on the application, so it sees the events of every object.
    qApp->installEventFilter(&watch);
    std::ostringstream out, err;
    const int status = run_command_line({"--simulate", "--seed", "3", "--set", "hours=2"}, out, err, false);
    // The filter is removed before the checks, so the test's own events are not counted.
    qApp->removeEventFilter(&watch);
    QDir::setCurrent(previous);
    EXPECT_EQ(status, 0) << err.str();
    // Output must begin with "Circling results: ".
    EXPECT_EQ(out.str().rfind("Circling results: ", 0), 0u) << out.str();
    EXPECT_EQ(watch.widget_events, 0);
    EXPECT_EQ(static_cast<int>(QApplication::allWidgets().size()), before);
}

// --strata and --areas with the example survey's files: the table in the JSON,
// its covered areas and densities checked against the printed strip widths.
TEST(CommandLine, StrataAndAreasGiveTheAbundanceTable) {
    TempDir dir;
    const QString strata = QStringLiteral(EXAMPLES_DIR "/porpoise.strata");
    const QString areas = QStringLiteral(EXAMPLES_DIR "/porpoise.areas");
    const ProcessRun r =
        quorvel({QStringLiteral("--import"), EXAMPLE, QStringLiteral("--sd"), QStringLiteral("--strata"), strata,
                 QStringLiteral("--areas"), areas, QStringLiteral("--json"), QStringLiteral("a.json"),
                 QStringLiteral("--csv"), QStringLiteral("a.csv")},
                dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The printed table for a person: the effort part's rows in aligned
    // columns under their names.
    const std::size_t head = r.out.find("\nstratum  area_km2  units  effort_km");
    ASSERT_NE(head, std::string::npos) << r.out;
    std::istringstream table_text(r.out.substr(head + 1));
    std::vector<std::vector<std::string>> rows_printed;
    // This reads the header and the next three lines (two strata and the total), each split at
    // whitespace.
    for (std::string line; std::getline(table_text, line) && rows_printed.size() < 4;) {
        std::istringstream cells(line);
        rows_printed.emplace_back(std::istream_iterator<std::string>(cells), std::istream_iterator<std::string>());
    }
    ASSERT_EQ(rows_printed.size(), 4u);
    // The West row's area is 1800 and its units 5. The total row's area is 4200 and its units 10.
    EXPECT_EQ(rows_printed[1][0] + " " + rows_printed[1][1] + " " + rows_printed[1][2], "West 1800 5");
    EXPECT_EQ(rows_printed[3][0] + " " + rows_printed[3][1] + " " + rows_printed[3][2], "total 4200 10");
    // Equal cell counts in the header and a row mean the row has no blank column that the
    // whitespace split would drop.
    EXPECT_EQ(rows_printed[0].size(), rows_printed[1].size());
    QFile file(QString::fromStdString(dir.file("a.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject estimates = json.value(QStringLiteral("estimates")).toObject();
    const double esw = estimates.value(QStringLiteral("ESW")).toDouble();
    const double eswmod = estimates.value(QStringLiteral("ESWMOD")).toDouble();
    const QJsonObject abundance = json.value(QStringLiteral("abundance")).toObject();
    const QJsonArray rows = abundance.value(QStringLiteral("strata")).toArray();
    // The example's strata file defines two strata.
    ASSERT_EQ(rows.size(), 2);
    double total_n = 0;
    int total_sightings = 0;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        auto get = [&](const char* key) { return row.value(QLatin1String(key)).toDouble(); };
        // good_side_km and moderate_side_km are read below but are not in this list.
        for (const char* key : {"stratum",
                                "area",
                                "units",
                                "effort_km",
                                "n",
                                "encounter_rate",
                                "covered_area",
                                "density",
                                "density_se",
                                "density_cv",
                                "density_lcl",
                                "density_ucl",
                                "abundance",
                                "abundance_se",
                                "abundance_cv",
                                "abundance_lcl",
                                "abundance_ucl",
                                "cv_encounter_rate",
                                "cv_detection",
                                "df"})
            EXPECT_TRUE(row.contains(QLatin1String(key))) << key;
        // Each condition's side effort is weighted by half its ESW. For example, ESW 0.4 with 100
        // good-side kilometres gives 0.4 / 2 × 100 = 20.
        const double covered = esw / 2 * get("good_side_km") + eswmod / 2 * get("moderate_side_km");
        EXPECT_NEAR(get("covered_area"), covered, 1e-9 * covered);
        // The chain runs from density = n / covered area to abundance = density × area, each to a
        // relative 1e-9.
        EXPECT_NEAR(get("density"), get("n") / covered, 1e-9 * get("density"));
        EXPECT_NEAR(get("abundance"), get("density") * get("area"), 1e-9 * get("abundance"));
        // lcl × ucl = density² means the density is the geometric mean of its two bounds.
        EXPECT_NEAR(get("density_lcl") * get("density_ucl"), get("density") * get("density"),
                    1e-9 * get("density") * get("density"));
        EXPECT_GT(get("cv_detection"), 0);
        // Despite its name, total_n adds up the strata's abundances, not their counts.
        total_n += get("abundance");
        total_sightings += row.value(QStringLiteral("n")).toInt();
    }
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("stratum")).toString(), QStringLiteral("West"));
    const QJsonObject total = abundance.value(QStringLiteral("total")).toObject();
    // The total's abundance is the sum over the strata, and its density is that sum over the total
    // area of 4200 printed above.
    EXPECT_NEAR(total.value(QStringLiteral("abundance")).toDouble(), total_n, 1e-9 * total_n);
    EXPECT_NEAR(total.value(QStringLiteral("density")).toDouble(), total_n / 4200, 1e-9 * total_n / 4200);
    EXPECT_EQ(total.value(QStringLiteral("n")).toInt(), total_sightings);

    // The count of nulls is not used here, because with --sd every cell holds a value.
    expect_csv_equals_json(dir.file("a.csv"), dir.file("a.json"));

    // g(0) by condition beside the fit, printed and in the JSON: below 1 in the
    // example, so g0 = ESW/HZ and its SE from --sd is sd/HZ = sd * g0/ESW.
    const QJsonObject g0 = json.value(QStringLiteral("g0")).toObject();
    const std::map<std::string, std::string> printed = lines(r.out);
    const struct {
        const char* condition;
        double esw;
        const char* sd;
    } conditions[] = {{"good", esw, "sd_ESW"}, {"moderate", eswmod, "sd_ESWMOD"}};
    for (const auto& c : conditions) {
        // Each condition compares its g(0) with its own ESW and its own sd entry.
        SCOPED_TRACE(c.condition);
        const double value = g0.value(QLatin1String(c.condition)).toDouble();
        EXPECT_GT(value, 0);
        EXPECT_LT(value, 1);
        // The printed g0 line must be exactly text::general of the JSON value.
        EXPECT_EQ(printed.at(std::string("g0_") + c.condition), text::general(value));
        const double se = g0.value(QLatin1String("se_") + QLatin1String(c.condition)).toDouble();
        const double sd = json.value(QLatin1String(c.sd)).toDouble();
        // For example, sd 0.05, g0 0.8 and ESW 0.4 give SE = 0.05 × 0.8 / 0.4 = 0.1.
        EXPECT_NEAR(se, sd * value / c.esw, 1e-9 * se);
        EXPECT_EQ(printed.at(std::string("se_g0_") + c.condition), text::general(se));
    }
    // The default fit estimates no shape parameter, so the note on the hazard parameters'
    // uncertainty is absent.
    EXPECT_FALSE(g0.contains(QStringLiteral("se_note")));

    // Without --sd the detection part is missing, and a warning says so.
    const ProcessRun no_sd = quorvel({QStringLiteral("--import"), EXAMPLE, QStringLiteral("--strata"), strata,
                                      QStringLiteral("--areas"), areas, QStringLiteral("--overwrite")},
                                     dir);
    ASSERT_EQ(no_sd.status, 0) << no_sd.err;
    // A missing covariance is a warning, not an error, and the run still exits 0.
    EXPECT_NE(no_sd.err.find("Quorvel: warning: the covariance of ESW and ESWMOD is not available (--sd)"),
              std::string::npos)
        << no_sd.err;
    // ... and its cells are empty in the CSV as they are null in the JSON.
    const ProcessRun no_sd_csv =
        quorvel({QStringLiteral("--import"), EXAMPLE, QStringLiteral("--strata"), strata, QStringLiteral("--areas"),
                 areas, QStringLiteral("--json"), QStringLiteral("b.json"), QStringLiteral("--csv"),
                 QStringLiteral("b.csv"), QStringLiteral("--overwrite")},
                dir);
    ASSERT_EQ(no_sd_csv.status, 0) << no_sd_csv.err;
    // The two strata and the total each need at least one null, so the count must be at least 3.
    EXPECT_GE(expect_csv_equals_json(dir.file("b.csv"), dir.file("b.json")), 3)
        << "cv_detection should be null in each of the three rows";
    // g(0) without --sd: the heights, no standard errors.
    const QJsonObject bare = QJsonDocument::fromJson(QByteArray::fromStdString(file_text(dir.file("b.json"))))
                                 .object()
                                 .value(QStringLiteral("g0"))
                                 .toObject();
    // The heights are still reported without --sd, but the se_ keys are left out of the JSON and
    // the se_g0_ lines out of the output.
    for (const char* key : {"good", "moderate"}) EXPECT_GT(bare.value(QLatin1String(key)).toDouble(), 0) << key;
    for (const char* key : {"se_good", "se_moderate"}) EXPECT_FALSE(bare.contains(QLatin1String(key))) << key;
    EXPECT_EQ(no_sd_csv.out.find("se_g0_"), std::string::npos) << no_sd_csv.out;
}

// The g(0) report of a fit: the SE only where --sd ran, the note only when a
// hazard parameter was estimated (its uncertainty is left out).
TEST(CommandLine, TracklineReportNotesEstimatedHazardParameters) {
    FitResult r;
    // A default FitResult with the start values as estimates is enough to exercise the report
    // without fitting.
    r.estimates = default_start_values();
    const std::string note =
        "note: the SE of g0 comes from the sd of ESW and ESWMOD alone and ignores the uncertainty of the estimated "
        "hazard parameters (HAZA, HAZB, HAZA_REDU)\n";
    // The second argument decides the note, as the held (false) and free (true) cases below show.
    // Here it is true, but with no sd there is no SE and so no note.
    const auto [plain_text, plain_json] = trackline_text_and_json(r, true);
    EXPECT_EQ(plain_text.find("se_g0_"), std::string::npos) << plain_text;
    EXPECT_EQ(plain_text.find("note:"), std::string::npos) << "no SE, nothing to note";
    // Only sd_esw_ok and c11 are set, so the moderate condition's SE is left unavailable.
    r.sd = StandardDeviations{};
    r.sd->sd_esw_ok = true;
    r.sd->c11 = 0.0025;
    const auto [held_text, held_json] = trackline_text_and_json(r, false);
    // The moderate SE prints as n/a, and with false no note is written.
    EXPECT_NE(held_text.find("se_g0_moderate n/a\n"), std::string::npos) << held_text;
    EXPECT_EQ(held_text.find("note:"), std::string::npos) << held_text;
    EXPECT_EQ(held_json.find("se_note"), std::string::npos) << held_json;
    // The same sd with true brings the note into the text and se_note into the JSON, and the
    // missing moderate SE is null there.
    const auto [free_text, free_json] = trackline_text_and_json(r, true);
    EXPECT_NE(free_text.find(note), std::string::npos) << free_text;
    EXPECT_NE(free_json.find("\"se_note\": "), std::string::npos) << free_json;
    EXPECT_NE(free_json.find("\"se_moderate\": null"), std::string::npos) << free_json;
}

TEST(CommandLine, StrataAndAreasRefusals) {
    TempDir dir;
    // dir.write returns the full path of the written file, which the messages below name.
    const std::string strata = dir.write("s.txt", "C 1 A\n");
    const std::string areas = dir.write("a.txt", "A 0\n");
    const QString s = QString::fromStdString(strata), a = QString::fromStdString(areas);
    // --strata without --areas is an argument error, exit 2.
    const ProcessRun alone = quorvel({QStringLiteral("--import"), EXAMPLE, QStringLiteral("--strata"), s}, dir);
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "Quorvel: --strata and --areas go together\n");
    // Given both options, the files are read and the strata file is refused, exit 1, with no
    // output. The message names the strata file and leg 2 of the leg file.
    const ProcessRun missing = quorvel(
        {QStringLiteral("--import"), EXAMPLE, QStringLiteral("--strata"), s, QStringLiteral("--areas"), a}, dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Quorvel: " + strata + ": circle-back leg 2 of the leg file has no stratum\n");
    EXPECT_EQ(missing.out, "");
    // With --bootstrap the strata are read and checked before any replicate.
    const ProcessRun bootstrap =
        quorvel({QStringLiteral("--import"), EXAMPLE, QStringLiteral("--bootstrap"), QStringLiteral("5"),
                 QStringLiteral("--strata"), s, QStringLiteral("--areas"), a, QStringLiteral("--overwrite")},
                dir);
    // The same error, with exit 1, comes before any replicate is drawn.
    EXPECT_EQ(bootstrap.status, 1);
    EXPECT_EQ(bootstrap.err, "Quorvel: " + strata + ": circle-back leg 2 of the leg file has no stratum\n");
    const ProcessRun compare =
        quorvel({QStringLiteral("--import"), EXAMPLE, QStringLiteral("--compare"), QStringLiteral("esw"),
                 QStringLiteral("--strata"), s, QStringLiteral("--areas"), a},
                dir);
    // Combining --strata and --areas with --compare is refused as an argument error, exit 2.
    EXPECT_EQ(compare.status, 2);
    EXPECT_EQ(compare.err, "Quorvel: --strata and --areas go with --import, without --compare\n");
}

// The example survey copied into `dir` as PREFIX.leg and PREFIX.sig, with the
// sighting line `line` (1-based) given `y` as its distance, or left out when
// `y` is empty.
void example_with_sighting(const TempDir& dir, const std::string& prefix, int line, const std::string& y) {
    // The leg file is copied unchanged. Only the sighting file is rewritten.
    dir.write(prefix + ".leg", file_text(EXAMPLES_DIR "/porpoise.leg"));
    std::istringstream in(file_text(EXAMPLES_DIR "/porpoise.sig"));
    std::string out;
    int n = 0;
    for (std::string l; std::getline(in, l);) {
        // n counts lines from 1, so `line` is 1-based. An empty `y` drops that line from the copy.
        if (++n == line) {
            if (y.empty()) continue;
            std::istringstream fields(l);
            std::vector<std::string> f;
            // The line must have at least six whitespace-separated fields, because f[5] is written
            // without a check.
            for (std::string w; fields >> w;) f.push_back(w);
            // f[5] is the sixth field, the one the refusal message below names as "field 6".
            f[5] = y;
            l.clear();
            // The changed line is rejoined with single spaces, so its original spacing is not
            // kept.
            for (const std::string& w : f) l += (l.empty() ? "" : " ") + w;
        }
        // Every line, the last one included, is written with a trailing newline.
        out += l + "\n";
    }
    dir.write(prefix + ".sig", out);
}

// A sighting 90 km from the track is refused by default, naming the file, the
// line, the field, the distance and the strip; with --truncate it is left out
// with one warning, counted on the survey line and in the JSON, and the fit is
// the fit of the survey without that line.
TEST(CommandLine, SightingsBeyondTheStripAreRefusedOrLeftOut) {
    TempDir dir;
    example_with_sighting(dir, "far", 5, "90000");
    example_with_sighting(dir, "without", 5, "");
    const QString far = QString::fromStdString(dir.file("far"));
    // Freeing only ESW and ESWMOD keeps the fits short.
    const QStringList quick = {QStringLiteral("--free"), QStringLiteral("esw,eswmod")};

    // Without --truncate, a distance beyond the strip is a file error, exit 1, with no output.
    const ProcessRun refused = quorvel(QStringList{QStringLiteral("--import"), far} + quick, dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Quorvel: " + dir.file("far.sig") +
                               ":5: field 6: the perpendicular distance 90000 m lies beyond the strip of 500 m on "
                               "each side of the track (--truncate leaves such sightings out)\n");
    EXPECT_EQ(refused.out, "");

    // --json and --user-file write the left-out run's results, so they can be compared with the
    // run on the file without the line.
    const ProcessRun left_out =
        quorvel(QStringList{QStringLiteral("--import"), far, QStringLiteral("--truncate"), QStringLiteral("--json"),
                            QStringLiteral("far.json"), QStringLiteral("--user-file"), QStringLiteral("far.txt")} +
                    quick,
                dir);
    ASSERT_EQ(left_out.status, 0) << left_out.err;
    EXPECT_NE(left_out.err.find("Quorvel: warning: " + dir.file("far.sig") +
                                ": 1 sighting beyond the strip of 500 m on each side of the track left out "
                                "(--truncate), on line 5\n"),
              std::string::npos)
        << left_out.err;
    // The survey line reports the count as "1 sightings", in the plural.
    EXPECT_NE(left_out.out.find(", 1 sightings beyond the strip left out\n"), std::string::npos) << left_out.out;
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(file_text(dir.file("far.json")))).object();
    EXPECT_EQ(json.value(QStringLiteral("sightings_beyond_strip_left_out")).toInt(-1), 1);

    // Different user-file names keep both files for the comparison below.
    const ProcessRun without =
        quorvel(QStringList{QStringLiteral("--import"), QString::fromStdString(dir.file("without")),
                            QStringLiteral("--user-file"), QStringLiteral("without.txt")} +
                    quick,
                dir);
    ASSERT_EQ(without.status, 0) << without.err;
    // Equal ESW, ESWMOD, logL and user files show that leaving out with --truncate gives the same
    // fit as deleting the line.
    EXPECT_EQ(lines(left_out.out)["ESW"], lines(without.out)["ESW"]);
    EXPECT_EQ(lines(left_out.out)["ESWMOD"], lines(without.out)["ESWMOD"]);
    EXPECT_EQ(lines(left_out.out)["logL"], lines(without.out)["logL"]);
    EXPECT_EQ(file_text(dir.file("far.txt")), file_text(dir.file("without.txt")));
}

// Limits and bounds are stated as they are: --set names the parameter and its
// estimation bounds, --bootstrap its real largest number.
TEST(CommandLine, LimitMessagesStateTheRealLimits) {
    // Every case below is an argument error with exit 2, and none may leave user.txt behind.
    TempDir dir;
    const struct {
        QStringList args;
        std::string err;
    } cases[] = {
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--set"), QStringLiteral("ESW=-5")},
         "Quorvel: --set ESW=-5: ESW must lie within its bounds 0.01 to 2\n"},
        {{QStringLiteral("--simulate"), QStringLiteral("--set"), QStringLiteral("ESWmod=2.5")},
         "Quorvel: --set ESWmod=2.5: ESWMOD must lie within its bounds 0.01 to 2\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--set"), QStringLiteral("hazb=11")},
         "Quorvel: --set hazb=11: HAZB must lie within its bounds 3 to 10\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--set"), QStringLiteral("alert=0.5")},
         "Quorvel: --set alert=0.5: ALERT must lie within its bounds 1 to 2\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--set"), QStringLiteral("swim=-0.1")},
         "Quorvel: --set swim=-0.1: SWIM must lie within its bounds 0 to 3\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--bootstrap"), QStringLiteral("1000000000")},
         "Quorvel: --bootstrap 1000000000: the number of replicates must be a whole number from 2 to 1000000\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--bootstrap"), QStringLiteral("1")},
         "Quorvel: --bootstrap 1: the number of replicates must be a whole number from 2 to 1000000\n"},
        {{QStringLiteral("--import"), EXAMPLE, QStringLiteral("--bootstrap"), QStringLiteral("5"),
          QStringLiteral("--seed"), QStringLiteral("-1")},
         "Quorvel: --seed -1: the seed must be a whole number from 0 to 9223372036854775807\n"},
        {{QStringLiteral("--simulate"), QStringLiteral("--truncate")},
         "Quorvel: --truncate goes with --import, without --bootstrap (a replicate is drawn from the survey files as "
         "they are)\n"},
    };
    for (const auto& c : cases) {
        const ProcessRun r = quorvel(c.args, dir);
        EXPECT_EQ(r.status, 2) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("user.txt"))));
    }
    // The bounds themselves are allowed.
    const ProcessRun edge =
        quorvel({QStringLiteral("--simulate"), QStringLiteral("--seed"), QStringLiteral("2"), QStringLiteral("--set"),
                 QStringLiteral("alert=1"), QStringLiteral("--set"), QStringLiteral("ESW=2")},
                dir);
    EXPECT_EQ(edge.status, 0) << edge.err;
}

// user.txt: a headless import or fit writes none unless --user-file names
// one; a simulation, whose product it is, writes user.txt (or --user-file)
// whole and replaces an earlier one, saying so; the same command runs twice
// in one folder, and a refused run writes nothing.
TEST(CommandLine, UserFileIsWrittenBySimulationsAndOnRequest) {
    TempDir dir;
    const QStringList import = {QStringLiteral("--import"), EXAMPLE, QStringLiteral("--free"),
                                QStringLiteral("esw,eswmod")};
    // The same import runs twice in one folder. Each run must succeed quietly and write no
    // user.txt.
    for (int run = 0; run < 2; ++run) {
        const ProcessRun fitted = quorvel(import, dir);
        ASSERT_EQ(fitted.status, 0) << fitted.err;
        EXPECT_EQ(fitted.err, "") << "run " << run;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("user.txt")))) << "run " << run;
    }
    // A refused run (an areas file that is not there) writes nothing.
    const ProcessRun refused =
        quorvel(import + QStringList{QStringLiteral("--strata"), QStringLiteral(EXAMPLES_DIR "/porpoise.strata"),
                                     QStringLiteral("--areas"), QStringLiteral("missing.areas"),
                                     QStringLiteral("--user-file"), QStringLiteral("fit.txt")},
                dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("fit.txt"))));
    // --user-file: the fitted survey packed as try_Lumbrith reads it.
    const ProcessRun requested =
        quorvel(import + QStringList{QStringLiteral("--user-file"), QStringLiteral("fit.txt")}, dir);
    ASSERT_EQ(requested.status, 0) << requested.err;
    userfile::Reader reader(dir.file("fit.txt"));
    userfile::Sample sample;
    // reader.error() explains a failed read.
    ASSERT_TRUE(reader.next(sample)) << reader.error();
    EXPECT_EQ(sample.iuser[packed::N - 1], 4);  // ENCP, ESW, ESWMOD, ENCPSINGLE
    // The file must hold exactly one sample.
    EXPECT_FALSE(reader.next(sample)) << "one sample";

    const QStringList simulate = {QStringLiteral("--simulate"), QStringLiteral("--seed"), QStringLiteral("4")};
    // The first simulation in the folder writes user.txt without --overwrite and prints nothing on
    // stderr.
    const ProcessRun first = quorvel(simulate, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const std::string written = file_text(dir.file("user.txt"));
    EXPECT_EQ(written.substr(0, 1), " ");  // NI in the print form
    // Replacing user.txt needs --overwrite, and the run says so on stderr.
    const ProcessRun second = quorvel(simulate + QStringList{QStringLiteral("--overwrite")}, dir);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "Quorvel: user.txt replaced by this run's samples\n");
    EXPECT_EQ(file_text(dir.file("user.txt")), written);  // the same seed gives the same sample
    // No partial file is left beside it.
    EXPECT_EQ(QDir(QString::fromStdString(dir.file(""))).entryList(QDir::Files | QDir::Hidden).filter(".part"),
              QStringList{});

    // A folder that does not exist is named by the write, and user.txt is kept.
    const ProcessRun elsewhere =
        quorvel(simulate + QStringList{QStringLiteral("--user-file"), QStringLiteral("runs/a.txt")}, dir);
    EXPECT_EQ(elsewhere.status, 1);
    EXPECT_NE(elsewhere.err.find("runs/a.txt: cannot be written"), std::string::npos) << elsewhere.err;
    EXPECT_EQ(file_text(dir.file("user.txt")), written);
}

// --write-survey: the last run as survey files that --import reads, the same
// for the same seed; files that are there already are kept without --overwrite.
TEST(CommandLine, WriteSurveyGivesFilesThatTheImportReads) {
    TempDir dir;
    // The sim folder is made first, because a missing folder makes the write fail, as the test
    // above shows.
    QDir().mkpath(QString::fromStdString(dir.file("sim")));
    const QStringList simulate = {QStringLiteral("--simulate"), QStringLiteral("--seed"),
                                  QStringLiteral("9"),          QStringLiteral("--set"),
                                  QStringLiteral("hours=5"),    QStringLiteral("--write-survey"),
                                  QStringLiteral("sim/run")};
    const ProcessRun first = quorvel(simulate, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string legs = file_text(dir.file("sim/run.leg")), sightings = file_text(dir.file("sim/run.sig"));
    // These checks require circle-back legs (" 2") in the leg file and a 'T' entry in the sighting
    // file.
    ASSERT_NE(legs.find(" 2\n"), std::string::npos) << legs;  // circle-back legs
    ASSERT_NE(sightings.find("'T'"), std::string::npos) << sightings;

    const ProcessRun imported =
        quorvel({QStringLiteral("--import"), QStringLiteral("sim/run"), QStringLiteral("--free"),
                 QStringLiteral("esw,eswmod"), QStringLiteral("--user-file"), QStringLiteral("import.txt")},
                dir);
    // The written files must import and fit.
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("ESW"), std::string::npos) << imported.out;

    // The sighting file is replaced by a one-line file, so that keeping the files can be told
    // apart from rewriting them.
    dir.write("sim/run.sig", "1 'S' 7 30 19 -35 0 0 0 0 0 106\n");
    const ProcessRun kept =
        quorvel(simulate + QStringList{QStringLiteral("--user-file"), QStringLiteral("second.txt")}, dir);
    // Without --overwrite the leg file is refused first, with exit 1. Both files keep their
    // content, and the simulation does not run.
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err,
              "Quorvel: sim/run.leg is there already and is not replaced: give --overwrite to replace it, or another "
              "--write-survey PREFIX\n");
    EXPECT_EQ(file_text(dir.file("sim/run.leg")), legs);
    EXPECT_EQ(file_text(dir.file("sim/run.sig")), "1 'S' 7 30 19 -35 0 0 0 0 0 106\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("second.txt"))));  // nothing ran

    // With --overwrite the same seed rewrites both files exactly as the first run wrote them.
    const ProcessRun replaced = quorvel(simulate + QStringList{QStringLiteral("--overwrite")}, dir);
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(file_text(dir.file("sim/run.leg")), legs);
    EXPECT_EQ(file_text(dir.file("sim/run.sig")), sightings);

    // A sighting file that cannot be written (a folder of its name): the leg
    // file of another seed's run is not left beside the old sightings.
    QStringList other = simulate;
    other[2] = QStringLiteral("10");
    // Case "run" has an old leg file to protect; case "new" has none.
    for (const char* leg : {"run", "new"}) {
        SCOPED_TRACE(leg);
        QFile::remove(QString::fromStdString(dir.file(std::string("sim/") + leg + ".sig")));
        // A folder with the sighting file's name makes the write of the sighting file fail.
        QDir().mkpath(QString::fromStdString(dir.file(std::string("sim/") + leg + ".sig")));
        other[6] = QStringLiteral("sim/") + QLatin1String(leg);
        const ProcessRun failed = quorvel(other + QStringList{QStringLiteral("--overwrite")}, dir);
        // The failure gives exit 1, and the message names the sighting file.
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.err.find(std::string("sim/") + leg + ".sig: cannot be written"), std::string::npos)
            << failed.err;
    }
    // The old run.leg is unchanged, and no new.leg is left, so a failed sighting write leaves no
    // new leg file.
    EXPECT_EQ(file_text(dir.file("sim/run.leg")), legs);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("sim/new.leg"))));
}

}  // namespace
}  // namespace lumbrith::analysis
