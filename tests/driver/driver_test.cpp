// try_Lumbrith's printed lines, its bins, its failures, and the program itself.
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <QProcess>
#include <QStringList>
#include <cmath>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "driver.h"
#include "engine.h"
#include "entry.h"
#include "support/survey.h"
#include "user_file.h"

namespace lumbrith::driver {
namespace {

namespace fs = std::filesystem;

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
    const std::string expected = HEADER + printf_line("           simulation:%10.2f       %10.3f%10.3f\n", p.x[1], p.x[0], p.x[2]) +
                                 result_line(1, e) + "\n\n" +
                                 printf_line(" Quorvel flying, estimated ESW%5.2f (****)\n", e.x[1]);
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
    } cases[] = {{1.0, 11},  {0.95, 11},     {0.9499, 10}, {1.05, 11},      {1.0500001, 12},      {0.0499, 1}, {0.05, 2}, {-3.0, 1},
                 {1.94, 20}, {1.9500001, 21}, {1.96, 21},   {100.0, 21}};
    for (const Case& c : cases) EXPECT_EQ(ratio_bin(c.ratio), c.bin) << c.ratio;
}

// Bad input: the samples read before it are still estimated and printed, then
// one line on the error stream names the file and the line; no summary.
TEST(Driver, BadInputStopsAfterTheSamplesAlreadyEstimated) {
    TempDir dir;
    const auto p = sample_survey(2).pack();
    const std::string good = dir.file("good.txt");
    write_samples(good, {p, p});
    const std::string text = [&] {
        std::ifstream in(good, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::size_t second = text.find("\r\n", text.size() / 2 + 1);  // somewhere inside the second sample

    struct Case {
        const char* what;
        std::string content;
        int lines;           // result lines printed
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
        std::ostringstream out, err;
        Options options;
        options.path = path;
        options.threads = 2;
        const Outcome o = run(options, out, err);
        EXPECT_EQ(o.exit_code, 1) << c.what;
        EXPECT_EQ(o.samples, c.lines) << c.what;
        const std::string message = err.str();
        EXPECT_EQ(message.rfind(path + c.message, 0), 0u) << c.what << ": " << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.what;
        EXPECT_EQ(out.str().find("Quorvel flying"), std::string::npos) << c.what;
        EXPECT_EQ(o.samples > 0, out.str().find("         1") != std::string::npos) << c.what;
    }

    // A start value of 0 for the second free parameter: no ratio can be formed.
    testing::Survey zero = sample_survey(3);
    zero.parms[1].start = 0.0;
    const std::string path = dir.file("zero.txt");
    write_samples(path, {p, zero.pack()});
    std::ostringstream out, err;
    Options options;
    options.path = path;
    const Outcome o = run(options, out, err);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.samples, 1);
    EXPECT_NE(err.str().find("start value of the second free parameter is 0"), std::string::npos) << err.str();

    std::ostringstream out2, err2;
    options.path = dir.file("missing.txt");
    EXPECT_EQ(run(options, out2, err2).exit_code, 2);
    EXPECT_NE(err2.str().find("cannot open " + options.path), std::string::npos);
}

// The program as a user runs it: FILE given, lines on standard output, the
// histogram saved beside FILE.
TEST(Program, EstimatesTheFileAndSavesTheHistogram) {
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
    EXPECT_NE(out.find("Quorvel flying, estimated ESW"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.path / "study.png"));

    process.start(QStringLiteral(TRY_LUMBRITH_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(process.readAllStandardOutput().indexOf("user.png"), -1);
}

}  // namespace
}  // namespace lumbrith::driver
