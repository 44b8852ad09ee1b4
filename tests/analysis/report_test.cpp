// The HTML report: its sections read back from the page for the example
// survey, escaping of hostile names, the folder written whole, and one
// rendering in headless Chromium.
#include "analysis/core/report.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/cli/command_line.h"
#include "analysis/core/abundance_report.h"
#include "analysis/core/run_control.h"
#include "analysis/window/form1.h"
#include "tests/support/process_run.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

namespace lumbrith::analysis {
namespace {

namespace fs = std::filesystem;
using lumbrith::testing::ProcessRun;
using lumbrith::testing::read_file;
using lumbrith::testing::run_process;
using lumbrith::testing::Screen;
using lumbrith::testing::TempDir;

// The base path of the example survey, without an extension: the program is given this name and
// finds the survey files beside it (porpoise.leg, porpoise.sig), as the tests below copy and hash
// them.
const QString EXAMPLE = QStringLiteral(EXAMPLES_DIR "/porpoise");

// The text of <section id="ID"> ... </section>; empty when the page has none.
std::string section_of(const std::string& html, const std::string& id) {
    // The opening tag is matched whole, so an id that is only a prefix of another (say "g0" and
    // "g0x") does not match the longer one.
    const std::size_t start = html.find("<section id=\"" + id + "\">");
    if (start == std::string::npos) return {};
    // If no "</section>" follows, find returns npos and the huge length makes substr take the rest
    // of the page, so a truncated page still yields text rather than throwing.
    return html.substr(start, html.find("</section>", start) - start);
}

// The cells of the table row whose first cell is `first`, in order.
std::vector<std::string> row_of(const std::string& html, const std::string& first) {
    // Only the first row in `html` with this first cell is found, which is why callers narrow the
    // page with section_of first; rows are expected written with no whitespace between "<tr>" and
    // "<td>".
    const std::size_t at = html.find("<tr><td>" + first + "</td>");
    if (at == std::string::npos) return {};
    const std::string row = html.substr(at, html.find("</tr>", at) - at);
    std::vector<std::string> cells;
    // The lazy `.*?` stops at the nearest "</td>", so each match is one cell; cells[0] is `first`
    // itself, so the second column is index 1. Header cells use <th> and are never captured.
    static const QRegularExpression cell(QStringLiteral("<td>(.*?)</td>"));
    for (auto it = cell.globalMatch(QString::fromStdString(row)); it.hasNext();)
        cells.push_back(it.next().captured(1).toStdString());
    return cells;
}

// Sightings of one kind ('L', 'S', 'T') in a .sig file: the second word.
int sightings_of_kind(const std::string& sig, char kind) {
    // The whole file is read into memory and split into lines; a missing file gives no lines and a
    // count of 0.
    std::istringstream in(read_file(sig));
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string leg, k;
        // The kind is compared with its quotes: for kind 'L' a line "12 'L' 0.3" counts, but "12 L
        // 0.3" does not. A line with fewer than two words fails the extraction and is skipped.
        if (words >> leg >> k && k == std::string("'") + kind + "'") ++n;
    }
    return n;
}

QJsonObject read_json(const std::string& path) {
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened gives an empty object, and text that is not JSON gives a null
    // document whose object() is also empty, so later lookups then read 0 instead of crashing.
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// A missing key or a non-number reads as 0.0, which then fails the comparisons it feeds rather
// than throwing.
double key(const QJsonObject& o, const char* name) { return o.value(QLatin1String(name)).toDouble(); }

// No entry of `folder` other than the names given.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    // Only the direct entries are listed, by file name without the folder; the sort makes the
    // comparison with an expected list independent of directory order.
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One report of the example survey with --sd and the strata, and the JSON of
// the same run beside it, shared by the tests that read it.
class ExampleReport : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the program is started and the report
    // written only once; every TEST_F below reads the same html_ and json_.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        // The working directory is the temporary folder, so the relative outputs "a.json" and
        // "rep" land there; the run's status and output are kept in run_ for the tests to assert
        // on.
        run_ = run_process(QStringLiteral(QUORVEL_PATH),
                           {QStringLiteral("--import"), EXAMPLE, QStringLiteral("--sd"), QStringLiteral("--strata"),
                            QStringLiteral(EXAMPLES_DIR "/porpoise.strata"), QStringLiteral("--areas"),
                            QStringLiteral(EXAMPLES_DIR "/porpoise.areas"), QStringLiteral("--json"),
                            QStringLiteral("a.json"), QStringLiteral("--report"), QStringLiteral("rep")},
                           dir_->file(""), Screen::NONE);
        // Read even if the run failed, when html_ may be empty; the tests that depend on success
        // check run_.status first.
        html_ = read_file(dir_->file("rep/index.html"));
        json_ = read_json(dir_->file("a.json"));
    }
    // Dropping the TempDir after the last test of the suite releases the folder the shared run
    // wrote into.
    static void TearDownTestSuite() { dir_.reset(); }

    // Static members, because SetUpTestSuite and TearDownTestSuite are static and the state must
    // outlive each individual test object.
    static std::unique_ptr<TempDir> dir_;
    static ProcessRun run_;
    static std::string html_;
    static QJsonObject json_;
};
std::unique_ptr<TempDir> ExampleReport::dir_;
ProcessRun ExampleReport::run_;
std::string ExampleReport::html_;
QJsonObject ExampleReport::json_;

TEST_F(ExampleReport, EverySectionIsThereInOrder) {
    // The page is only meaningful if the program exited 0; run_.err is printed so a failing run
    // shows its own message.
    ASSERT_EQ(run_.status, 0) << run_.err;
    EXPECT_NE(run_.out.find("report rep/index.html\n"), std::string::npos) << run_.out;
    std::size_t last = 0;
    // The ids in the order they must appear; `last` starting at 0 also requires the first section
    // not to open the page at offset 0.
    for (const char* id : {"data", "fit", "g0", "gof", "abundance", "figures", "run", "method"}) {
        const std::size_t at = html_.find(std::string("<section id=\"") + id + "\">");
        ASSERT_NE(at, std::string::npos) << id;
        EXPECT_GT(at, last) << id;
        last = at;
    }
    // Neither the comparison nor the bootstrap was asked for.
    EXPECT_TRUE(section_of(html_, "models").empty());
    // section_of returns empty only when no such <section> exists, so these checks mean the
    // sections are absent, not merely empty.
    EXPECT_TRUE(section_of(html_, "bootstrap").empty());
    // No script and nothing fetched from the network.
    for (const char* banned : {"<script", "http://", "https://", "<link"})
        EXPECT_EQ(html_.find(banned), std::string::npos) << banned;
}

TEST_F(ExampleReport, DataSummaryCountsTheSurveyFiles) {
    const std::string data = section_of(html_, "data");
    const std::string sig = EXAMPLES_DIR "/porpoise.sig";
    // at(1) throws if the row is missing, which fails the test instead of reading past the vector;
    // the second cell must equal the count of that kind in the .sig file.
    EXPECT_EQ(row_of(data, "leading pass (circle-back legs)").at(1), std::to_string(sightings_of_kind(sig, 'L')));
    EXPECT_EQ(row_of(data, "single legs").at(1), std::to_string(sightings_of_kind(sig, 'S')));
    EXPECT_EQ(row_of(data, "trailing pass: potential re-sightings").at(1), std::to_string(sightings_of_kind(sig, 'T')));
    // The effort rows add up to the legs and km of the abundance table's total.
    static const QRegularExpression effort(
        QStringLiteral("<tr><td>(circle-back|single)</td><td>[^<]*</td><td>(\\d+)</td><td>([^<]*)</td></tr>"));
    int legs = 0;
    double km = 0;
    for (auto it = effort.globalMatch(QString::fromStdString(data)); it.hasNext();) {
        const auto m = it.next();
        legs += m.captured(2).toInt();
        km += m.captured(3).toDouble();
    }
    const QJsonObject total =
        json_.value(QStringLiteral("abundance")).toObject().value(QStringLiteral("total")).toObject();
    // A relative tolerance of 0.1 %: for a total of 1000 km the summed rows may differ by up to 1
    // km, allowing for rounding of the printed cells.
    EXPECT_NEAR(km, key(total, "effort_km"), 1e-3 * key(total, "effort_km"));
    EXPECT_GT(legs, 0);
}

TEST_F(ExampleReport, FitTableHoldsTheEstimatesWithTheirUncertainty) {
    const std::string fit = section_of(html_, "fit");
    const QJsonObject estimates = json_.value(QStringLiteral("estimates")).toObject();
    // The SE of ESW is read from the top level of the JSON ("sd_ESW"), not from the estimates
    // object.
    const double esw = key(estimates, "ESW"), sd = key(json_, "sd_ESW");
    // parameter, estimate, SE, CV, low, high, unit, status, bound, interval, meaning
    const std::vector<std::string> row = row_of(fit, "ESW");
    ASSERT_EQ(row.size(), 11u) << fit;
    EXPECT_EQ(row[1], printed_cell(esw));
    EXPECT_EQ(row[2], printed_cell(sd));
    // CV as SE over estimate; for an ESW of 0.25 and an SE of 0.05 the cell would be 0.2.
    EXPECT_EQ(row[3], printed_cell(sd / esw));
    // A normal 95 % interval, estimate ± 1.96 SE, so the low and high cells follow from the same
    // two numbers.
    EXPECT_EQ(row[4], printed_cell(esw - 1.96 * sd));
    EXPECT_EQ(row[5], printed_cell(esw + 1.96 * sd));
    EXPECT_EQ(row[6], "km");
    EXPECT_EQ(row[7], "estimated");
    EXPECT_NE(row[10].find("effective strip width"), std::string::npos);
    // A held parameter: its value, no uncertainty.
    const std::vector<std::string> haza = row_of(fit, "HAZA");
    // Every fit row, held or free, has the same 11 cells as the header, so column indexes stay
    // valid.
    ASSERT_EQ(haza.size(), 11u);
    EXPECT_EQ(haza[1], printed_cell(key(estimates, "HAZA")));
    // A held parameter prints "-" in place of an SE.
    EXPECT_EQ(haza[2], "-");
    EXPECT_EQ(haza[7], "held");
    // Every parameter has a row with a meaning.
    for (const char* name :
         {"ENCP", "ESW", "ESWMOD", "ENCPSINGLE", "HAZA", "HAZB", "DSD", "SWIM", "DELAY", "ALERT", "HAZA_REDU"}) {
        const std::vector<std::string> r = row_of(fit, name);
        ASSERT_EQ(r.size(), 11u) << name;
        EXPECT_EQ(r[1], printed_cell(key(estimates, name))) << name;
        EXPECT_FALSE(r[10].empty()) << name;
    }
    // The statistic is written in the prose of the section, so it is searched as text and not as a
    // table row.
    EXPECT_NE(fit.find("Negative log-likelihood (logL) " + printed_cell(key(json_, "negative_log_likelihood"))),
              std::string::npos);
}

TEST_F(ExampleReport, G0GoodnessOfFitAndAbundanceAgreeWithTheJson) {
    const QJsonObject g0 = json_.value(QStringLiteral("g0")).toObject();
    const std::vector<std::string> good = row_of(section_of(html_, "g0"), "good");
    // The g0 row has 5 cells: name, good, its SE, the mean strip, and one more not checked here.
    ASSERT_EQ(good.size(), 5u);
    EXPECT_EQ(good[1], printed_cell(key(g0, "good")));
    EXPECT_EQ(good[2], printed_cell(key(g0, "se_good")));
    EXPECT_EQ(good[3], printed_cell(key(g0, "mean_strip_good")));

    const std::string gof_html = section_of(html_, "gof");
    const QJsonObject gof = json_.value(QStringLiteral("gof")).toObject();
    const std::vector<std::string> cvm = row_of(gof_html, "Cramér–von Mises W²");
    ASSERT_EQ(cvm.size(), 3u) << gof_html;
    EXPECT_EQ(cvm[1], printed_cell(key(gof, "cvm_w2")));
    EXPECT_EQ(cvm[2], printed_cell(key(gof, "cvm_p")));
    EXPECT_EQ(row_of(gof_html, "Kolmogorov–Smirnov D").at(1), printed_cell(key(gof, "ks_d")));
    const QJsonObject chisq = gof.value(QStringLiteral("chisq")).toObject();
    const QJsonArray bins = chisq.value(QStringLiteral("bins")).toArray();
    // Header rows use <th>, so counting "<tr><td>" counts only data rows.
    const auto rows = QString::fromStdString(gof_html).count(QStringLiteral("<tr><td>"));
    // With, say, 6 pooled bins the section must hold exactly 8 data rows.
    EXPECT_EQ(rows, 2 + bins.size());  // the two tests, then a row per pooled bin
    EXPECT_NE(gof_html.find("χ² " + printed_cell(key(chisq, "statistic"))), std::string::npos);

    const std::string abundance = section_of(html_, "abundance");
    const QJsonObject table = json_.value(QStringLiteral("abundance")).toObject();
    const std::vector<std::string> total = row_of(abundance, "total");
    // Only a lower bound on the width: index 11 is the abundance and 13 and 14 its interval, while
    // index 12 is not checked here.
    ASSERT_GE(total.size(), 15u);
    const QJsonObject t = table.value(QStringLiteral("total")).toObject();
    EXPECT_EQ(total[11], printed_cell(key(t, "abundance")));
    EXPECT_EQ(total[13], printed_cell(key(t, "abundance_lcl")));
    EXPECT_EQ(total[14], printed_cell(key(t, "abundance_ucl")));
    // Each stratum in the JSON must have its row, found by stratum name, with the density in the
    // seventh cell.
    for (const QJsonValue& v : table.value(QStringLiteral("strata")).toArray()) {
        const QJsonObject s = v.toObject();
        const std::vector<std::string> r =
            row_of(abundance, s.value(QStringLiteral("stratum")).toString().toStdString());
        ASSERT_GE(r.size(), 15u);
        EXPECT_EQ(r[6], printed_cell(key(s, "density")));
    }
}

TEST_F(ExampleReport, FiguresAndRunFactsAreThere) {
    const fs::path folder = dir_->file("rep");
    // The PNGs present in the report folder; each must be named by an <img> in the figures section
    // and load as a non-null image.
    const std::vector<std::string> pngs = png_files(folder.string());
    ASSERT_FALSE(pngs.empty());
    EXPECT_NE(std::find(pngs.begin(), pngs.end(), "detection.png"), pngs.end());
    const std::string figures = section_of(html_, "figures");
    for (const std::string& png : pngs) {
        EXPECT_NE(figures.find("<img src=\"" + png + "\""), std::string::npos) << png;
        EXPECT_FALSE(QImage(QString::fromStdString((folder / png).string())).isNull()) << png;
    }
    const std::string run = section_of(html_, "run");
    EXPECT_NE(run.find("Quorvel " + program_version()), std::string::npos);
    EXPECT_NE(run.find("--strata"), std::string::npos);
    EXPECT_NE(run.find("--report rep"), std::string::npos);
    for (const char* file : {"porpoise.leg", "porpoise.sig", "porpoise.strata", "porpoise.areas"}) {
        const std::string path = std::string(EXAMPLES_DIR "/") + file;
        const QByteArray bytes = QByteArray::fromStdString(read_file(path));
        // SHA-256 of the file's bytes as lowercase hex; the run section must show it in a <code>
        // cell on the row named by the input's full path.
        const std::string hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
        const std::vector<std::string> r = row_of(run, path);
        ASSERT_EQ(r.size(), 2u) << file;
        EXPECT_EQ(r[1], "<code>" + hash + "</code>") << file;
    }
    // Without --bootstrap the run has no seed to show, and this sentence stands in the seed row.
    EXPECT_NE(run.find("none: the fit draws no random numbers"), std::string::npos);
    const std::string method = section_of(html_, "method");
    // The method section must name these literature references.
    for (const char* ref : {"Buckland", "Fewster", "Anderson, T. W. and Darling"})
        EXPECT_NE(method.find(ref), std::string::npos) << ref;
}

// The one rendering in a real browser: headless Chromium draws the page to a
// PNG, and nothing on the page fails. Without a display, as root (hence no
// sandbox), as on a fresh CI machine.
TEST_F(ExampleReport, ChromiumRendersThePageWithEveryImage) {
    // Without a report there is nothing to render, so the test stops here.
    ASSERT_EQ(run_.status, 0) << run_.err;
    const fs::path folder = dir_->file("rep");
    // Every image the page names is a PNG file beside it that Qt can read.
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    int images = 0;
    // `images` is incremented after each match, so it ends as the number of <img> tags in the
    // page.
    for (auto it = img.globalMatch(QString::fromStdString(html_)); it.hasNext(); ++images) {
        const fs::path file = folder / it.next().captured(1).toStdString();
        QImage image;
        // Forcing the "PNG" format fails a file that exists but is not a PNG, as well as a missing
        // one.
        EXPECT_TRUE(image.load(QString::fromStdString(file.string()), "PNG")) << file;
    }
    EXPECT_GT(images, 0);
    const std::string shot = dir_->file("shot.png");
    QProcess chromium;
    chromium.setWorkingDirectory(QString::fromStdString(dir_->file("")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing DISPLAY keeps Chromium from reaching any display the test runner has, matching a
    // machine with none.
    env.remove(QStringLiteral("DISPLAY"));
    // HOME and the user data directory both point into the temporary folder, so Chromium's profile
    // and caches go there and are not shared with the user's.
    env.insert(QStringLiteral("HOME"), QString::fromStdString(dir_->file("")));
    chromium.setProcessEnvironment(env);
    chromium.start(
        QStringLiteral("chromium"),
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
         QStringLiteral("--no-first-run"),
         QStringLiteral("--user-data-dir=") + QString::fromStdString(dir_->file("profile")),
         QStringLiteral("--screenshot=") + QString::fromStdString(shot), QStringLiteral("--window-size=1280,4000"),
         QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"),
         QStringLiteral("file://") + QString::fromStdString((folder / "index.html").string())});
    // waitForStarted fails when the executable cannot be started at all, most often because it is
    // absent.
    ASSERT_TRUE(chromium.waitForStarted(30000)) << "chromium is not installed";
    // Rendering a tall page headless can be slow; the 3 minutes only cap a hung process.
    ASSERT_TRUE(chromium.waitForFinished(180000));
    const std::string log = chromium.readAllStandardError().toStdString();
    EXPECT_EQ(chromium.exitCode(), 0) << log;
    // The page's own messages: console output, or a resource it failed to load.
    std::istringstream lines(log);
    // Every stderr line is checked, as Chromium logs the page's console messages and failed file
    // loads there when logging to stderr is on.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("CONSOLE"), std::string::npos) << line;
        EXPECT_EQ(line.find("file://"), std::string::npos) << line;
        EXPECT_EQ(line.find("ERR_FILE_NOT_FOUND"), std::string::npos) << line;
    }
    QImage page;
    ASSERT_TRUE(page.load(QString::fromStdString(shot))) << log;
    // The screenshot takes the window width given above, 1280.
    EXPECT_EQ(page.width(), 1280);
    // Not blank: dark text and the figures' colours on the white page.
    int dark = 0, coloured = 0;
    // Every second pixel in each direction is sampled, a quarter of the page, which is enough to
    // tell a blank page from a drawn one.
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) {
            const QColor c = page.pixelColor(x, y);
            // Lightness runs 0 to 255, so below 100 is dark text; colour needs saturation over 100
            // and value over 80, which excludes greys, black and white.
            if (c.lightness() < 100) ++dark;
            if (c.saturation() > 100 && c.value() > 80) ++coloured;
        }
    // Counts are of sampled pixels only, so 2000 dark samples mean about 8000 dark pixels on the
    // full page.
    EXPECT_GT(dark, 2000);
    EXPECT_GT(coloured, 50);
}

TEST(Report, EscapesEveryText) {
    const struct {
        std::string in, out;
    } cases[] = {{"a<b>c", "a&lt;b&gt;c"},
                 {"Tom & \"Jerry's\"", "Tom &amp; &quot;Jerry&#39;s&quot;"},
                 {"&amp;", "&amp;amp;"},
                 {"plain km²", "plain km²"}};
    // The ampersand is escaped first, so "&amp;" becomes "&amp;amp;" (escaped once, not left as an
    // entity); non-ASCII text such as "km²" passes unchanged.
    for (const auto& c : cases) EXPECT_EQ(html_escape(c.in), c.out) << c.in;
}

TEST(Report, HostileStratumAndSurveyNamesStayText) {
    // Holds a tag with an event attribute, double and single quotes, an ampersand, and a closing
    // "</td>" that would end a table cell early if written raw.
    const std::string hostile = "<img src=x onerror=\"alert(1)\">&'North'</td>";
    AbundanceTable table;
    AbundanceRow row;
    row.stratum = hostile;
    row.notes = {hostile};
    table.strata = {row};
    table.total.stratum = "total";
    table.warnings = {hostile};
    ReportInput in;
    in.survey = hostile;
    // The report reads the abundance table through this pointer, so `table` must outlive the call
    // to report_html.
    in.abundance = &table;
    in.command_line = "Quorvel --import '" + hostile + "'";
    in.inputs = {{hostile, ""}};
    in.warnings = {hostile};
    const std::string html = report_html(in);
    // The raw text must appear nowhere, not even once, in the page.
    EXPECT_EQ(html.find(hostile), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_EQ(html.find("onerror=\""), std::string::npos);
    const std::string escaped = html_escape(hostile);
    // In the title, the heading, the stratum's row, its note, the warnings,
    // the command line and the input file.
    std::size_t count = 0;
    // Searching again from at + 1 counts every occurrence of the escaped text, however close
    // together.
    for (std::size_t at = html.find(escaped); at != std::string::npos; at = html.find(escaped, at + 1)) ++count;
    EXPECT_GE(count, 7u) << html;
    // 16 cells for the stratum's row show the escaped "</td>" inside the name did not split it
    // into extra cells.
    EXPECT_EQ(row_of(section_of(html, "abundance"), escaped).size(), 16u);
}

// The fit table from rows made by hand: the header, then per parameter its
// estimate, SE, CV = SE / |estimate| ("-" without an SE or at an estimate of
// 0), interval, unit, status, the bound flag, the interval's source and the
// meaning.
TEST(Report, FitTableCellsFromTheParameterRows) {
    // Only two parameters are given, so the table holds just these rows after the header.
    ReportInput in;
    ReportParameter esw;
    esw.name = "ESW";
    esw.estimate = 0.25;
    esw.free = true;
    esw.on_bound = true;
    esw.se = 0.05;
    esw.low = 0.152;
    esw.high = 0.348;
    // The interval's source is passed through to its own cell unchanged.
    esw.uncertainty_source = "profile (--sd), estimate ± 1.96 SE";
    ReportParameter swim;
    // Only the name is set; SWIM keeps the defaults, a held estimate of 0 with no SE, which the
    // row shows as "-".
    swim.name = "SWIM";
    in.parameters = {esw, swim};
    const std::string fit = section_of(report_html(in), "fit");
    const std::string header =
        "<tr><th>parameter</th><th>estimate</th><th>SE</th><th>CV</th><th>95 % low</th>"
        "<th>95 % high</th><th>unit</th><th>status</th><th>bound</th><th>interval</th>"
        "<th>meaning</th></tr>";
    // The header is matched byte for byte, so any change of column order or wording fails here.
    EXPECT_NE(fit.find(header), std::string::npos) << fit;
    const std::vector<std::string> e = row_of(fit, "ESW"), s = row_of(fit, "SWIM");
    ASSERT_EQ(e.size(), 11u) << fit;
    ASSERT_EQ(s.size(), 11u) << fit;
    // All cells but the last (the meaning) are compared: CV 0.05 / 0.25 = 0.2, and the bound cell
    // carries bold markup, not escaped text.
    EXPECT_EQ(std::vector<std::string>(e.begin(), e.end() - 1),
              (std::vector<std::string>{"ESW", "0.25", "0.05", "0.2", "0.152", "0.348", "km", "estimated",
                                        "<b>on a bound</b>", "profile (--sd), estimate ± 1.96 SE"}));
    // The meaning cell comes from the parameter's table entry, escaped.
    EXPECT_EQ(e.back(), html_escape(parameter_unit_and_meaning("ESW").second));
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.end() - 1),
              (std::vector<std::string>{"SWIM", "0", "-", "-", "-", "-", "m/s", "held", "", ""}));
    EXPECT_NE(s.back().find("swimming speed"), std::string::npos);
}

// The fit table's rows from a fit: every parameter in the engine's order,
// estimated as the free set says; the profile SE of ESW and ESWMOD only where
// free; a bootstrap row at its own parameter; the bound flag only where free.
TEST(Report, ParameterRowsFollowTheFreeSetAndTheBootstrapsParameter) {
    // Starting from the default start values gives every parameter an estimate; only three are
    // then changed.
    FitResult r;
    r.estimates = default_start_values();
    r.estimates[Parameter::ESW] = 0.25;
    r.estimates[Parameter::HAZB] = 3;    // HAZB's lower bound
    r.estimates[Parameter::DSD] = 0.01;  // DSD's lower bound, held there
    StandardDeviations sd;
    // 0.0025 is 0.05 squared, matching the SE of 0.05 expected for ESW; the value for ESWMOD goes
    // unused because ESWMOD is not free.
    sd.c11 = 0.0025, sd.c22 = 0.0004;
    sd.sd_esw_ok = sd.sd_eswmod_ok = true;
    r.sd = sd;
    ParameterSet free;
    // Four parameters are free; every other is held, whatever its estimate.
    free[Parameter::ENCP] = free[Parameter::ENCPSINGLE] = free[Parameter::ESW] = free[Parameter::HAZB] = true;
    BootstrapSummary boot;
    ParameterSummary hazb;
    hazb.parameter = Parameter::HAZB;
    hazb.standard_error = 0.5, hazb.low = 2, hazb.high = 4;
    // A bootstrap summary for HAZB only, so HAZB's SE and interval come from it while ESW's come
    // from the profile SE.
    boot.parameters = {hazb};
    const std::vector<ReportParameter> rows = report_parameters(r, free, &boot);
    const struct {
        const char* name;
        bool free, on_bound, se;
    } expected[] = {
        {"ENCP", true, false, false},       {"ESW", true, false, true},        {"ESWMOD", false, false, false},
        {"ENCPSINGLE", true, false, false}, {"HAZA", false, false, false},     {"HAZB", true, true, true},
        {"DSD", false, false, false},       {"SWIM", false, false, false},     {"DELAY", false, false, false},
        {"ALERT", false, false, false},     {"HAZA_REDU", false, false, false}};
    // One row per parameter, in the engine's order, so index 1 is ESW, 5 is HAZB and 6 is DSD.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].free, expected[i].free) << expected[i].name;
        EXPECT_EQ(rows[i].on_bound, expected[i].on_bound) << expected[i].name;
        EXPECT_EQ(rows[i].se.has_value(), expected[i].se) << expected[i].name;
    }
    EXPECT_EQ(rows[1].estimate, 0.25);
    EXPECT_DOUBLE_EQ(*rows[1].se, 0.05);
    // For an SE of 0.05: low 0.25 − 0.098 = 0.152 and high 0.25 + 0.098 = 0.348.
    EXPECT_DOUBLE_EQ(*rows[1].low, 0.25 - 1.96 * 0.05);
    EXPECT_DOUBLE_EQ(*rows[1].high, 0.25 + 1.96 * 0.05);
    EXPECT_EQ(rows[1].uncertainty_source, "profile (--sd), estimate ± 1.96 SE");
    // The bootstrap values are taken as given: the interval 2 to 4 is not rebuilt from ± 1.96 SE.
    EXPECT_EQ(*rows[5].se, 0.5);
    EXPECT_EQ(*rows[5].low, 2);
    EXPECT_EQ(*rows[5].high, 4);
    EXPECT_EQ(rows[5].uncertainty_source, "bootstrap, 95 % percentile interval");
    // DSD sits on its lower bound but is held, so it gets no bound flag and its estimate passes
    // through unchanged.
    EXPECT_EQ(rows[6].estimate, 0.01);
}

TEST(Report, SHA256OfAKnownText) {
    TempDir dir;
    // A three-byte file with a fixed, known digest, so the hashing and hex formatting are checked
    // together.
    EXPECT_EQ(file_sha256(dir.write("abc.txt", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A file that cannot be read gives an empty string rather than an error.
    EXPECT_EQ(file_sha256(dir.file("missing")), "");
}

// The folder is written whole: a new one appears complete, an earlier one is
// replaced only by a complete one, and a failure leaves it and no temporary.
TEST(Report, FolderIsReplacedWholeOrNotAtAll) {
    TempDir dir;
    const std::string target = dir.file("report");
    // Makes a filler that writes index.html and a PNG named after `text`, so each write leaves
    // traces telling which one produced the folder.
    const auto fill_with = [](const std::string& text) {
        return [text](const std::string& folder, std::string* error) {
            std::ofstream(folder + "/index.html") << text;
            std::ofstream(folder + "/" + text + ".png") << text;
            (void)error;
            return true;
        };
    };
    std::string error;
    ASSERT_TRUE(write_folder_atomically(target, fill_with("first"), &error)) << error;
    EXPECT_EQ(read_file(target + "/index.html"), "first");
    ASSERT_TRUE(write_folder_atomically(target, fill_with("second"), &error)) << error;
    EXPECT_EQ(read_file(target + "/index.html"), "second");
    // Only the second write's files remain: the folder is replaced, not merged with the earlier
    // one.
    EXPECT_EQ(entries(target), (std::vector<std::string>{"index.html", "second.png"}));  // nothing of the first left
    // No temporary folder is left beside the target after a successful replace.
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"report"});

    // Writes part of the folder, then fails with a reason, as a report whose figures cannot be
    // drawn would.
    const auto half_then_fail = [](const std::string& folder, std::string* why) {
        std::ofstream(folder + "/index.html") << "half";
        *why = "the figures cannot be drawn";
        return false;
    };
    EXPECT_FALSE(write_folder_atomically(target, half_then_fail, &error));
    // The message is the target path, "cannot be written", and the filler's reason.
    EXPECT_EQ(error, target + ": cannot be written: the figures cannot be drawn");
    // The failed write leaves the previous complete folder, with its "second" page, untouched.
    EXPECT_EQ(read_file(target + "/index.html"), "second");
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"report"});

    // A file of that name is not replaced by a folder; a missing parent folder fails.
    const std::string file = dir.write("plain", "keep");
    // The target is an existing plain file, which must be refused and keep its content.
    EXPECT_FALSE(write_folder_atomically(file, fill_with("third"), &error));
    EXPECT_EQ(read_file(file), "keep");
    // Two missing parent folders: the write fails instead of creating them.
    EXPECT_FALSE(write_folder_atomically(dir.file("no/such/report"), fill_with("third"), &error));
    EXPECT_NE(error.find("no/such/report: cannot be written"), std::string::npos) << error;
    // After all the failures the folder holds only the plain file and the report, with no
    // temporaries.
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"plain", "report"}));
}

// The command line: a report whose figures cannot be drawn leaves the earlier
// report as it was, exit status 1, and no temporary folder.
TEST(Report, FailedReportLeavesTheEarlierOne) {
    TempDir dir;
    const std::string target = dir.file("rep");
    // An earlier report that the failed run must leave intact.
    fs::create_directory(target);
    dir.write("rep/index.html", "earlier");
    // A plot writer that always fails with a reason, standing in for figures that cannot be drawn.
    const PlotWriter failing = [](const std::string&, const PlotInput&, std::string* error) {
        *error = "no room for the figures";
        return false;
    };
    std::ostringstream out, err;
    const fs::path here = fs::current_path();
    fs::current_path(dir.path);  // a headless fit writes no user.txt there
    const int status =
        run_command_line({"--import", EXAMPLE.toStdString(), "--report", target}, out, err, false, failing, nullptr);
    // The directory is restored before any check, so no test after this one runs in the temporary
    // folder.
    fs::current_path(here);
    // Status 1 marks a run that started and then failed, unlike status 2 for refused arguments
    // below.
    EXPECT_EQ(status, 1) << err.str();
    EXPECT_NE(err.str().find(target + ": cannot be written: no room for the figures"), std::string::npos) << err.str();
    EXPECT_EQ(read_file(target + "/index.html"), "earlier");
    EXPECT_EQ(entries(target), std::vector<std::string>{"index.html"});
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"rep"});
}

// --compare with --report: the AIC table, and the fit of its first row.
TEST(Report, CompareReportsTheModelOfLeastAic) {
    TempDir dir;
    const ProcessRun r = run_process(
        QStringLiteral(QUORVEL_PATH),
        {QStringLiteral("--import"), EXAMPLE, QStringLiteral("--compare"), QStringLiteral("esw,eswmod,dsd"),
         QStringLiteral("--compare"), QStringLiteral("esw,eswmod,dsd,swim,delay,alert"), QStringLiteral("--json"),
         QStringLiteral("m.json"), QStringLiteral("--report"), QStringLiteral("rep")},
        dir.file(""), Screen::NONE);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = read_file(dir.file("rep/index.html"));
    const QJsonArray models = read_json(dir.file("m.json")).value(QStringLiteral("models")).toArray();
    // One model per --compare option; the first entry is the one the fit table must show.
    ASSERT_EQ(models.size(), 2);
    const std::string models_html = section_of(html, "models");
    const QJsonObject best = models.at(0).toObject();
    for (const QJsonValue& v : models) {
        const QJsonObject m = v.toObject();
        // Model rows are found by their set of free parameters as the first cell.
        const std::vector<std::string> row =
            row_of(models_html, m.value(QStringLiteral("free")).toString().toStdString());
        ASSERT_EQ(row.size(), 10u) << models_html;
        // The AIC sits in the fourth cell of each 10-cell row.
        EXPECT_EQ(row[3], printed_cell(key(m, "AIC")));
    }
    const std::vector<std::string> esw = row_of(section_of(html, "fit"), "ESW");
    ASSERT_EQ(esw.size(), 11u);
    EXPECT_EQ(esw[1], printed_cell(key(best, "ESW")));
    // The goodness-of-fit section is written for the chosen model as well.
    EXPECT_FALSE(section_of(html, "gof").empty());
}

// --bootstrap with --report: the bootstrap section and the fit table's
// uncertainty from the replicates, the histogram among the figures, the seed.
TEST(Report, BootstrapGivesItsSectionIntervalsAndSeed) {
    TempDir dir;
    const ProcessRun r = run_process(
        QStringLiteral(QUORVEL_PATH),
        {QStringLiteral("--import"), EXAMPLE, QStringLiteral("--bootstrap"), QStringLiteral("4"),
         QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--threads"), QStringLiteral("2"),
         QStringLiteral("--strata"), QStringLiteral(EXAMPLES_DIR "/porpoise.strata"), QStringLiteral("--areas"),
         QStringLiteral(EXAMPLES_DIR "/porpoise.areas"), QStringLiteral("--json"), QStringLiteral("b.json"),
         QStringLiteral("--report"), QStringLiteral("rep")},
        dir.file(""), Screen::NONE);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string html = read_file(dir.file("rep/index.html"));
    const QJsonObject json = read_json(dir.file("b.json"));
    const std::string boot = section_of(html, "bootstrap");
    // The text of the bootstrap section states the number of replicates and the seed.
    EXPECT_NE(boot.find("4 replicates of "), std::string::npos) << boot;
    EXPECT_NE(boot.find("seed 7;"), std::string::npos) << boot;
    const std::string fit = section_of(html, "fit");
    const QJsonArray parameters = json.value(QStringLiteral("parameters")).toArray();
    ASSERT_FALSE(parameters.isEmpty());
    for (const QJsonValue& v : parameters) {
        const QJsonObject p = v.toObject();
        const std::string name = p.value(QStringLiteral("name")).toString().toStdString();
        const std::vector<std::string> b = row_of(boot, name);
        // Bootstrap rows have 6 cells, with the SE in the third and the low end in the fifth.
        ASSERT_EQ(b.size(), 6u) << name;
        EXPECT_EQ(b[2], printed_cell(key(p, "se"))) << name;
        EXPECT_EQ(b[4], printed_cell(key(p, "low"))) << name;
        // The fit table takes the bootstrap SE and percentile interval.
        const std::vector<std::string> f = row_of(fit, name);
        ASSERT_EQ(f.size(), 11u) << name;
        EXPECT_EQ(f[2], printed_cell(key(p, "se"))) << name;
        EXPECT_EQ(f[5], printed_cell(key(p, "high"))) << name;
        // The interval cell names the bootstrap as the source instead of the profile SE.
        EXPECT_EQ(f[9], "bootstrap, 95 % percentile interval") << name;
    }
    EXPECT_NE(section_of(html, "figures").find("<img src=\"bootstrap_esw.png\""), std::string::npos);
    EXPECT_EQ(row_of(section_of(html, "run"), "seed").at(1), "7");
    // With a bootstrap the abundance table gains its own SE column.
    EXPECT_NE(section_of(html, "abundance").find("<th>bootstrap SE N</th>"), std::string::npos);
}

// Runs that make no fit of a survey have nothing to report: refused before
// anything runs, and no folder appears.
TEST(Report, RefusedWithoutAFitToReport) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--simulate", "--report", dir.file("rep")}, "--report goes with --import"},
        {{"--import", "x", "--bootstrap", "4", "--seed", "1", "--shard", "0/2", "--report", dir.file("rep")},
         "--report goes with --import"},
        {{"--merge-bootstrap", dir.file(""), "--report", dir.file("rep")}, "--merge-bootstrap DIR takes only"},
        {{"--import", "x", "--report"}, "--report needs a value"},
    };
    // Each case must exit with status 2, print its message and create no report folder.
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(run_command_line(c.args, out, err, false), 2) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // Refusal comes before anything runs, so not even an empty folder is created.
        EXPECT_FALSE(fs::exists(dir.file("rep"))) << c.message;
    }
}

// The window's Ctrl+R: the report of the estimation on screen into the folder
// beside the survey files, handed to the browser; before an estimation, a
// message and no folder.
TEST(Report, WindowKeyWritesTheReportBesideTheData) {
    TempDir dir;
    // The survey is copied under the name "survey", so the report folder is named from it as
    // survey_report.
    for (const char* ext : {".leg", ".sig"})
        fs::copy_file(std::string(EXAMPLES_DIR "/porpoise") + ext, dir.file(std::string("survey") + ext));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.file("")));  // user.txt goes there
    lumbrith::testing::RecordingDialogs dialogs;
    Form1 form(&dialogs);
    std::vector<QUrl> opened;
    // Opening in the browser is replaced by recording the URL, so no browser starts during the
    // test.
    form.open_url = [&](const QUrl& url) { opened.push_back(url); };
    int drawn = 0;
    // A plot writer that counts its calls and writes a single small image instead of the real
    // figures.
    form.plots = [&](const std::string& folder, const PlotInput& in, std::string*) {
        ++drawn;
        QImage image(16, 16, QImage::Format_RGB32);
        // Blue: the figures show the estimates.
        image.fill(form.last && in.detection.esw == form.last->estimates[Parameter::ESW] ? Qt::blue : Qt::red);
        return image.save(QString::fromStdString(folder + "/detection.png"));
    };
    form.txtData->setText(QString::fromStdString(dir.file("survey")));
    form.show();
    form.activateWindow();
    // The key click is only delivered once the window is active, so the shortcut is reached.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    // Before any estimation the key must make no folder and show exactly one message.
    EXPECT_FALSE(fs::exists(dir.file("survey_report")));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.front().startsWith(QStringLiteral("No report yet")))
        << dialogs.messages.front().toStdString();

    form.Command1_Click();
    form.Command1_Click();
    // After the clicks, form.last must hold the estimation; if not, the dialogs' messages explain
    // why.
    ASSERT_TRUE(form.last.has_value()) << dialogs.messages.join(QLatin1Char('\n')).toStdString();
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    // The directory is restored before the checks below, since a failing ASSERT would return early
    // and skip it.
    QDir::setCurrent(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().toLocalFile().toStdString(), dir.file("survey_report/index.html"));
    // Exactly one drawing: the first Ctrl+R, made before any estimation, drew nothing.
    EXPECT_EQ(drawn, 1);
    const std::string html = read_file(dir.file("survey_report/index.html"));
    // The report's title names the survey by its base name.
    EXPECT_NE(html.find("<h1>Quorvel report: survey</h1>"), std::string::npos);
    // The fit table shows the estimate the window holds, printed as the cells print numbers.
    EXPECT_EQ(row_of(section_of(html, "fit"), "ESW").at(1), printed_cell(form.last->estimates[Parameter::ESW]));
    EXPECT_NE(section_of(html, "figures").find("<img src=\"detection.png\""), std::string::npos);
    // The run section names the data file by its full path.
    EXPECT_NE(section_of(html, "run").find(dir.file("survey.sig")), std::string::npos);
    EXPECT_FALSE(section_of(html, "gof").empty());
}

}  // namespace
// The report example kept in the documentation (docs/report-example/, made by
// scripts/report-example.sh) is the page the program makes today: the same
// run in a folder holding a copy of the example survey gives the same page,
// and every figure the page names is beside it.
TEST(Report, DocumentedExampleIsCurrent) {
    TempDir dir;
    // Running on copies in the temporary folder lets the command line use plain relative names, so
    // the page does not change with the location of the examples.
    for (const char* file : {"porpoise.leg", "porpoise.sig", "porpoise.strata", "porpoise.areas"})
        fs::copy_file(std::string(EXAMPLES_DIR "/") + file, dir.file(file));
    // --plots and --report name the same folder, so the figures are drawn into it beside the page.
    const ProcessRun r =
        run_process(QStringLiteral(QUORVEL_PATH),
                    {QStringLiteral("--import"), QStringLiteral("porpoise"), QStringLiteral("--sd"),
                     QStringLiteral("--strata"), QStringLiteral("porpoise.strata"), QStringLiteral("--areas"),
                     QStringLiteral("porpoise.areas"), QStringLiteral("--plots"), QStringLiteral("report-example"),
                     QStringLiteral("--report"), QStringLiteral("report-example")},
                    dir.file(""), Screen::NONE);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string kept = EXAMPLES_DIR "/../docs/report-example/";
    // The page is compared byte for byte with the one kept in the documentation.
    EXPECT_EQ(read_file(kept + "index.html"), read_file(dir.file("report-example/index.html")))
        << "docs/report-example is out of date: run scripts/report-example.sh";
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    int images = 0;
    // Counts the <img> tags of the kept page while checking that each names a PNG beside it.
    for (auto it = img.globalMatch(QString::fromStdString(read_file(kept + "index.html"))); it.hasNext(); ++images) {
        QImage image;
        EXPECT_TRUE(image.load(QString::fromStdString(kept + it.next().captured(1).toStdString()), "PNG"));
    }
    // The kept page names exactly five figures.
    EXPECT_EQ(images, 5);
    // The kept screenshot has the 1280-pixel width the Chromium test renders at.
    EXPECT_EQ(QImage(QString::fromStdString(EXAMPLES_DIR "/../docs/report-example.png")).width(), 1280);
}

}  // namespace lumbrith::analysis
