// try_Lumbrith's printed lines, its bins, its failures, and the program itself.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/core/user_file.h"
#include "driver/core/driver.h"
#include "engine/engine.h"
#include "engine/entry.h"
#include "tests/support/survey.h"

namespace lumbrith::driver {
namespace {

namespace fs = std::filesystem;

using lumbrith::testing::read_file;
using lumbrith::testing::TempDir;

testing::Survey sample_survey(std::uint64_t seed) {
    testing::SimulationSettings settings;
    settings.circles = 12;
    settings.leg_km = 20;
    return testing::simulate_survey(settings, seed);
}

void write_samples(const std::string& path, const std::vector<testing::Survey::Packed>& samples) {
    bool first = true;
    for (const auto& p : samples) {
        const int ni = 16 + 14 * p.iuser[14] + 3 * p.iuser[13] + 6 * p.iuser[15];
        const int nu = 46 + 8 * p.iuser[12] + 6 * p.iuser[13] + 5;
        std::string error;
        ASSERT_TRUE(userfile::write_user_file(path, first, p.iuser.data(), ni, p.user.data(), nu, &error)) << error;
        first = false;
    }
}

// What the driver must print for a sample, formatted here with printf from an
// estimation made in the test on the packed values as they come back from the file.
struct Expected {
    double x[12]{};
    double f = 0;
    int ifail = 0;
};
Expected estimate_read_back(const std::string& path, int index) {
    userfile::Reader reader(path);
    auto s = std::make_unique<userfile::Sample>();
    for (int k = 0; k <= index; ++k) EXPECT_TRUE(reader.next(*s));
    Expected e;
    int n = s->iuser[11], ibound = 0, liw = 20, lw = 500, ifail = 1, iw[20] = {};
    double bl[12] = {}, bu[12] = {}, w[500] = {};
    for (int i = 0; i < n; ++i) {
        const int j = s->iuser[i];
        const double fact = s->user[3 + 4 * (j - 1)];
        e.x[i] = fact * s->user[2 + 4 * (j - 1)];
        bl[i] = fact * s->user[4 + 4 * (j - 1)];
        bu[i] = fact * s->user[5 + 4 * (j - 1)];
    }
    auto engine = std::make_unique<Engine>();
    N2_E04JYF(*engine, n, ibound, bl, bu, e.x, e.f, iw, liw, w, lw, s->iuser.data(), s->user.data(), ifail);
    e.ifail = ifail;
    return e;
}

std::string printf_line(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string result_line(int loop, const Expected& e) {
    std::string l = printf_line("%10d%12.5f%10.3f%7d%10.3f%10.3f", loop, e.f, e.x[1], e.ifail, e.x[0], e.x[2]);
    for (int i = 4; i <= 10; ++i) l += printf_line("%9.3f", e.x[i]);
    return l;
}

const std::string HEADER = " iteration  likelihood      ESW   ifail   doubleE      ESWm \n";

TEST(Driver, OneSamplePrintsItsLineAndAnUndefinedSpreadAsAsterisks) {
    TempDir dir;
    const std::string path = dir.file("user.txt");
    const auto p = sample_survey(1).pack();
    write_samples(path, {p});
    const Expected e = estimate_read_back(path, 0);

    std::ostringstream out, err;
    Options options;
    options.path = path;
    options.threads = 1;
    const Outcome o = run(options, out, err);
    EXPECT_EQ(o.exit_code, 0) << err.str();
    const std::string expected =
        HEADER + printf_line("           simulation:%10.2f       %10.3f%10.3f\n", p.x[1], p.x[0], p.x[2]) +
        result_line(1, e) + "\n\n" + printf_line(" Quorvel flying, estimated ESW%5.2f (****)\n", e.x[1]);
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(err.str(), "");
    int total = 0;
    for (int k = 1; k <= BINS; ++k) total += o.hist[k];
    EXPECT_EQ(total, 1);
    EXPECT_EQ(o.hist[ratio_bin(e.x[1] / p.x[1])], 1);
}

TEST(Driver, ThreeSamplesGiveTheirLinesInOrderAndTheSpreadOfTheEstimates) {
    TempDir dir;
    const std::string path = dir.file("user.txt");
    std::vector<testing::Survey::Packed> samples;
    for (std::uint64_t seed : {4, 5, 6}) {
        testing::Survey s = sample_survey(seed);
        s.ifree = {1, 2, 3, 4, 7, 10};  // positions 7..11 of the line beyond N print 0
        samples.push_back(s.pack());
    }
    write_samples(path, samples);
    std::string expected = HEADER + printf_line("           simulation:%10.2f       %10.3f%10.3f\n", samples[0].x[1],
                                                samples[0].x[0], samples[0].x[2]);
    double sum = 0, sumsq = 0;
    for (int k = 0; k < 3; ++k) {
        const Expected e = estimate_read_back(path, k);
        expected += result_line(k + 1, e) + "\n";
        sum += e.x[1];
        sumsq += e.x[1] * e.x[1];
    }
    const double sd = std::sqrt((sumsq - sum * sum / 3) / 2);
    expected += "\n" + printf_line(" Quorvel flying, estimated ESW%5.2f (%4.2f)\n", sum / 3, sd);
    for (int threads : {1, 2, 3}) {
        std::ostringstream out, err;
        Options options;
        options.path = path;
        options.threads = threads;
        EXPECT_EQ(run(options, out, err).exit_code, 0) << err.str();
        EXPECT_EQ(out.str(), expected) << threads << " threads";
    }
}

TEST(Driver, RatiosFallIntoTheirBins) {
    struct Case {
        double ratio;
        int bin;
    } cases[] = {{1.0, 11}, {0.95, 11}, {0.9499, 10}, {1.05, 11},      {1.0500001, 12}, {0.0499, 1},
                 {0.05, 2}, {-3.0, 1},  {1.94, 20},   {1.9500001, 21}, {1.96, 21},      {100.0, 21}};
    for (const Case& c : cases) EXPECT_EQ(ratio_bin(c.ratio), c.bin) << c.ratio;
}

// Bad input: the samples read before it are still estimated and printed, then
// one line on the error stream names the file and the line; no summary.
TEST(Driver, BadInputStopsAfterTheSamplesAlreadyEstimated) {
    TempDir dir;
    const auto p = sample_survey(2).pack();
    const std::string good = dir.file("good.txt");
    write_samples(good, {p, p});
    const std::string text = read_file(good);
    const std::size_t second = text.find("\r\n", text.size() / 2 + 1);  // somewhere inside the second sample

    struct Case {
        const char* what;
        std::string content;
        int lines;            // result lines printed
        std::string message;  // start of the error, after the file name
    } cases[] = {
        {"second sample cut short", text.substr(0, second + 2), 1, ":"},
        {"empty file", "", 0, ": no sample in the file"},
        {"blank lines only", "\r\n  \r\n", 0, ": no sample in the file"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.txt");
        {
            std::ofstream out(path, std::ios::binary);
            out << c.content;
        }
        // The results of an earlier run stay as they were: no partial file replaces them.
        const std::string earlier = dir.write("bad.results.txt", "earlier run\n");
        std::ostringstream out, err;
        Options options;
        options.path = path;
        options.results_path = earlier;
        options.threads = 2;
        const Outcome o = run(options, out, err);
        EXPECT_EQ(o.exit_code, 1) << c.what;
        EXPECT_EQ(read_file(earlier), "earlier run\n") << c.what;
        EXPECT_EQ(o.results_path, "") << c.what;
        EXPECT_EQ(o.samples, c.lines) << c.what;
        const std::string message = err.str();
        EXPECT_EQ(message.rfind(path + c.message, 0), 0u) << c.what << ": " << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.what;
        EXPECT_EQ(out.str().find("Quorvel flying"), std::string::npos) << c.what;
        EXPECT_EQ(o.samples > 0, out.str().find("         1") != std::string::npos) << c.what;
    }

    Options options;
    std::ostringstream out2, err2;
    options.path = dir.file("missing.txt");
    options.results_path = dir.file("missing.results.txt");
    EXPECT_EQ(run(options, out2, err2).exit_code, 2);
    EXPECT_NE(err2.str().find("cannot open " + options.path), std::string::npos);
    EXPECT_FALSE(fs::exists(options.results_path));
}

// Where in the file a sample's fields are: the line of NI, of IUSER(12) and of USER(k).
struct Lines {
    long first = 0;
    int ni = 0;
    long user(int k) const { return first + ni + 1 + k; }
};
Lines lines_of(const std::string& path, int index) {
    userfile::Reader reader(path);
    auto s = std::make_unique<userfile::Sample>();
    for (int k = 0; k <= index; ++k) EXPECT_TRUE(reader.next(*s)) << reader.error();
    return {s->first_line, s->ni};
}

Options options_for(const std::string& path, int threads) {
    Options options;
    options.path = path;
    options.threads = threads;
    return options;
}

// A sample the engine refuses, or whose second free parameter has no start value
// to divide by, gets a message with its file, line, field and number instead of a
// result line, and stays out of the mean, the standard deviation and the
// histogram; the samples around it are summarised, and the exit status says that
// samples were left out.
TEST(Driver, SamplesLeftOutAreReportedAndKeptOutOfTheSummary) {
    TempDir dir;
    const auto first = sample_survey(11).pack();
    const auto last = sample_survey(12).pack();
    auto edited = [](auto change) {
        testing::Survey s = sample_survey(13);
        change(s);
        return s.pack();
    };
    auto packed = [](auto change) {
        auto p = sample_survey(13).pack();
        change(p);
        return p;
    };
    struct Case {
        const char* what;
        testing::Survey::Packed sample;
        const char* field;  // "" for the sample's first line
        int user_place;     // USER place of the field; 0 the sample's first line, -1 IUSER(12), -k IUSER(k)
        std::string reason;
    } cases[] = {
        {"free list repeats a parameter", packed([](auto& p) { p.iuser[2] = p.iuser[1]; }), "IUSER(3)", -3,
         "the engine refused it: IFAIL 7, free-parameter list or scale factors invalid (parameter 2 is listed twice"},
        {"lower bound above the upper one",
         edited([](testing::Survey& s) { s.parms[Parameter::ESWMOD].lower = s.parms[Parameter::ESWMOD].upper + 1; }),
         "USER(13)", 13,
         "the engine refused it: IFAIL 3, a lower bound lies above its upper bound or is not finite (bounds "},
        {"triggering sighting outside the table", packed([](auto& p) { p.iuser[16] = p.iuser[12] + 5; }), "IUSER(17)",
         -17, "the engine refused it: IFAIL 6, packed survey data do not fit the engine's tables ("},
        {"a circle too large to sum",
         edited([](testing::Survey& s) { testing::add_dense_circle(s, 28, 24, 0, false, 7); }), "sample", 0,
         "the engine refused it: IFAIL 9, a circle is too large for an estimation: its sum would take too long "
         "(circle " +
             std::to_string(sample_survey(13).igroup.size() + 1) +
             " (28 x 24 sightings, leading x trailing) needs about 6.5e+36 steps per evaluation (listing its "
             "1.3e+35 matchings one by one), more than the 2.7e+08 an estimation can afford)"},
        {"start value 0", edited([](testing::Survey& s) { s.parms[Parameter::ESW].start = 0; }), "USER(7)", 7,
         "start value of ESW (free parameter 2) is 0: no ratio estimate / start value"},
        {"one free parameter", packed([](auto& p) { p.iuser[11] = 1; }), "IUSER(12)", -12,
         "N = 1: no second free parameter to compare with its start value"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("user.txt");
        write_samples(path, {first, c.sample, last});
        const Lines at = lines_of(path, 1);
        const long line = c.user_place > 0 ? at.user(c.user_place) : at.first - c.user_place;
        const std::string note =
            path + ":" + std::to_string(line) + ": " + c.field + ": sample 2 left out: " + c.reason;

        const Expected a = estimate_read_back(path, 0), b = estimate_read_back(path, 2);
        const double sum = a.x[1] + b.x[1], sumsq = a.x[1] * a.x[1] + b.x[1] * b.x[1];
        const std::string expected =
            HEADER +
            printf_line("           simulation:%10.2f       %10.3f%10.3f\n", first.x[1], first.x[0], first.x[2]) +
            result_line(1, a) + "\n" + result_line(3, b) + "\n\n" +
            printf_line(" Quorvel flying, estimated ESW%5.2f (%4.2f)\n", sum / 2,
                        std::sqrt((sumsq - sum * sum / 2) / 1)) +
            " 1 of 3 samples left out of the mean, the standard deviation and the histogram\n";
        Histogram hist{};
        hist[ratio_bin(a.x[1] / first.x[1])] += 1;
        hist[ratio_bin(b.x[1] / last.x[1])] += 1;
        for (int threads : {1, 3}) {
            std::ostringstream out, err;
            const Outcome o = run(options_for(path, threads), out, err);
            EXPECT_EQ(o.exit_code, EXIT_LEFT_OUT) << c.what;
            EXPECT_EQ(o.samples, 3) << c.what;
            EXPECT_EQ(o.left_out, 1) << c.what;
            EXPECT_EQ(o.hist, hist) << c.what;
            EXPECT_EQ(out.str(), expected) << c.what << ", " << threads << " threads";
            // One line on the error stream, the reason's detail may follow the stated start.
            const std::string message = err.str();
            EXPECT_EQ(message.rfind(note, 0), 0u) << c.what << "\n" << message << "\nwanted\n" << note;
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.what << "\n" << message;
        }
    }
}

// A sample with a circle that cannot happen at any parameter values (its own
// condition code surveys neither side): the search finds no point where the
// likelihood is positive and the line says so with IFAIL 11; its likelihood,
// 1e30, does not fit its field.
TEST(Driver, SampleWithACircleThatCannotHappenShowsItsCode) {
    TempDir dir;
    testing::Survey s = sample_survey(15);
    s.igroup[0][5] = 1;     // own values:
    s.igroup[0][6] = 3000;  // straight, m
    s.igroup[0][7] = 300;   // seconds between passes
    s.igroup[0][8] = 33;    // neither side surveyed
    s.igroup[0][9] = 0;     // offset between passes
    const std::string path = dir.file("user.txt");
    write_samples(path, {s.pack()});
    Expected e = estimate_read_back(path, 0);
    ASSERT_EQ(e.ifail, 11);
    e.f = 0;
    const std::string line = result_line(1, e).replace(10, 12, std::string(12, '*'));

    std::ostringstream out, err;
    run(options_for(path, 1), out, err);
    EXPECT_NE(out.str().find("\n" + line + "\n"), std::string::npos) << out.str() << "\nwanted\n" << line;
}

// With no sample estimated there is no mean: both fields of the summary show
// asterisks, and every sample is counted as left out.
TEST(Driver, NoSampleLeftGivesAnUndefinedMean) {
    TempDir dir;
    testing::Survey zero = sample_survey(14);
    zero.parms[Parameter::ESW].start = 0;
    const std::string path = dir.file("user.txt");
    write_samples(path, {zero.pack(), zero.pack()});
    std::ostringstream out, err;
    const Outcome o = run(options_for(path, 2), out, err);
    EXPECT_EQ(o.exit_code, EXIT_LEFT_OUT);
    EXPECT_EQ(o.left_out, 2);
    EXPECT_EQ(o.hist, Histogram{});
    const std::string text = out.str();
    EXPECT_NE(text.find("\n\n Quorvel flying, estimated ESW***** (****)\n"
                        " 2 of 2 samples left out of the mean, the standard deviation and the histogram\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("         1   "), std::string::npos) << text;
    const std::string messages = err.str();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 2) << messages;
}

TEST(Driver, ResultsFileSitsBesideTheSampleFile) {
    struct Case {
        const char* path;
        const char* results;
    } cases[] = {{"user.txt", "user.results.txt"},
                 {"/data/run 3/user.txt", "/data/run 3/user.results.txt"},
                 {"study", "study.results.txt"},
                 {"a.b/samples.dat", "a.b/samples.results.txt"}};
    for (const Case& c : cases) EXPECT_EQ(results_path_for(c.path), c.results) << c.path;
}

// The results file holds the printed lines and the messages of samples left
// out, in sample order; the closing line of the output names it.
TEST(Driver, ResultsFileHoldsTheLinesAndIsNamedAtTheEnd) {
    TempDir dir;
    testing::Survey zero = sample_survey(16);
    zero.parms[Parameter::ESW].start = 0;
    const std::string path = dir.file("user.txt");
    write_samples(path, {sample_survey(15).pack(), zero.pack()});
    Options options = options_for(path, 2);
    options.results_path = dir.file("user.results.txt");
    dir.write("user.results.txt", "an earlier run, to be replaced\n");
    std::ostringstream out, err;
    const Outcome o = run(options, out, err);
    EXPECT_EQ(o.exit_code, EXIT_LEFT_OUT) << err.str();
    EXPECT_EQ(o.results_path, options.results_path);

    const std::string printed = out.str();
    const std::string closing = " results written to " + options.results_path + "\n";
    ASSERT_GE(printed.size(), closing.size());
    EXPECT_EQ(printed.substr(printed.size() - closing.size()), closing);
    const std::string lines = printed.substr(0, printed.size() - closing.size());
    // The message of sample 2 stands after the line of sample 1, before the summary.
    const std::size_t summary = lines.find("\n\n Quorvel flying");
    ASSERT_NE(summary, std::string::npos);
    const std::string expected = lines.substr(0, summary + 1) + err.str() + lines.substr(summary + 1);
    EXPECT_EQ(read_file(options.results_path), expected);
    EXPECT_FALSE(fs::exists(options.results_path + ".tmp"));
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_TRUE(entry.path().filename() == "user.txt" || entry.path().filename() == "user.results.txt")
            << entry.path();

    // A results file that cannot be written stops the run before any estimation.
    options.results_path = dir.file("no such folder/user.results.txt");
    std::ostringstream out2, err2;
    const Outcome o2 = run(options, out2, err2);
    EXPECT_EQ(o2.exit_code, EXIT_CANNOT_WRITE);
    EXPECT_EQ(o2.samples, 0);
    EXPECT_EQ(err2.str().rfind("try_Lumbrith: cannot write the results to " + options.results_path + ": ", 0), 0u)
        << err2.str();
    EXPECT_EQ(out2.str(), "");
}

// On a terminal the samples done of the total stand on one line of the error
// stream, rewritten in place; it is wiped before any line or message is written,
// so that these stand whole and at their place.
TEST(Driver, ProgressOnTheConsoleGivesWayToLinesAndMessages) {
    std::ostringstream out, err;
    StreamSink sink(out, err, true);
    sink.line("header");
    sink.sample_done(1, 3, Histogram{});
    sink.sample_done(2, 3, Histogram{});
    sink.problem("user.txt:9: USER(7): sample 2 left out");
    sink.sample_done(3, 3, Histogram{});
    sink.line("summary");
    sink.sample_done(3, 0, Histogram{});  // no total counted: nothing shown
    sink.finish();
    const std::string blank(std::string("try_Lumbrith: 2 of 3 samples").size(), ' ');
    EXPECT_EQ(out.str(), "header\nsummary\n");
    EXPECT_EQ(err.str(), "\rtry_Lumbrith: 1 of 3 samples\rtry_Lumbrith: 2 of 3 samples\r" + blank +
                             "\ruser.txt:9: USER(7): sample 2 left out\n\rtry_Lumbrith: 3 of 3 samples\r" + blank +
                             "\r");

    std::ostringstream quiet_out, quiet_err;
    StreamSink quiet(quiet_out, quiet_err, false);
    quiet.sample_done(1, 3, Histogram{});
    quiet.problem("message");
    quiet.finish();
    EXPECT_EQ(quiet_err.str(), "message\n");
}

// The window shows the results only when nobody sees the console: a display and
// standard output that is not a terminal (as when Quorvel starts the driver).
TEST(Driver, ResultsGoToTheWindowOnlyWhenNobodySeesTheConsole) {
    struct Case {
        bool display, terminal;
        Presentation shown;
    } cases[] = {{true, false, Presentation::Window},
                 {true, true, Presentation::Console},
                 {false, false, Presentation::Console},
                 {false, true, Presentation::Console}};
    for (const Case& c : cases)
        EXPECT_EQ(choose_presentation(c.display, c.terminal), c.shown) << c.display << " " << c.terminal;
}

// The program as a user runs it: FILE given, lines on standard output, the
// results file and the histogram saved beside FILE, the results file named in
// the closing line.
TEST(Program, EstimatesTheFileAndSavesResultsAndHistogram) {
    TempDir dir;
    const std::string path = dir.file("study.txt");
    write_samples(path, {sample_survey(7).pack(), sample_survey(8).pack()});
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(TRY_LUMBRITH_PATH), {QString::fromStdString(path)});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(out.rfind(HEADER, 0), 0u);
    const std::string results = dir.file("study.results.txt");
    const std::string closing = " results written to " + results + "\n";
    ASSERT_GT(out.size(), closing.size());
    EXPECT_EQ(out.substr(out.size() - closing.size()), closing) << out;
    EXPECT_EQ(read_file(results), out.substr(0, out.size() - closing.size()));
    EXPECT_NE(out.find("\n\n Quorvel flying, estimated ESW"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.path / "study.png"));

    process.start(QStringLiteral(TRY_LUMBRITH_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray help = process.readAllStandardOutput();
    EXPECT_NE(help.indexOf("user.png"), -1);
    EXPECT_NE(help.indexOf("user.results.txt"), -1);
}

// A sample the engine refuses is reported on stderr with its number and the
// meaning of its result code, and the exit status is not 0.
TEST(Program, RefusedSampleIsReportedAndMakesTheExitStatusNonzero) {
    TempDir dir;
    const std::string path = dir.file("user.txt");
    auto refused_sample = sample_survey(9).pack();
    refused_sample.iuser[2] = refused_sample.iuser[1];  // parameter listed twice as free
    write_samples(path, {sample_survey(10).pack(), refused_sample});
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(TRY_LUMBRITH_PATH),
                  {QString::fromStdString(path), QStringLiteral("--threads"), QStringLiteral("2")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const std::string err = process.readAllStandardError().toStdString();
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(process.exitCode(), EXIT_LEFT_OUT) << err;
    EXPECT_NE(
        err.find(": sample 2 left out: the engine refused it: IFAIL 7, free-parameter list or scale factors invalid"),
        std::string::npos)
        << err;
    EXPECT_EQ(out.find("\n         2 "), std::string::npos) << out;
    EXPECT_NE(out.find("\n 1 of 2 samples left out of the mean, the standard deviation and the histogram\n"),
              std::string::npos)
        << out;
    EXPECT_NE(read_file(dir.file("user.results.txt")).find("sample 2 left out"), std::string::npos);
}

}  // namespace
}  // namespace lumbrith::driver
