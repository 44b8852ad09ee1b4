// Tests of the example data folder for the flight review tool: the database is
// read back through SurveyDb, the map and wave files byte by byte.
#include "examples/review_example.h"
#include "review/core/edit_log.h"
#include "review/core/survey_db.h"
#include "tests/support/qt_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using lumbrith::review::EffortEvent;
using lumbrith::review::Fix;
using lumbrith::review::Sighting;
using lumbrith::review::SurveyDb;
using lumbrith::review::write_review_example;

using ::lumbrith::testing::s;

// The two survey days the example's PC1 flew, in the order dates() lists them; most tests run the
// same checks on both.
const QDate DAY1(2005, 6, 5);
const QDate DAY2(2005, 6, 12);

// Every time in the example is built and compared as UTC, so a test's result does not depend on
// the machine's time zone.
QDateTime at(const QDate& day, int h, int m, int sec) { return QDateTime(day, QTime(h, m, sec), Qt::UTC); }
// The 05:00 to 22:00 window is the range each test queries for a day; the GPS test also requires
// the first and last effort records of a day to fall inside it.
QDateTime day_start(const QDate& day) { return at(day, 5, 0, 0); }
QDateTime day_end(const QDate& day) { return at(day, 22, 0, 0); }

// Ground distance in metres between two fixes (flat earth, fine over a few km).
double metres(const Fix& a, const Fix& b) {
    // Equirectangular approximation: 111195 m per degree of latitude, shrunk by the cosine of the
    // mean latitude for longitude. At 54° the cosine is about 0.588, so 0.001° of longitude gives
    // about 65.4 m and 0.001° of latitude about 111.2 m.
    const double lat = (a.lat + b.lat) / 2 * M_PI / 180;
    const double dy = (b.lat - a.lat) * 111195.0;
    const double dx = (b.lon - a.lon) * 111195.0 * std::cos(lat);
    return std::hypot(dx, dy);
}

// The species codes the tests accept as porpoise; every sighting returned with porpoise_only set
// must pass this.
bool porpoise(const QString& sp) { return sp == "P" || sp == "ppho" || sp == "PPHO" || sp == "hp"; }

// Reads four bytes little-endian: the loop starts at the highest byte and shifts each lower one in
// below it. For example, bytes 40 1F 00 00 give 0x1F40 = 8000, the sample rate the wave test
// expects.
quint32 u32(const QByteArray& b, int at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<quint8>(b[at + i]);
    return v;
}
// Each byte is cast to quint8 before shifting, so that bytes above 0x7F, which are negative as
// char, do not sign-extend into the result.
quint16 u16(const QByteArray& b, int at) {
    return static_cast<quint16>(static_cast<quint8>(b[at]) | (static_cast<quint8>(b[at + 1]) << 8));
}

// A file that cannot be opened reads as an empty array, so a byte comparison against it fails
// instead of stopping the test.
QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Slot key of a time as the recordings are named: day, hour, minute, tens of seconds.
QString slot(const QDateTime& tm) {
    // Day, hour and minute, then the tens digit of the seconds. For example, 10:04:37 on 5 June
    // gives "051004" + "3" = "0510043", the seven digits the recording-name pattern captures.
    return tm.toString(QStringLiteral("ddHHmm")) + QString::number(tm.time().second() / 10);
}

// One example folder (seed 7) shared by the tests that only read it.
class ReviewExample : public ::testing::Test {
protected:
    // The folder is written once for the whole suite. An ASSERT here only leaves this function, so
    // written_ keeps the outcome and each test's SetUp fails on it.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        QString error;
        written_ = write_review_example(dir_->path(), 7, &error);
        ASSERT_TRUE(written_) << s(error);
    }
    // Resetting the pointer deletes the temporary folder and everything written into it.
    static void TearDownTestSuite() { dir_.reset(); }

    // Each test opens its own SurveyDb on the shared file, because db_ belongs to the fixture
    // instance and not to the suite.
    void SetUp() override {
        ASSERT_TRUE(written_);
        QString error;
        ASSERT_TRUE(db_.open(path("survey.sqlite"), &error)) << s(error);
    }

    static QString path(const QString& name) { return QDir(dir_->path()).filePath(name); }

    // Reads the day's window for one computer and fails the test on any reported error, so an
    // empty result is never a hidden failure.
    std::vector<EffortEvent> effort(const QDate& day, const QString& computer = "PC1") {
        QString error;
        auto e = db_.effort(day_start(day), day_end(day), computer, &error);
        EXPECT_TRUE(error.isEmpty()) << s(error);
        return e;
    }
    std::vector<Sighting> sightings(const QDate& day, bool porpoise_only) {
        QString error;
        auto v = db_.sightings(day_start(day), day_end(day), "PC1", porpoise_only, &error);
        EXPECT_TRUE(error.isEmpty()) << s(error);
        return v;
    }

    // The folder and its outcome are shared by every test of the suite; only the open database
    // differs per test.
    static inline std::unique_ptr<QTemporaryDir> dir_;
    static inline bool written_ = false;
    SurveyDb db_;
};

TEST_F(ReviewExample, ListsExactlyTheTwoSurveyDaysOfEachComputer) {
    // Dates come back as d/M/yyyy without leading zeros and in day order.
    EXPECT_EQ(db_.dates("PC1"), (QStringList{"5/6/2005", "12/6/2005"}));
    // The second computer flew a little on the first day and on a day of its own.
    EXPECT_EQ(db_.dates("PC2"), (QStringList{"5/6/2005", "9/6/2005"}));
    // A computer that never logged anything lists no dates.
    EXPECT_TRUE(db_.dates("PC3").isEmpty());
}

TEST_F(ReviewExample, EachDayRunsFromACodedBToAnE) {
    // The only condition codes a record may hold; anything else counts as a bad code.
    const std::set<QString> codes{"gg", "g", "gm", "mg", "mm", "mp", "pp"};
    for (const QDate& day : {DAY1, DAY2}) {
        const auto e = effort(day);
        ASSERT_GE(e.size(), 4u) << s(day.toString());
        EXPECT_EQ(e.front().status, "B");
        ASSERT_TRUE(e.front().subjective.has_value());
        EXPECT_EQ(e.back().status, "E");
        int b = 0, e_count = 0, nulls = 0;
        QString open;  // status of the leg in force: "" before B, "B" on effort, "E" off
        for (std::size_t i = 0; i < e.size(); ++i) {
            const EffortEvent& r = e[i];
            if (i > 0) {
                // Times must rise strictly, which also proves that no two effort records share a
                // second.
                EXPECT_LT(e[i - 1].tm, r.tm) << "two effort records in one second";
            }
            if (r.subjective) {
                EXPECT_TRUE(codes.count(*r.subjective)) << s(*r.subjective);
            } else {
                ++nulls;
            }
            // A B opens a leg. It must carry a code and may not come while a leg is already open.
            if (r.status == "B") {
                EXPECT_TRUE(r.subjective.has_value()) << "B record without a code";
                EXPECT_NE(open, "B") << "B inside a leg at " << s(SurveyDb::time_text(r.tm));
                open = "B";
                ++b;
            } else if (r.status == "E") {
                EXPECT_EQ(open, "B");
                open = "E";
                ++e_count;
            } else {
                // Any status other than B or E, such as C or R, must fall inside an open leg.
                EXPECT_EQ(open, "B") << s(r.status) << " record off effort";
            }
        }
        // With each E checked to follow an open leg, equal counts mean every leg that opens is
        // closed.
        EXPECT_EQ(b, e_count);
        EXPECT_GE(b, 6);
        // The day needs Null codes so that filling missing codes has something to fill.
        EXPECT_GT(nulls, 0) << "a day without Null codes";
    }
}

TEST_F(ReviewExample, GpsFixesComeOncePerSecondAtAHundredKnots) {
    for (const QDate& day : {DAY1, DAY2}) {
        const auto e = effort(day);
        ASSERT_FALSE(e.empty());
        const QDateTime from = e.front().tm, to = e.back().tm;
        EXPECT_GE(from, day_start(day));
        EXPECT_LE(to, day_end(day));
        const auto fixes = db_.gps(from, to, "PC1");
        // One fix per second, counting both ends: from 10:00:00 to 10:00:10 gives 11 fixes.
        ASSERT_EQ(static_cast<qint64>(fixes.size()), from.secsTo(to) + 1) << s(day.toString());
        for (std::size_t i = 1; i < fixes.size(); ++i) {
            ASSERT_EQ(fixes[i - 1].tm.secsTo(fixes[i].tm), 1) << s(SurveyDb::time_text(fixes[i].tm));
            const double d = metres(fixes[i - 1], fixes[i]);
            ASSERT_GT(d, 45.0) << s(SurveyDb::time_text(fixes[i].tm));  // 100 kn = 51.4 m/s
            // The 45 to 58 m band between consecutive fixes allows some spread around the 51.4 m
            // per second step.
            ASSERT_LT(d, 58.0) << s(SurveyDb::time_text(fixes[i].tm));
        }
        for (const Fix& f : fixes) {
            // Every fix must lie within this latitude and longitude box.
            ASSERT_GT(f.lat, 54.0);
            ASSERT_LT(f.lat, 55.2);
            ASSERT_GT(f.lon, 7.0);
            ASSERT_LT(f.lon, 11.0);
        }
        // The track starts before the first B and goes on after the last E.
        EXPECT_TRUE(db_.gps_at(from.addSecs(-60), "PC1").has_value());
        EXPECT_TRUE(db_.gps_at(to.addSecs(60), "PC1").has_value());
    }
}

TEST_F(ReviewExample, CircleBacksReflyThreeKilometresOfTrack) {
    for (const QDate& day : {DAY1, DAY2}) {
        const auto q = db_.quorvels(day_start(day), day_end(day), "PC1");
        ASSERT_FALSE(q.empty()) << "no circle-back on " << s(day.toString());
        const auto e = effort(day);
        for (const QDateTime& c : q) {
            // Each time quorvels returns must be the time of an effort record, and the record
            // after it must be an R.
            auto it = std::find_if(e.begin(), e.end(), [&](const EffortEvent& r) { return r.tm == c; });
            ASSERT_NE(it, e.end());
            ASSERT_NE(it + 1, e.end());
            const EffortEvent& r = *(it + 1);
            EXPECT_EQ(r.status, "R") << "after the C at " << s(SurveyDb::time_text(c));
            // The loop takes between two and six minutes from the C to the R.
            const qint64 loop = c.secsTo(r.tm);
            EXPECT_GT(loop, 120);  // a few minutes round the loop
            EXPECT_LT(loop, 360);
            // The R point lies on the leading pass, about 3 km back along the track.
            const auto c_fix = db_.gps_at(c, "PC1");
            const auto r_fix = db_.gps_at(r.tm, "PC1");
            ASSERT_TRUE(c_fix && r_fix);
            // The straight-line distance from the C fix to the R fix must be 3000 m, give or take
            // 50 m.
            EXPECT_NEAR(metres(*c_fix, *r_fix), 3000.0, 50.0);
            // The last 120 s before the C cover about 6 km at 51.4 m per second, so the point 3 km
            // back lies in this stretch.
            const auto leading = db_.gps(c.addSecs(-120), c, "PC1");
            double nearest = 1e9;
            for (const Fix& f : leading) nearest = std::min(nearest, metres(f, *r_fix));
            EXPECT_LT(nearest, 40.0) << "the trailing pass does not rejoin the leading pass";
            // Half-way round the loop the aircraft is well off the track.
            const auto mid = db_.gps_at(c.addSecs(loop / 2), "PC1");
            ASSERT_TRUE(mid);
            EXPECT_GT(metres(*mid, *r_fix), 1500.0);
        }
    }
}

TEST_F(ReviewExample, SightingsSitOnTheTrackWithinTheirLegs) {
    int leading = 0, trailing = 0, others = 0, null_angles = 0;
    for (const QDate& day : {DAY1, DAY2}) {
        const auto porp = sightings(day, true);
        ASSERT_FALSE(porp.empty()) << "no porpoise sightings on " << s(day.toString());
        for (const Sighting& x : porp) EXPECT_TRUE(porpoise(x.species)) << s(x.species);
        const auto all = sightings(day, false);
        EXPECT_GT(all.size(), porp.size());
        const auto e = effort(day);
        for (const Sighting& x : all) {
            // Position recorded with the sighting = the aircraft's fix of that second.
            const auto f = db_.gps_at(x.tm, "PC1");
            ASSERT_TRUE(f) << s(SurveyDb::time_text(x.tm));
            // The sighting's stored position must equal the fix of that second exactly, not just
            // approximately.
            EXPECT_DOUBLE_EQ(x.lat, f->lat);
            EXPECT_DOUBLE_EQ(x.lon, f->lon);
            EXPECT_TRUE(x.side == "L" || x.side == "R") << s(x.side);
            // A declination angle, when present, lies strictly between 0 and 90 degrees; the
            // example must also hold some Null ones.
            if (x.dec_angle) {
                EXPECT_GT(*x.dec_angle, 0.0);
                EXPECT_LT(*x.dec_angle, 90.0);
            } else {
                ++null_angles;
            }
            // The effort records around it: on effort, the previous one says
            // which pass saw it.
            auto next = std::upper_bound(e.begin(), e.end(), x.tm,
                                         [](const QDateTime& t, const EffortEvent& r) { return t < r.tm; });
            // upper_bound gives the first effort record strictly after the sighting. A sighting at
            // exactly a record's time therefore takes that record as before. Records must exist
            // both before and after the sighting.
            ASSERT_NE(next, e.begin());
            ASSERT_NE(next, e.end());
            const EffortEvent& before = *(next - 1);
            EXPECT_NE(before.status, "E") << "sighting off effort at " << s(SurveyDb::time_text(x.tm));
            // L sightings must be followed by a C, and T sightings must come after an R; any other
            // value only counts towards others.
            if (x.LT == "L") {
                ++leading;
                EXPECT_EQ(next->status, "C") << "leading sighting not followed by a circle-back";
            } else if (x.LT == "T") {
                ++trailing;
                EXPECT_EQ(before.status, "R") << "trailing sighting outside a trailing pass";
            } else {
                ++others;
            }
            // All sightings of one leg carry the leg's transect number.
            auto b = std::find_if(std::make_reverse_iterator(next), e.rend(),
                                  [](const EffortEvent& r) { return r.status == "B"; });
            // A reverse iterator made from next first yields next - 1, so the search walks back
            // from the record before the sighting to the leg's B.
            ASSERT_NE(b, e.rend());
            const auto leg = db_.sightings(b->tm, x.tm, "PC1", false);
            for (const Sighting& y : leg) EXPECT_EQ(y.transect_no, x.transect_no);
        }
    }
    EXPECT_GT(leading, 0);
    EXPECT_GT(trailing, 0);
    EXPECT_GT(others, 0);
    EXPECT_GT(null_angles, 0);
}

TEST_F(ReviewExample, StoresComputerNamesWithBlanksAndNoOtherComputerInTheWindow) {
    // A named connection keeps this raw reader apart from the connection db_ holds on the same
    // file.
    QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "review-example-raw");
    {
        raw.setDatabaseName(path("survey.sqlite"));
        ASSERT_TRUE(raw.open());
        for (const char* table : {"GPS", "effort", "sighting"}) {
            QSqlQuery q(raw);
            // Counts rows whose computer name trims to PC1 but is stored with blanks around it;
            // each of the three tables must hold some.
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE computer <> trim(computer) "
                                              "AND trim(computer) = 'PC1'")
                                   .arg(table)));
            ASSERT_TRUE(q.next());
            EXPECT_GT(q.value(0).toInt(), 0) << table;
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE trim(computer) = 'PC2'").arg(table)));
            ASSERT_TRUE(q.next());
            EXPECT_GT(q.value(0).toInt(), 0) << table;
        }
        raw.close();
    }
    // The handle is released before removeDatabase, because Qt warns when a connection that is
    // still referenced is removed.
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase("review-example-raw");
    // PC2's leg of the first day lies within PC1's flight and shows up only for PC2.
    const auto pc2 = effort(DAY1, "PC2");
    // PC2's two records lie strictly inside PC1's flight, and none shares a time with PC1. Only
    // the computer filter keeps them out of PC1's effort.
    ASSERT_EQ(pc2.size(), 2u);
    const auto pc1 = effort(DAY1);
    EXPECT_GT(pc2.front().tm, pc1.front().tm);
    EXPECT_LT(pc2.back().tm, pc1.back().tm);
    for (const EffortEvent& r : pc1) EXPECT_NE(r.tm, pc2.front().tm);
}

TEST_F(ReviewExample, MissingCodesCanBeFilledForBothDays) {
    for (const QDate& day : {DAY1, DAY2}) {
        QString error;
        // After filling, every record of the day holds a code.
        ASSERT_TRUE(db_.fill_missing_codes(day_start(day), day_end(day), "PC1", &error)) << s(error);
        for (const EffortEvent& r : effort(day)) EXPECT_TRUE(r.subjective.has_value());
    }
}

TEST_F(ReviewExample, MapFileHasStarredLinesAndEndsWithX) {
    // Map records are either lat,lon points or "*" starting a new line, and the file ends with a
    // single "X".
    QFile f(path("map/coast.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList records = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(records.size(), 3);
    EXPECT_EQ(records.front().section(',', 0, 0), "*");
    EXPECT_EQ(records.back().section(',', 0, 0), "X");
    int lines = 0, points = 0;
    bool after_star = false;
    // The loop stops before the last record, which was already checked to be the X.
    for (int i = 0; i + 1 < records.size(); ++i) {
        const QStringList fields = records[i].split(',');
        ASSERT_EQ(fields.size(), 2) << s(records[i]);
        ASSERT_NE(fields[0], "X") << "X record before the end";
        if (fields[0] == "*") {
            // Two stars in a row would make a line with no points.
            EXPECT_FALSE(after_star) << "empty map line at record " << i;
            after_star = true;
            ++lines;
            continue;
        }
        after_star = false;
        bool ok_lat = false, ok_lon = false;
        const double lat = fields[0].toDouble(&ok_lat), lon = fields[1].toDouble(&ok_lon);
        ASSERT_TRUE(ok_lat && ok_lon) << s(records[i]);
        EXPECT_GT(lat, 53.5);
        EXPECT_LT(lat, 55.5);
        EXPECT_GT(lon, 7.5);
        EXPECT_LT(lon, 11.6);
        ++points;
    }
    // The last line before the X must hold points.
    EXPECT_FALSE(after_star);
    EXPECT_GE(lines, 5);
    // The map must average at least five points per line.
    EXPECT_GE(points, 5 * lines);
}

TEST_F(ReviewExample, RecordingsAreSlotNamedMonoPcmWaves) {
    QDir audio(path("audio"));
    const QStringList files = audio.entryList({"*.wav"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());

    // Every sighting and circle-back start of PC1 has the recording of its slot.
    std::set<QString> pc1_slots;
    for (const QDate& day : {DAY1, DAY2}) {
        for (const Sighting& x : sightings(day, false)) pc1_slots.insert(slot(x.tm));
        for (const QDateTime& c : db_.quorvels(day_start(day), day_end(day), "PC1")) pc1_slots.insert(slot(c));
    }
    // Each PC1 slot must have exactly one recording; its name may carry more after the slot.
    for (const QString& key : pc1_slots)
        EXPECT_EQ(audio.entryList({"PC1" + key + "*.wav"}, QDir::Files).size(), 1) << s(key);

    // Captures the computer and the seven-digit slot. A PC1 name whose slot has no sighting or
    // circle-back fails as stray.
    const QRegularExpression name("^(PC[12])(\\d{7}).*\\.wav$");
    int pc2 = 0;
    for (const QString& file : files) {
        const auto m = name.match(file);
        ASSERT_TRUE(m.hasMatch()) << s(file);
        if (m.captured(1) == "PC1")
            EXPECT_TRUE(pc1_slots.count(m.captured(2))) << "stray recording " << s(file);
        else
            ++pc2;

        const QByteArray b = read_all(audio.filePath(file));
        ASSERT_GE(b.size(), 44) << s(file);
        EXPECT_EQ(b.left(4), "RIFF");
        // The header is the 44-byte canonical form. The RIFF size counts everything after its own
        // eight bytes, and the data size counts everything after the header.
        EXPECT_EQ(u32(b, 4), static_cast<quint32>(b.size() - 8));
        EXPECT_EQ(b.mid(8, 4), "WAVE");
        EXPECT_EQ(b.mid(12, 4), "fmt ");
        // A format chunk of 16 bytes: 8000 Hz, 8000 × 1 channel × 2 bytes = 16000 bytes per
        // second, 2-byte frames and 16-bit samples.
        EXPECT_EQ(u32(b, 16), 16u);
        EXPECT_EQ(u16(b, 20), 1u);  // PCM
        EXPECT_EQ(u16(b, 22), 1u);  // mono
        EXPECT_EQ(u32(b, 24), 8000u);
        EXPECT_EQ(u32(b, 28), 16000u);  // bytes per second
        EXPECT_EQ(u16(b, 32), 2u);
        EXPECT_EQ(u16(b, 34), 16u);
        EXPECT_EQ(b.mid(36, 4), "data");
        const quint32 data = u32(b, 40);
        EXPECT_EQ(data, static_cast<quint32>(b.size() - 44));
        // The duration comes from the data size: 24000 bytes give 1.5 s, inside the 1 to 2 s the
        // test allows.
        const double seconds = data / 16000.0;
        EXPECT_GE(seconds, 1.0);
        EXPECT_LE(seconds, 2.0);
        int peak = 0;
        // Samples are read as signed 16-bit. A peak above 8000, about a quarter of full scale,
        // tells a tone from silence.
        for (int i = 44; i + 1 < b.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int>(static_cast<qint16>(u16(b, i)))));
        EXPECT_GT(peak, 8000) << "silent recording " << s(file);
    }
    // Exactly one recording belongs to PC2.
    EXPECT_EQ(pc2, 1);
}

TEST_F(ReviewExample, SettingsFileNamesTheFolderAndItsFiles) {
    QFile f(path("review.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // The settings hold four non-blank lines: the folder, the database file name, the map file
    // name inside map/, and the computer.
    ASSERT_EQ(lines.size(), 4);
    // The folder review runs in, so that a copied folder names itself.
    EXPECT_EQ(lines[0], "./");
    EXPECT_TRUE(QFileInfo::exists(path(lines[0] + lines[1])));
    EXPECT_TRUE(QFileInfo::exists(path(lines[0] + "map/" + lines[2])));
    EXPECT_EQ(lines[3], "PC1");
}

// A copy of the example, run in its own folder, reads and edits its own
// survey database: the plot only reads it (the file stays byte for byte),
// storing the day's missing codes writes them (and their log) into the copy,
// and the original stays as it was written.
TEST(ReviewExampleCopy, ACopiedFolderReadsAndEditsItsOwnCopy) {
    // Only the database, the settings and the map are copied, so the copied folder has no audio.
    QTemporaryDir original, copy;
    QString error;
    ASSERT_TRUE(write_review_example(original.path(), 7, &error)) << s(error);
    for (const QString name : {"survey.sqlite", "review.ini"})
        ASSERT_TRUE(QFile::copy(QDir(original.path()).filePath(name), QDir(copy.path()).filePath(name)));
    QDir(copy.path()).mkdir("map");
    ASSERT_TRUE(
        QFile::copy(QDir(original.path()).filePath("map/coast.txt"), QDir(copy.path()).filePath("map/coast.txt")));
    // The original's bytes are kept, to compare both the copy after plotting and the original
    // after codes are stored.
    const QByteArray before = read_all(QDir(original.path()).filePath("survey.sqlite"));

    const auto run = [&](const QStringList& args) {
        QProcess review;
        review.setWorkingDirectory(copy.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        review.setProcessEnvironment(env);
        review.start(QStringLiteral(REVIEW_PATH), args);
        EXPECT_TRUE(review.waitForFinished(60000));
        EXPECT_EQ(review.exitCode(), 0) << s(QString::fromUtf8(review.readAllStandardError()));
        return QString::fromUtf8(review.readAllStandardOutput());
    };
    const QString copied = QDir(copy.path()).filePath("survey.sqlite");
    run({"--plot-day", "05/06/2005", "--png", "day.png"});
    EXPECT_TRUE(QFileInfo::exists(QDir(copy.path()).filePath("day.png")));
    // Plotting must leave the copy byte for byte as the original was written.
    EXPECT_EQ(read_all(copied), before) << "the plot wrote to the survey database";

    const QStringList stored = run({"--store-codes", "05/06/2005"}).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(stored.size(), 2);
    // The last output line names the day and the computer.
    EXPECT_TRUE(stored.back().startsWith(QStringLiteral("05/06/2005, computer PC1: "))) << s(stored.back());
    EXPECT_EQ(read_all(QDir(original.path()).filePath("survey.sqlite")), before);
    SurveyDb db;
    ASSERT_TRUE(db.open(copied, &error)) << s(error);
    // The test expects one log entry in the copy for each output line before that last one.
    EXPECT_EQ(db.history(QDate(), &error).size(), std::size_t(stored.size() - 1)) << s(error);
}

// Everything a folder holds, file by file, apart from the settings (which name
// the folder) and the database file (compared through its records instead).
std::map<QString, QByteArray> plain_files(const QString& dir) {
    // Keys are sub/file, so the same files in two folders compare equal as maps.
    std::map<QString, QByteArray> out;
    for (const QString& sub : {QStringLiteral("map"), QStringLiteral("audio")}) {
        QDir d(QDir(dir).filePath(sub));
        for (const QString& f : d.entryList(QDir::Files)) out[sub + "/" + f] = read_all(d.filePath(f));
    }
    return out;
}

// PC1's fixes, effort records and sightings for both days, flattened to strings in query order.
// Doubles are written with 17 significant digits, so any difference in a stored double shows up.
std::vector<QString> records(const QString& dir) {
    SurveyDb db;
    QString error;
    EXPECT_TRUE(db.open(QDir(dir).filePath("survey.sqlite"), &error)) << s(error);
    std::vector<QString> out;
    for (const QDate& day : {DAY1, DAY2}) {
        for (const Fix& f : db.gps(day_start(day), day_end(day), "PC1"))
            out.push_back(SurveyDb::time_text(f.tm) + QString::number(f.lat, 'g', 17) +
                          QString::number(f.lon, 'g', 17));
        for (const EffortEvent& e : db.effort(day_start(day), day_end(day), "PC1"))
            out.push_back(SurveyDb::time_text(e.tm) + e.status + e.subjective.value_or("<null>"));
        for (const Sighting& x : db.sightings(day_start(day), day_end(day), "PC1", false))
            out.push_back(SurveyDb::time_text(x.tm) + x.LT + x.species + x.side + x.transect_no +
                          (x.dec_angle ? QString::number(*x.dec_angle) : "<null>"));
    }
    return out;
}

TEST(ReviewExampleSeed, SameSeedSameFolderOtherSeedOtherFlight) {
    QTemporaryDir a, b, c;
    QString error;
    ASSERT_TRUE(write_review_example(a.path(), 3, &error)) << s(error);
    // A nested folder that does not exist yet must still be written, and with the same seed give
    // the same records and files.
    ASSERT_TRUE(write_review_example(b.path() + "/nested/out", 3, &error)) << s(error);
    ASSERT_TRUE(write_review_example(c.path(), 4, &error)) << s(error);
    const auto ra = records(a.path());
    EXPECT_EQ(ra, records(b.path() + "/nested/out"));
    EXPECT_EQ(plain_files(a.path()), plain_files(b.path() + "/nested/out"));
    // Another seed must change both the records and the map and audio files.
    EXPECT_NE(ra, records(c.path()));
    EXPECT_NE(plain_files(a.path()), plain_files(c.path()));
}

TEST(ReviewExampleSeed, EverySeedGivesCircleBacksAndPorpoisesOnBothDays) {
    // Each of these seeds must give both days of PC1 with a leading B, a circle-back, a porpoise,
    // and one fix per second across the flight.
    for (unsigned seed : {0u, 1u, 2u, 12345u}) {
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(write_review_example(dir.path(), seed, &error)) << s(error);
        SurveyDb db;
        ASSERT_TRUE(db.open(QDir(dir.path()).filePath("survey.sqlite"), &error)) << s(error);
        EXPECT_EQ(db.dates("PC1"), (QStringList{"5/6/2005", "12/6/2005"})) << seed;
        for (const QDate& day : {DAY1, DAY2}) {
            const auto e = db.effort(day_start(day), day_end(day), "PC1");
            ASSERT_FALSE(e.empty());
            EXPECT_EQ(e.front().status, "B") << seed;
            EXPECT_FALSE(db.quorvels(day_start(day), day_end(day), "PC1").empty()) << seed;
            EXPECT_FALSE(db.sightings(day_start(day), day_end(day), "PC1", true).empty()) << seed;
            EXPECT_EQ(static_cast<qint64>(db.gps(e.front().tm, e.back().tm, "PC1").size()),
                      e.front().tm.secsTo(e.back().tm) + 1)
                << seed;
        }
    }
}

TEST(ReviewExampleSeed, RefusesAFolderThatHoldsASurveyDatabase) {
    QTemporaryDir dir;
    const QString db = QDir(dir.path()).filePath("survey.sqlite");
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not yours");
    }
    QString error;
    // A folder that already holds a survey database is refused with a message, and the file keeps
    // its bytes.
    EXPECT_FALSE(write_review_example(dir.path(), 1, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read_all(db), QByteArray("not yours"));
}

TEST(ReviewExampleSeed, ReportsAFolderThatCannotBeMade) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("plain");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString error;
    // A path under a plain file cannot become a folder, so writing the example fails with a
    // message.
    EXPECT_FALSE(write_review_example(file + "/out", 1, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
