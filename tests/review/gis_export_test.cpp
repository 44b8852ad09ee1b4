// Survey days into a GIS and a day's summary: the drawn track of each stretch
// (with the join the window draws), the exported GeoPackage and GeoJSON read
// back by GDAL's own ogrinfo, the summary's kilometres against a haversine
// computed here from the stored rows, and the failures that must leave no
// file behind.
#include "review/core/gis_export.h"
#include "examples/review_example.h"
#include "review/core/day_summary.h"
#include "review/core/plot_run.h"

#include "tests/review/scratch_db.h"
#include "tests/support/child.h"
#include "tests/support/process_run.h"
#include "tests/support/survey_day.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using lumbrith::review::Fix;
using lumbrith::review::SurveyDb;
using lumbrith::review::TrackStretch;
using lumbrith::review::testing::RawDb;
using lumbrith::review::testing::s;
using lumbrith::review::testing::ScratchDb;
using lumbrith::testing::at;
using lumbrith::testing::run_process;

// Haversine distance in km on the mean earth radius, written out here
// apart from the tool's own.
double haversine_km(double lat1, double lon1, double lat2, double lon2) {
    // The factor r turns degree differences into radians, and a is the haversine term sin²(Δlat/2)
    // + cos lat1 · cos lat2 · sin²(Δlon/2), which stays between 0 and 1.
    const double r = M_PI / 180.0;
    const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
                     std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    // atan2(√a, √(1−a)) gives the same angle as asin(√a). With the mean radius 6371.0088 km, one
    // degree of latitude comes to 2π·6371.0088/360 ≈ 111.19508 km, the figure the GreatCircle test
    // expects.
    return 2 * 6371.0088 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// Every fix made here lies on latitude 54.0 and is timed through at(10, 0, sec). The track test
// compares only the longitudes, so each fix gets its own longitude to show which fix ends up in
// which drawn track.
Fix fix_at(int sec, double lon) { return Fix{at(10, 0, sec), 54.0, lon}; }

// Builds a stretch from its fixes and the status letter, with the other fields left empty and the
// fourth field set to true. The colour test builds a stretch with false there and expects "black".
TrackStretch stretch(const char* effort1, std::vector<Fix> fixes) {
    return TrackStretch{std::move(fixes), {}, QString::fromLatin1(effort1), true, {}};
}

// The drawn track of a stretch: led by the end of the one before unless it
// starts a leg (B, or the empty status) or the one before is a single fix.
TEST(StretchTrack, JoinsTheStretchBeforeAsTheWindowDrawsIt) {
    // stretch_track takes the whole run and an index because a stretch's drawn track depends on
    // the stretch before it. The longitudes all differ, so a borrowed fix shows up as a repeated
    // longitude in the expected lists below.
    const std::vector<TrackStretch> run{
        stretch("B", {fix_at(0, 7.0), fix_at(1, 7.1)}),    // first: nothing before it
        stretch("A", {fix_at(3, 7.3), fix_at(4, 7.4)}),    // joined to 7.1
        stretch("C", {fix_at(5, 7.5)}),                    // a single fix, joined to 7.4
        stretch("R", {fix_at(6, 7.6), fix_at(7, 7.7)}),    // after a single fix: not joined
        stretch("B", {fix_at(9, 7.9), fix_at(10, 8.0)}),   // a new leg: not joined
        stretch("", {fix_at(11, 8.1), fix_at(12, 8.2)}),   // runs on from before the window: not joined
        stretch("A", {fix_at(13, 8.3), fix_at(14, 8.4)}),  // joined to 8.2
    };
    // Each inner list holds the longitudes drawn for the stretch of the same index. For example,
    // {7.1, 7.3, 7.4} is the A stretch led by 7.1, the last fix of the B before it.
    const std::vector<std::vector<double>> expected{{7.0, 7.1}, {7.1, 7.3, 7.4}, {7.4, 7.5},     {7.6, 7.7},
                                                    {7.9, 8.0}, {8.1, 8.2},      {8.2, 8.3, 8.4}};
    for (std::size_t i = 0; i < run.size(); ++i) {
        std::vector<double> lons;
        // Only the longitude of each returned fix is kept, which is enough to tell the borrowed
        // leading fix from the stretch's own fixes.
        for (const Fix& f : lumbrith::review::stretch_track(run, i)) lons.push_back(f.lon);
        // The index streamed with a failure names the stretch whose drawn track differs.
        EXPECT_EQ(lons, expected[i]) << "stretch " << i;
    }
}

// The colour class names the colour the window draws in, from the same table.
TEST(ColourClass, NamesTheWindowsColourOfEachCode) {
    // Each row gives a sea-state code, the colour class name expected for it and the colour
    // expected as 0xRRGGBB. The last rows show that the match is exact: "GG" in upper case and "g
    // " with a trailing space both fall to grey, like the empty code.
    const struct {
        const char* code;
        const char* name;
        int rgb;
    } cases[] = {
        {"gg", "green", 0x00FF00},   {"g", "green", 0x00FF00},         {"mg", "yellow", 0xFFFF00},
        {"gm", "yellow", 0xFFFF00},  {"mm", "light orange", 0xFFC080}, {"m", "light orange", 0xFFC080},
        {"pm", "red", 0xFF0000},     {"mp", "red", 0xFF0000},          {"pg", "magenta", 0xFF00FF},
        {"gp", "magenta", 0xFF00FF}, {"pp", "grey", 0xC0C0C0},         {"", "grey", 0xC0C0C0},
        {"GG", "grey", 0xC0C0C0},    {"g ", "grey", 0xC0C0C0},
    };
    // The code is passed to both lookups, so the class name and the colour are checked against the
    // same row.
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(s(lumbrith::review::condition_class(code)), c.name) << c.code;
        const auto rgb = lumbrith::review::condition_colour(code);
        // The three channels are packed back into one number for comparison. Light orange, for
        // example, is red 0xFF, green 0xC0 and blue 0x80, which gives (255<<16)|(192<<8)|128 =
        // 0xFFC080.
        EXPECT_EQ((rgb.red << 16) | (rgb.green << 8) | rgb.blue, c.rgb) << c.code;
    }
    // This stretch has a fix but an empty status and false in the field that stretch() sets to
    // true. Its class is "black", taken from the stretch as a whole rather than from a code.
    TrackStretch no_effort{{fix_at(0, 7.0)}, {0, 0, 0}, QString(), false, QString()};
    EXPECT_EQ(s(lumbrith::review::colour_class(no_effort)), "black");
}

// Three checks: one degree of latitude against the known length, an arbitrary pair against the
// haversine written here, and a point with itself.
TEST(GreatCircle, MatchesTheHaversineAndKnownDistances) {
    // One degree of latitude on the mean radius.
    EXPECT_NEAR(lumbrith::review::great_circle_km(Fix{{}, 54, 7}, Fix{{}, 55, 7}), 111.19508, 1e-4);
    // With a 1e-9 km tolerance, the tool's great-circle distance must match this file's haversine
    // almost to the last digit for these two arbitrary points.
    const Fix a{{}, 54.1234, 7.4321}, b{{}, 54.2001, 8.0102};
    EXPECT_NEAR(lumbrith::review::great_circle_km(a, b), haversine_km(a.lat, a.lon, b.lat, b.lon), 1e-9);
    // Identical points must give exactly 0.0, not merely a value near it.
    EXPECT_EQ(lumbrith::review::great_circle_km(a, a), 0.0);
}

// ---------------------------------------------------------------------------
// A small survey day of computer C, one fix a second eastward along 54° N:
//
//   10:00:00 B gg   10:02:00 A mm   10:04:00 C (Null)   10:05:00 R (Null)
//   10:07:00 E      10:08:00 B pm   10:09:00 E
//
// so five stretches are drawn (B gg, A mm, C mm, R mm, B pm), the four
// records without a code drawn with the code before them but not stored;
// three sightings, one circle-back.

QString program() { return QStringLiteral(REVIEW_PATH); }

// findExecutable searches the PATH and returns an empty string when ogrinfo is not installed. Each
// test that reads files back asserts on that first.
QString ogrinfo() { return QStandardPaths::findExecutable(QStringLiteral("ogrinfo")); }

// Truncate replaces any earlier content, so a second put to review.ini rewrites the whole file
// instead of appending to it.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A fatal failure inside this void helper returns only from put. The caller carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Longitude grows by 0.0005° a second from 7.0 at 10:00:00. For example, 10:04:00 is 240 s on and
// gives 7.12, the circle-back point below, while 09:59:00 gives 6.97.
double lon_at(const QDateTime& t) { return 7.0 + 0.0005 * double(at(10, 0, 0).secsTo(t)); }

// What the export and the summary say of the small day's records without a code.
const std::string CODES_NOTE =
    "review: 05/06/2005: 4 sea-state codes missing in the database: drawn as the code in force before each, not "
    "stored\n";

// Each test of this fixture gets a fresh SQLite scratch database holding the small day, plus a
// review.ini that points at it.
class SmallDay : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT_NO_FATAL_FAILURE stops SetUp when make fails fatally, so no schema is created in
        // a folder that does not exist.
        ASSERT_NO_FATAL_FAILURE(scratch_.make());
        folder_ = scratch_.folder();
        QString error;
        // The schema has to exist before RawDb can insert rows. Any error text from create_schema
        // is shown with the failure.
        ASSERT_TRUE(SurveyDb::create_schema(scratch_.name(), &error)) << s(error);
        RawDb raw(scratch_.name());
        // BEGIN and COMMIT put the 661 fix inserts (09:59:00 to 10:10:00 inclusive, one a second)
        // into a single transaction.
        raw.exec(QStringLiteral("BEGIN"));
        // The fixes start a minute before the first B and end after the last E, so the window from
        // the first B to the last effort record is covered at every second.
        for (QDateTime t = at(9, 59, 0); t <= at(10, 10, 0); t = t.addSecs(1))
            raw.fix(t, 54.0, lon_at(t), QStringLiteral("C"));
        raw.exec(QStringLiteral("COMMIT"));
        // The three entries with nullptr store no code. Together with the E records they make the
        // four rows that the NULL-count checks find, and they are drawn with the code in force
        // before them.
        const char* events[][3] = {{"10:00:00", "B", "gg"},    {"10:02:00", "A", "mm"},    {"10:04:00", "C", nullptr},
                                   {"10:05:00", "R", nullptr}, {"10:07:00", "E", nullptr}, {"10:08:00", "B", "pm"},
                                   {"10:09:00", "E", nullptr}};
        // Each effort time is built from 2005-06-05 and the time string in UTC.
        for (const auto& e : events)
            raw.effort(QDateTime(QDate(2005, 6, 5), QTime::fromString(QString::fromLatin1(e[0])), Qt::UTC),
                       QString::fromLatin1(e[1]), lumbrith::review::testing::optional_text(e[2]), QStringLiteral("C"));
        // Passes L, T and S and sides L and R appear in the export as leading, trailing, single,
        // left and right. The two positioned sightings become POINT (7.03 54.01) and POINT (7.18
        // 53.99).
        raw.sighting(at(10, 1, 0), QStringLiteral("hp"), QStringLiteral("C"), 20.0, 3, QStringLiteral("L"),
                     QStringLiteral("L"), 54.01, 7.03);
        raw.sighting(at(10, 6, 0), QStringLiteral("hp"), QStringLiteral("C"), 35.0, 3, QStringLiteral("T"),
                     QStringLiteral("R"), 53.99, 7.18);
        // The seal has a null angle and transect 4. The UPDATE clears whatever position
        // raw.sighting stored for it, so the export has to write this sighting with no geometry.
        const qint64 seal = raw.sighting(at(10, 8, 30), QStringLiteral("seal"), QStringLiteral("C"), QVariant(), 4,
                                         QStringLiteral("S"), QStringLiteral("R"));
        raw.exec(QStringLiteral("UPDATE sighting SET lat = NULL, lon = NULL WHERE id = ?"), {seal});
        // Another computer's fixes and sighting on the day are not the day of C.
        raw.fix(at(10, 1, 0), 50.0, 1.0, QStringLiteral("D"));
        raw.sighting(at(10, 1, 0), QStringLiteral("hp"), QStringLiteral("D"));
        put(folder_ + QStringLiteral("/review.ini"),
            (folder_ + QStringLiteral("/\n") + QFileInfo(scratch_.name()).fileName() + QStringLiteral("\n\nC\n"))
                .toUtf8());
    }

    // Every run in this fixture is given folder_, where review.ini and the scratch database lie.
    lumbrith::testing::ProcessRun review(const QStringList& args) { return run_process(program(), args, s(folder_)); }

    // The fixture's database is made in the SQLite dialect.
    ScratchDb scratch_{lumbrith::review::Dialect::Sqlite};
    QString folder_;
};

// One feature of ogrinfo's listing: its layer and its attributes as text.
struct OgrFeature {
    // The layer name is taken from the feature's header line. It is the real layer for a
    // GeoPackage, while a GeoJSON file names its layer in a "layer" attribute.
    std::string layer;
    // Maps each attribute name to its value exactly as ogrinfo prints it, so numbers stay text
    // until a test converts them.
    std::map<std::string, std::string> values;
    // Holds the trimmed geometry line as printed, for example "POINT (7.12 54.0)", or stays empty
    // when the feature has no geometry.
    std::string geometry;
};

// Reads `file` back with ogrinfo (every layer, every feature).
std::vector<OgrFeature> ogr_features(const QString& file, std::string* summary) {
    // The first run uses -so to get only the per-layer summary (layer names, geometry type, CRS,
    // feature count). The second lists every feature of every layer. Both use -ro, so the file is
    // opened read-only.
    QProcess p;
    p.start(ogrinfo(), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-so"), file});
    // The wait is bounded at 60 s. These are EXPECTs, so parsing goes on after a failure and
    // reports whatever was read.
    EXPECT_TRUE(p.waitForFinished(60000));
    *summary = p.readAllStandardOutput().toStdString();
    p.start(ogrinfo(), {QStringLiteral("-ro"), QStringLiteral("-al"), file});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::vector<OgrFeature> features;
    // Matches a header such as "OGRFeature(track):3" and captures the layer name between the
    // parentheses.
    static const QRegularExpression head(QStringLiteral("^OGRFeature\\((.+)\\):\\d+$"));
    // Matches an indented attribute line such as "  km (Real) = 0.0392". The type may contain
    // nested parentheses, and " = ?" also accepts an empty value after "=".
    static const QRegularExpression field(QStringLiteral("^  (\\w+) \\([\\w()]+\\) = ?(.*)$"));
    // Matches geometry lines by their first word. Only lines and points occur in these files.
    static const QRegularExpression geometry(QStringLiteral("^  (LINESTRING|POINT).*$"));
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // A header line starts a new feature, and every following attribute or geometry line
        // belongs to it until the next header.
        if (const auto m = head.match(line); m.hasMatch()) {
            features.push_back({s(m.captured(1)), {}, {}});
        } else if (features.empty()) {
            // Lines before the first feature header hold layer metadata and are skipped.
            continue;
        } else if (const auto f = field.match(line); f.hasMatch()) {
            features.back().values[s(f.captured(1))] = s(f.captured(2));
        } else if (const auto g = geometry.match(line); g.hasMatch()) {
            features.back().geometry = s(line.trimmed());
        }
    }
    return features;
}

// Without a field name, features are picked by their layer. With one, they are picked by that
// attribute's value, and features lacking the attribute are left out.
std::vector<OgrFeature> of_layer(const std::vector<OgrFeature>& all, const std::string& layer,
                                 const char* field = nullptr) {
    std::vector<OgrFeature> out;
    for (const OgrFeature& f : all)
        if (field ? f.values.count(field) && f.values.at(field) == layer : f.layer == layer) out.push_back(f);
    return out;
}

// The attributes of the small day's features, as ogrinfo shows them.
void expect_small_day(const std::vector<OgrFeature>& track, const std::vector<OgrFeature>& sightings,
                      const std::vector<OgrFeature>& circle_backs) {
    // These are the five drawn stretches. C and R have no stored code and carry A's "mm", so they
    // are coloured light orange. The two E records start no drawn stretch.
    const struct {
        const char *status, *code, *colour, *start, *end;
        // For example, A runs from 10:02:00 to 10:04:00, which is 120 s and so 0.06° of longitude
        // along 54° N.
        int seconds;  // length in seconds of flight, 0.0005° of longitude each
    } stretches[] = {
        {"B", "gg", "green", "10:00:00", "10:02:00", 120},
        {"A", "mm", "light orange", "10:02:00", "10:04:00", 120},
        {"C", "mm", "light orange", "10:04:00", "10:05:00", 60},
        {"R", "mm", "light orange", "10:05:00", "10:07:00", 120},
        {"B", "pm", "red", "10:08:00", "10:09:00", 60},
    };
    ASSERT_EQ(track.size(), std::size(stretches));
    for (std::size_t i = 0; i < track.size(); ++i) {
        SCOPED_TRACE("stretch " + std::to_string(i));
        const auto& v = track[i].values;
        // Dates print as yyyy/MM/dd, and times are the full date followed by the clock time.
        EXPECT_EQ(v.at("date"), "2005/06/05");
        EXPECT_EQ(v.at("computer"), "C");
        EXPECT_EQ(v.at("status"), stretches[i].status);
        EXPECT_EQ(v.at("code"), stretches[i].code);
        EXPECT_EQ(v.at("colour"), stretches[i].colour);
        EXPECT_EQ(v.at("start_time"), std::string("2005/06/05 ") + stretches[i].start);
        EXPECT_EQ(v.at("end_time"), std::string("2005/06/05 ") + stretches[i].end);
        // Every fix lies on 54° N, so a stretch's length is the haversine from 7 to 7 +
        // 0.0005·seconds. For B that is 7 to 7.06.
        EXPECT_NEAR(std::stod(v.at("km")), haversine_km(54, 7, 54, 7 + 0.0005 * stretches[i].seconds), 1e-6);
        // rfind with a start position of 0 tests whether the geometry begins with "LINESTRING (".
        EXPECT_EQ(track[i].geometry.rfind("LINESTRING (", 0), 0u) << track[i].geometry;
    }
    // Sightings are listed in time order. ogrinfo prints a null field as "(null)", and the
    // geometry of the seal without a position is an empty string.
    ASSERT_EQ(sightings.size(), 3u);
    const struct {
        const char *time, *species, *pass, *side, *dec_angle, *transect, *geometry;
    } seen[] = {
        {"10:01:00", "hp", "leading", "left", "20", "3", "POINT (7.03 54.01)"},
        {"10:06:00", "hp", "trailing", "right", "35", "3", "POINT (7.18 53.99)"},
        {"10:08:30", "seal", "single", "right", "(null)", "4", ""},
    };
    for (std::size_t i = 0; i < sightings.size(); ++i) {
        SCOPED_TRACE("sighting " + std::to_string(i));
        const auto& v = sightings[i].values;
        EXPECT_EQ(v.at("time"), std::string("2005/06/05 ") + seen[i].time);
        EXPECT_EQ(v.at("species"), seen[i].species);
        EXPECT_EQ(v.at("pass"), seen[i].pass);
        EXPECT_EQ(v.at("side"), seen[i].side);
        // A null angle passes whether the field is left out or printed as "(null)".
        if (std::string(seen[i].dec_angle) == "(null)") {
            EXPECT_TRUE(!v.count("dec_angle") || v.at("dec_angle") == "(null)");
        } else {
            // The angle is compared as a number, so "20" and "20.0" are both accepted.
            EXPECT_DOUBLE_EQ(std::stod(v.at("dec_angle")), std::stod(seen[i].dec_angle));
        }
        EXPECT_EQ(v.at("transect"), seen[i].transect);
        EXPECT_EQ(v.at("computer"), "C");
        EXPECT_EQ(sightings[i].geometry, seen[i].geometry);
    }
    // The one circle-back is the C record at 10:04:00, placed at lon_at(10:04:00) = 7.12 on 54.0.
    ASSERT_EQ(circle_backs.size(), 1u);
    EXPECT_EQ(circle_backs[0].values.at("number"), "1");
    EXPECT_EQ(circle_backs[0].values.at("time"), "2005/06/05 10:04:00");
    EXPECT_EQ(circle_backs[0].geometry, "POINT (7.12 54.0)");
}

TEST_F(SmallDay, AGeoPackageHoldsTheThreeLayersInWgs84WithTheirAttributes) {
    ASSERT_FALSE(ogrinfo().isEmpty()) << "ogrinfo (gdal-bin) is needed";
    const QString out = folder_ + QStringLiteral("/day.gpkg");
    // The day is given as DD/MM/YYYY and the output path follows --gpkg.
    const auto r = review({QStringLiteral("--export"), QStringLiteral("05/06/2005"), QStringLiteral("--gpkg"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard error must hold exactly the one note about the four missing codes and nothing else.
    EXPECT_EQ(r.err, CODES_NOTE);
    // The export only read the database.
    EXPECT_EQ(RawDb(scratch_.name())
                  .value(QStringLiteral("SELECT count(*) FROM effort WHERE subjective IS NULL"), {})
                  .toInt(),
              4);
    std::string summary;
    const auto all = ogr_features(out, &summary);
    // The -so summary must name all three layers.
    for (const char* layer : {"Layer name: track", "Layer name: sightings", "Layer name: circle_backs"})
        EXPECT_NE(summary.find(layer), std::string::npos) << summary;
    EXPECT_NE(summary.find("Geometry: Line String"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Geometry: Point"), std::string::npos) << summary;
    // The spatial reference must be given as EPSG 4326, that is WGS 84.
    EXPECT_NE(summary.find("ID[\"EPSG\",4326]"), std::string::npos) << summary;
    // Five is the track layer's count, one feature per drawn stretch. The sightings layer has
    // three and the circle_backs layer one.
    EXPECT_NE(summary.find("Feature Count: 5"), std::string::npos) << summary;
    expect_small_day(of_layer(all, "track"), of_layer(all, "sightings"), of_layer(all, "circle_backs"));
    // Nothing beside the file is left in the folder.
    EXPECT_TRUE(
        QDir(folder_).entryList({QStringLiteral(".review-export-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// A GeoJSON file holds a single collection, so the three layers' 5 + 3 + 1 = 9 features come back
// together and are told apart by their "layer" attribute.
TEST_F(SmallDay, AGeoJsonFileHoldsTheSameFeaturesWithTheirLayerNamed) {
    ASSERT_FALSE(ogrinfo().isEmpty()) << "ogrinfo (gdal-bin) is needed";
    const QString out = folder_ + QStringLiteral("/day.geojson");
    const auto r = review({QStringLiteral("--export"), QStringLiteral("05/06/2005"), QStringLiteral("--geojson"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string summary;
    const auto all = ogr_features(out, &summary);
    EXPECT_EQ(all.size(), 9u);
    expect_small_day(of_layer(all, "track", "layer"), of_layer(all, "sightings", "layer"),
                     of_layer(all, "circle_backs", "layer"));
}

TEST_F(SmallDay, TheSummaryGivesKmAndHoursByCodeCircleBacksAndSightings) {
    // --json makes standard output one JSON object, which is parsed whole below.
    const auto r = review({QStringLiteral("--summary"), QStringLiteral("05/06/2005"), QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    // This is the distance covered in one second of flight, 0.0005° of longitude on 54° N. Every
    // figure below is a multiple of it.
    const double second_km = haversine_km(54, 7, 54, 7.0005);
    const QJsonArray effort = o[QStringLiteral("effort")].toArray();
    // There is one entry per code, in the order the codes first occur. gg has 120 s from B. mm has
    // 240 s, 120 from A and 120 from R, with the 60 s under C not counted as effort. pm has 60 s
    // from the second B.
    ASSERT_EQ(effort.size(), 3);
    const struct {
        const char *code, *colour;
        int seconds;
    } codes[] = {{"gg", "green", 120}, {"mm", "light orange", 240}, {"pm", "red", 60}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject e = effort[i].toObject();
        EXPECT_EQ(s(e[QStringLiteral("code")].toString()), codes[i].code);
        EXPECT_EQ(s(e[QStringLiteral("colour")].toString()), codes[i].colour);
        EXPECT_NEAR(e[QStringLiteral("km")].toDouble(), second_km * codes[i].seconds, 1e-6) << codes[i].code;
        // Hours are seconds over 3600, so mm's 240 s gives 0.0667 h.
        EXPECT_NEAR(e[QStringLiteral("hours")].toDouble(), codes[i].seconds / 3600.0, 1e-12) << codes[i].code;
    }
    const QJsonObject total = o[QStringLiteral("effort_total")].toObject();
    // The total is 120 + 240 + 60 = 420 s. The 60 s under C are reported only as circle-back
    // kilometres.
    EXPECT_NEAR(total[QStringLiteral("km")].toDouble(), second_km * 420, 1e-6);
    EXPECT_NEAR(total[QStringLiteral("hours")].toDouble(), 420 / 3600.0, 1e-12);
    const QJsonObject circle = o[QStringLiteral("circle_backs")].toObject();
    EXPECT_EQ(circle[QStringLiteral("count")].toInt(), 1);
    EXPECT_NEAR(circle[QStringLiteral("km")].toDouble(), second_km * 60, 1e-6);
    const QJsonObject seen = o[QStringLiteral("sightings")].toObject();
    EXPECT_EQ(seen[QStringLiteral("count")].toInt(), 3);
    // Species totals use names, and the code hp counts as harbour porpoise without any review.ini
    // entry. by_code keeps the codes as stored.
    EXPECT_EQ(seen[QStringLiteral("by_species")].toObject(),
              (QJsonObject{{QStringLiteral("harbour porpoise"), 2}, {QStringLiteral("seal"), 1}}));
    EXPECT_EQ(seen[QStringLiteral("by_code")].toObject(),
              (QJsonObject{{QStringLiteral("hp"), 2}, {QStringLiteral("seal"), 1}}));
    // The summary only read the database.
    EXPECT_EQ(RawDb(scratch_.name())
                  .value(QStringLiteral("SELECT count(*) FROM effort WHERE subjective IS NULL"), {})
                  .toInt(),
              4);
    EXPECT_EQ(
        seen[QStringLiteral("by_pass")].toObject(),
        (QJsonObject{{QStringLiteral("leading"), 1}, {QStringLiteral("trailing"), 1}, {QStringLiteral("single"), 1}}));
}

TEST_F(SmallDay, TheSummaryAsCsvAndAsText) {
    // The day is written 5/6/2005 here without leading zeros, and it must be accepted like
    // 05/06/2005.
    const auto csv = review({QStringLiteral("--summary"), QStringLiteral("5/6/2005"), QStringLiteral("--csv")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const double km = haversine_km(54, 7, 54, 7.0005);
    // Kilometres have three decimals and hours four, for example 120/3600 = 0.0333. Rows with only
    // a count leave km and hours empty, and the keys within each section are in sorted order.
    const std::string expected =
        "section,key,km,hours,count\n"
        "effort,gg," +
        s(QString::number(km * 120, 'f', 3)) +
        ",0.0333,\n"
        "effort,mm," +
        s(QString::number(km * 240, 'f', 3)) +
        ",0.0667,\n"
        "effort,pm," +
        s(QString::number(km * 60, 'f', 3)) +
        ",0.0167,\n"
        "effort_total,," +
        s(QString::number(km * 420, 'f', 3)) +
        ",0.1167,\n"
        "circle_backs,," +
        s(QString::number(km * 60, 'f', 3)) +
        ",0.0167,1\n"
        "sightings,,,,3\n"
        "species,harbour porpoise,,,2\n"
        "species,seal,,,1\n"
        "species_code,hp,,,2\n"
        "species_code,seal,,,1\n"
        "pass,leading,,,1\n"
        "pass,single,,,1\n"
        "pass,trailing,,,1\n";
    EXPECT_EQ(csv.out, expected);
    const auto text = review({QStringLiteral("--summary"), QStringLiteral("05/06/2005")});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text form must begin with the day and the computer.
    EXPECT_EQ(text.out.rfind("05/06/2005, computer C\n", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("total"), std::string::npos) << text.out;
    // The text form must show the total kilometres with the same three decimals as the CSV.
    EXPECT_NE(text.out.find(s(QString::number(km * 420, 'f', 3))), std::string::npos) << text.out;
}

// Errors: a day without fixes, a place that cannot be written, a disk that
// fills; each gives a message and exit status 1 and leaves no file (an old
// one as it was), and no temporary folder.
TEST_F(SmallDay, AnExportThatFailsLeavesNoFile) {
    // plain_file is a file placed where a folder is expected, and old.gpkg is an earlier export
    // that the failed overwrite must leave intact.
    put(folder_ + QStringLiteral("/plain_file"), "x");
    put(folder_ + QStringLiteral("/old.gpkg"), "earlier export");
    // A message that starts with "review:" must be all of standard error. The others only have to
    // appear somewhere in it. Only the full-disk case sets file_size, to 4096, in the limits given
    // to the child.
    const struct {
        const char* name;
        QStringList args;
        QString file;
        const char* message;
        long file_size;
    } cases[] = {
        {"day without fixes",
         {"--export", "06/06/2005", "--gpkg", folder_ + "/none.gpkg"},
         folder_ + "/none.gpkg",
         "review: no GPS fixes of C on 06/06/2005\n",
         0},
        {"range without fixes",
         {"--export", "06/06/2005", "--to", "08/06/2005", "--geojson", folder_ + "/none.json"},
         folder_ + "/none.json",
         "review: no GPS fixes of C from 06/06/2005 to 08/06/2005\n",
         0},
        {"folder gone",
         {"--export", "05/06/2005", "--gpkg", folder_ + "/gone/day.gpkg"},
         folder_ + "/gone/day.gpkg",
         "cannot be written",
         0},
        {"folder is a file",
         {"--export", "05/06/2005", "--gpkg", folder_ + "/plain_file/day.gpkg"},
         folder_ + "/plain_file/day.gpkg",
         "cannot be written",
         0},
        {"target is a folder", {"--export", "05/06/2005", "--gpkg", folder_}, QString(), "cannot be written", 0},
        {"full disk",
         {"--export", "05/06/2005", "--gpkg", folder_ + "/old.gpkg"},
         QString(),
         "cannot be written",
         4096},
    };
    // The folder listing, including hidden names, is taken once. Every case must leave it
    // unchanged, so no output file or temporary entry may remain.
    const QStringList before = QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lumbrith::testing::ChildLimits limits;
        limits.folder = s(folder_);
        limits.file_size = c.file_size;
        std::vector<std::string> args;
        for (const QString& a : c.args) args.push_back(s(a));
        // run_program is used here instead of review() because it takes the limits.
        const auto o = lumbrith::testing::run_program(s(program()), args, limits);
        // The child must have exited before its status of 1 and its message are checked.
        ASSERT_TRUE(o.exited) << o.err;
        EXPECT_EQ(o.status, 1) << o.err;
        if (std::string(c.message).rfind("review:", 0) == 0) {
            EXPECT_EQ(o.err, c.message);
        } else {
            EXPECT_NE(o.err.find(std::string(c.message)), std::string::npos) << o.err;
        }
        // The two cases with no file named are covered by the folder listing and by the check of
        // old.gpkg's content after the loop.
        if (!c.file.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.file));
        }
        EXPECT_EQ(QDir(folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
    // After the full-disk case tried to overwrite old.gpkg, the file still holds its earlier
    // bytes.
    QFile old(folder_ + QStringLiteral("/old.gpkg"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("earlier export"));
}

// Each bad command line gets the reason and then the usage of the mode named by its first
// argument. 31/02/2005 has the right form but is not a real day.
TEST_F(SmallDay, WrongCommandLinesAreRefused) {
    const struct {
        QStringList args;
        const char* why;
    } cases[] = {
        {{"--export", "31/02/2005", "--gpkg", "x.gpkg"}, "--export: \"31/02/2005\" is not a day (DD/MM/YYYY)"},
        {{"--export", "05/06/2005"}, "--gpkg or --geojson is needed"},
        {{"--export", "05/06/2005", "--to", "04/06/2005", "--gpkg", "x.gpkg"}, "--to is before the first day"},
        {{"--export", "05/06/2005", "--gpkg"}, "--gpkg needs a value"},
        {{"--summary", "05/06/2005", "--json", "--csv"}, "--json and --csv exclude each other"},
        {{"--summary", "day"}, "--summary: \"day\" is not a day (DD/MM/YYYY)"},
        {{"--summary", "05/06/2005", "--png"}, "unknown option --png"},
    };
    for (const auto& c : cases) {
        const auto r = review(c.args);
        const bool summary = c.args.front() == QLatin1String("--summary");
        // --summary runs get the summary usage and every other run gets the export usage, as the
        // cases only use these two modes.
        const std::string usage = summary ? "usage: review --summary DD/MM/YYYY [--json | --csv] [--computer NAME]\n"
                                          : "usage: review --export DD/MM/YYYY [--to DD/MM/YYYY] [--gpkg OUT.gpkg] "
                                            "[--geojson OUT.geojson] [--computer NAME]\n";
        // The joined arguments label which command line failed.
        lumbrith::testing::expect_refusal(r, "review: " + std::string(c.why) + "\n" + usage, s(c.args.join(' ')));
    }
    // No refused run created the x.gpkg that several cases name.
    EXPECT_FALSE(QFileInfo::exists(folder_ + QStringLiteral("/x.gpkg")));
}

// A stretch without fixes is left out of the file and the summary, and said
// on standard error as the plot says it.
TEST_F(SmallDay, AStretchWithoutFixesIsNotedAndLeftOut) {
    // The delete is inclusive at both ends and removes every fix of the R stretch, 10:05:00 to
    // 10:07:00, so R has no fixes left. The C stretch keeps the fixes 10:04:00 to 10:04:59.
    RawDb(scratch_.name())
        .exec(QStringLiteral("DELETE FROM GPS WHERE tm >= ? AND tm <= ?"),
              {SurveyDb::time_text(at(10, 5, 0)), SurveyDb::time_text(at(10, 7, 0))});
    const QString out = folder_ + QStringLiteral("/day.gpkg");
    const auto r = review({QStringLiteral("--export"), QStringLiteral("05/06/2005"), QStringLiteral("--gpkg"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The missing-fix note follows the missing-code note, and its times are the bounds of the
    // emptied stretch.
    EXPECT_EQ(r.err, CODES_NOTE + "review: 05/06/2005: GPS records missing from 10:05:00 to 10:07:00\n");
    std::string summary;
    std::vector<std::string> statuses;
    for (const OgrFeature& f : of_layer(ogr_features(out, &summary), "track"))
        statuses.push_back(f.values.at("status"));
    // The R stretch is gone and the others keep their order.
    EXPECT_EQ(statuses, (std::vector<std::string>{"B", "A", "C", "B"}));
    const auto sum = review({QStringLiteral("--summary"), QStringLiteral("05/06/2005"), QStringLiteral("--json")});
    ASSERT_EQ(sum.status, 0);
    // The summary writes the same notes to standard error as the export.
    EXPECT_EQ(sum.err, r.err);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(sum.out)).object();
    // gg 120 s, mm 120 s on the A stretch, pm 60 s; the circle-back to its last fix at 10:04:59.
    const double second_km = haversine_km(54, 7, 54, 7.0005);
    // The total is 120 + 120 + 60 = 300 s of one-second steps.
    EXPECT_NEAR(o[QStringLiteral("effort_total")].toObject()[QStringLiteral("km")].toDouble(), second_km * 300, 1e-6);
    // The C stretch now ends at 10:04:59, so its circle-back is 59 one-second steps long.
    EXPECT_NEAR(o[QStringLiteral("circle_backs")].toObject()[QStringLiteral("km")].toDouble(), second_km * 59, 1e-6);
}

// The codes observers write for one animal are summed under its name: the
// harbour porpoise's four built in, others named in review.ini's [species]
// section, letter case ignored; each code keeps its own count beside.
TEST_F(SmallDay, TheCodesOfOneAnimalAreSummedUnderItsName) {
    {
        // The braces end raw's lifetime before review.ini is changed and review runs. The four
        // extra sightings are harbour porpoise codes in three spellings and SEAL.
        RawDb raw(scratch_.name());
        for (const char* code : {"P", "PPHO", "ppho"})
            raw.sighting(at(10, 3, 0), QLatin1String(code), QStringLiteral("C"));
        raw.sighting(at(10, 3, 30), QStringLiteral("SEAL"), QStringLiteral("C"));
    }
    QFile ini(folder_ + QStringLiteral("/review.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("[species]\nseal = harbour seal\n");
    ini.close();
    const auto r = review({QStringLiteral("--summary"), QStringLiteral("05/06/2005"), QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const QJsonObject seen =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()[QStringLiteral("sightings")].toObject();
    // The three sightings from SetUp plus the four added here make seven. Harbour porpoise has 2
    // hp + P + PPHO + ppho = 5, and harbour seal has seal + SEAL = 2.
    EXPECT_EQ(seen[QStringLiteral("count")].toInt(), 7);
    EXPECT_EQ(seen[QStringLiteral("by_species")].toObject(),
              (QJsonObject{{QStringLiteral("harbour porpoise"), 5}, {QStringLiteral("harbour seal"), 2}}));
    EXPECT_EQ(seen[QStringLiteral("by_code")].toObject(), (QJsonObject{{QStringLiteral("P"), 1},
                                                                       {QStringLiteral("PPHO"), 1},
                                                                       {QStringLiteral("SEAL"), 1},
                                                                       {QStringLiteral("hp"), 2},
                                                                       {QStringLiteral("ppho"), 1},
                                                                       {QStringLiteral("seal"), 1}}));
    const auto text = review({QStringLiteral("--summary"), QStringLiteral("05/06/2005")});
    // Names are padded to one width. The codes in parentheses are in byte order, so upper-case
    // codes come before lower-case ones.
    EXPECT_NE(text.out.find("  harbour porpoise 5 (P 1, PPHO 1, hp 2, ppho 1)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  harbour seal     2 (SEAL 1, seal 1)\n"), std::string::npos) << text.out;

    // A line of the section that is not "CODE = NAME" stops the summary.
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("minke whale\n");
    ini.close();
    const auto bad = review({QStringLiteral("--summary"), QStringLiteral("05/06/2005")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("review.ini line 7, section [species]"), std::string::npos) << bad.err;
}

// --computer names the logging computer in place of review.ini's: another
// computer's day, or a review.ini without a computer.
TEST_F(SmallDay, ComputerTakesThePlaceOfReviewInisComputer) {
    // With --computer D, only D's one fix and one sighting form the day. The C written in
    // review.ini is overridden.
    const auto d = review({QStringLiteral("--summary"), QStringLiteral("05/06/2005"), QStringLiteral("--json"),
                           QStringLiteral("--computer"), QStringLiteral("D")});
    ASSERT_EQ(d.status, 0) << d.err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(d.out)).object();
    EXPECT_EQ(s(o[QStringLiteral("computer")].toString()), "D");
    EXPECT_EQ(o[QStringLiteral("sightings")].toObject()[QStringLiteral("count")].toInt(), 1);

    // The rewritten review.ini has an empty fourth line, so without --computer no computer is
    // known and the summary exits with status 1.
    put(folder_ + QStringLiteral("/review.ini"),
        (folder_ + QStringLiteral("/\n") + QFileInfo(scratch_.name()).fileName() + QStringLiteral("\n\n")).toUtf8());
    EXPECT_EQ(review({QStringLiteral("--summary"), QStringLiteral("05/06/2005")}).status, 1);
    const auto c = review({QStringLiteral("--summary"), QStringLiteral("05/06/2005"), QStringLiteral("--json"),
                           QStringLiteral("--computer"), QStringLiteral("C")});
    // Naming C on the command line restores the small day, with its three sightings.
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(c.out))
                  .object()[QStringLiteral("sightings")]
                  .toObject()[QStringLiteral("count")]
                  .toInt(),
              3);
    const QString out = folder_ + QStringLiteral("/d.geojson");
    // The export also takes --computer when review.ini names no computer.
    const auto e = review({QStringLiteral("--export"), QStringLiteral("05/06/2005"), QStringLiteral("--geojson"), out,
                           QStringLiteral("--computer"), QStringLiteral("C")});
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(QFileInfo::exists(out));
}

// --store-codes writes the codes the plot only draws, says each record it
// changed, and finds nothing to store the second time.
TEST_F(SmallDay, StoreCodesWritesTheMissingCodesAndSaysWhichRecords) {
    // The carried codes are stored: mm for the C, R and 10:07 E records and pm for the 10:09 E
    // record. Each change is said on standard output with its own edit number, followed by a total
    // line.
    const auto r = review({QStringLiteral("--store-codes"), QStringLiteral("05/06/2005")});
    ASSERT_EQ(r.status, 0) << r.err;
    RawDb raw(scratch_.name());
    const QStringList ids = raw.column(QStringLiteral("SELECT id FROM effort WHERE subjective IS NULL ORDER BY tm"));
    EXPECT_TRUE(ids.isEmpty());
    const QStringList codes = raw.column(QStringLiteral("SELECT subjective FROM effort ORDER BY tm"));
    // In time order every effort row now has a code, and the four formerly NULL rows hold the
    // codes that had been carried to them.
    EXPECT_EQ(codes, (QStringList{"gg", "mm", "mm", "mm", "mm", "pm", "pm"}));
    EXPECT_EQ(r.out,
              "effort record 3 at 10:04:00: sea-state code \"mm\" stored (edit 1)\n"
              "effort record 4 at 10:05:00: sea-state code \"mm\" stored (edit 2)\n"
              "effort record 5 at 10:07:00: sea-state code \"mm\" stored (edit 3)\n"
              "effort record 7 at 10:09:00: sea-state code \"pm\" stored (edit 4)\n"
              "05/06/2005, computer C: 4 sea-state codes stored (edits 1 to 4)\n");
    // A second run finds no NULL code and stores nothing.
    const auto again = review({QStringLiteral("--store-codes"), QStringLiteral("05/06/2005")});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "05/06/2005, computer C: no sea-state code missing, nothing stored\n");
    // After storing, the export notes no missing code.
    const auto e = review({QStringLiteral("--export"), QStringLiteral("05/06/2005"), QStringLiteral("--geojson"),
                           folder_ + QStringLiteral("/d.geojson")});
    // With every code stored, the export writes nothing to standard error.
    EXPECT_EQ(e.err, "");
    // A day written with dots is refused with the --store-codes usage.
    lumbrith::testing::expect_refusal(review({QStringLiteral("--store-codes"), QStringLiteral("5.6.2005")}),
                                      "review: --store-codes: \"5.6.2005\" is not a day (DD/MM/YYYY)\n"
                                      "usage: review --store-codes DD/MM/YYYY [--computer NAME]\n",
                                      "--store-codes 5.6.2005");
}

TEST_F(SmallDay, ASummaryOfADayWithoutFixesIsAnError) {
    // 06/06/2005 has no fixes of C, so the summary fails with status 1 and prints nothing on
    // standard output.
    const auto r = review({QStringLiteral("--summary"), QStringLiteral("06/06/2005")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "review: no GPS fixes of C on 06/06/2005\n");
    EXPECT_EQ(r.out, "");
}

// ---------------------------------------------------------------------------
// The example survey: the summary's kilometres against a computation made
// here from the stored rows, and an export over both of its days.

class ExampleDays : public ::testing::Test {
protected:
    // The example survey is written once into one temporary folder that both tests share, so
    // neither test may change its database.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        QString error;
        // Any error text from writing the example survey is shown with the failure.
        ASSERT_TRUE(lumbrith::review::write_review_example(dir_->path(), 7, &error)) << s(error);
    }
    // Deleting the QTemporaryDir removes the folder and everything written into it.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QTemporaryDir* dir_;
};
QTemporaryDir* ExampleDays::dir_ = nullptr;

// Holds the totals this file works out on its own for one day, to compare with the summary's JSON.
struct Independent {
    // Effort kilometres keyed by condition code, where a code is the last non-null code in force.
    std::map<std::string, double> km_by_code;
    double effort_km = 0, effort_hours = 0, circle_km = 0;
    // Sighting counts keyed by the stored species code, as by_code reports them.
    std::map<std::string, int> species;
    int sightings = 0;
};

// The day's figures from the rows of PC1 alone. The plot's window runs from
// the first B record to the last effort record. Each pair of consecutive
// fixes is flown under the effort record last before the later fix: on
// effort under B, A and R (with the condition code carried over Null ones),
// on a circle-back under C, off effort under E; the pair that reaches a B
// record from before it starts a new leg and is not flown on effort.
Independent independent_day(const QString& database, const QDate& day) {
    // The three effort queries share their filter and their ORDER BY tm, id, so the same index in
    // the time, status and code lists refers to the same record. Null codes become "-null-", so
    // the lists stay aligned.
    RawDb raw(database);
    const QString d = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList cols[] = {
        raw.column(QStringLiteral("SELECT tm FROM effort WHERE trim(computer) = 'PC1' AND tm >= ? AND tm <= ? "
                                  "AND status IN ('B','E','C','R','A') ORDER BY tm, id"),
                   {d + "T05:00:00", d + "T22:00:00"}),
        raw.column(QStringLiteral("SELECT status FROM effort WHERE trim(computer) = 'PC1' AND tm >= ? AND tm <= ? "
                                  "AND status IN ('B','E','C','R','A') ORDER BY tm, id"),
                   {d + "T05:00:00", d + "T22:00:00"}),
        raw.column(QStringLiteral("SELECT coalesce(subjective, '-null-') FROM effort WHERE trim(computer) = 'PC1' "
                                  "AND tm >= ? AND tm <= ? AND status IN ('B','E','C','R','A') ORDER BY tm, id"),
                   {d + "T05:00:00", d + "T22:00:00"}),
    };
    // The window starts at the first B record, and effort records before it are skipped.
    const int first_b = int(cols[1].indexOf(QStringLiteral("B")));
    EXPECT_GE(first_b, 0);
    // Times are ISO text, so comparing them as strings orders them in time, both here and in the
    // GPS queries.
    const QString from = cols[0][first_b], to = cols[0].back();
    // The three GPS columns use the same filter and order, so tm[i], lat[i] and lon[i] belong to
    // the same fix.
    const QStringList tm = raw.column(QStringLiteral("SELECT tm FROM GPS WHERE trim(computer) = 'PC1' AND tm >= ? AND "
                                                     "tm <= ? ORDER BY tm, id"),
                                      {from, to});
    const QStringList lat = raw.column(QStringLiteral("SELECT lat FROM GPS WHERE trim(computer) = 'PC1' AND tm >= ? "
                                                      "AND tm <= ? ORDER BY tm, id"),
                                       {from, to});
    const QStringList lon = raw.column(QStringLiteral("SELECT lon FROM GPS WHERE trim(computer) = 'PC1' AND tm >= ? "
                                                      "AND tm <= ? ORDER BY tm, id"),
                                       {from, to});
    Independent out;
    // e indexes the effort record in force, and code is the last non-null code seen from the first
    // B onward.
    int e = first_b;
    std::string code = s(cols[2][first_b]);
    // Each step takes the pair of fixes i−1 and i.
    for (int i = 1; i < tm.size(); ++i) {
        // The effort record in force for the pair (i − 1, i).
        while (e + 1 < cols[0].size() && cols[0][e + 1] < tm[i]) {
            ++e;
            // A record with a null code leaves the carried code unchanged.
            if (cols[2][e] != QLatin1String("-null-")) code = s(cols[2][e]);
        }
        const QString status = cols[1][e];
        const double km =
            haversine_km(lat[i - 1].toDouble(), lon[i - 1].toDouble(), lat[i].toDouble(), lon[i].toDouble());
        // Hours come from the whole seconds between the two fix times, divided by 3600.
        const double hours =
            QDateTime::fromString(tm[i - 1], Qt::ISODate).secsTo(QDateTime::fromString(tm[i], Qt::ISODate)) / 3600.0;
        // Pairs under C count only as circle-back kilometres, and pairs under E count for nothing.
        if (status == QLatin1String("C")) {
            out.circle_km += km;
        } else if (status != QLatin1String("E") && !(status == QLatin1String("B") && tm[i - 1] < cols[0][e])) {
            out.km_by_code[code] += km;
            out.effort_km += km;
            out.effort_hours += hours;
        }
    }
    // Sightings of PC1 between the window's bounds are counted by their stored species code.
    for (const QString& sp : raw.column(QStringLiteral("SELECT species FROM sighting WHERE trim(computer) = 'PC1' "
                                                       "AND tm >= ? AND tm <= ?"),
                                        {from, to})) {
        ++out.species[s(sp)];
        ++out.sightings;
    }
    return out;
}

TEST_F(ExampleDays, TheSummarysKilometresEqualAHaversineOverTheStoredFixes) {
    // Both days of the example survey are checked in turn.
    for (const QDate& day : {QDate(2005, 6, 5), QDate(2005, 6, 12)}) {
        SCOPED_TRACE(s(day.toString()));
        const auto r = run_process(
            program(),
            {QStringLiteral("--summary"), day.toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("--json")},
            s(dir_->path()));
        ASSERT_EQ(r.status, 0) << r.err;
        // The run stores no code; the computation carries them itself.
        const Independent want = independent_day(dir_->filePath(QStringLiteral("survey.sqlite")), day);
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        // The lower bounds ensure that each day really has effort and circle-back distance, so the
        // comparisons are not between two zeros.
        ASSERT_GT(want.effort_km, 10.0);
        EXPECT_NEAR(o[QStringLiteral("effort_total")].toObject()[QStringLiteral("km")].toDouble(), want.effort_km,
                    1e-6);
        // Hours are compared to 1e-9.
        EXPECT_NEAR(o[QStringLiteral("effort_total")].toObject()[QStringLiteral("hours")].toDouble(), want.effort_hours,
                    1e-9);
        ASSERT_GT(want.circle_km, 1.0);
        EXPECT_NEAR(o[QStringLiteral("circle_backs")].toObject()[QStringLiteral("km")].toDouble(), want.circle_km,
                    1e-6);
        // The summary's per-code kilometres are keyed by code. Equal sizes mean the summary has no
        // code beyond the computed ones and none is missing.
        std::map<std::string, double> by_code;
        for (const QJsonValue& v : o[QStringLiteral("effort")].toArray())
            by_code[s(v.toObject()[QStringLiteral("code")].toString())] = v.toObject()[QStringLiteral("km")].toDouble();
        ASSERT_EQ(by_code.size(), want.km_by_code.size());
        for (const auto& [code, km] : want.km_by_code) EXPECT_NEAR(by_code[code], km, 1e-6) << code;
        const QJsonObject seen = o[QStringLiteral("sightings")].toObject();
        EXPECT_EQ(seen[QStringLiteral("count")].toInt(), want.sightings);
        // Counts are compared with the summary's by_code, since the computation counts raw codes
        // rather than animal names.
        for (const auto& [species, n] : want.species)
            EXPECT_EQ(seen[QStringLiteral("by_code")].toObject()[QString::fromStdString(species)].toInt(), n)
                << species;
    }
}

// Both example days into one GeoPackage; the track's lengths add up to the
// two summaries' effort and circle-back kilometres.
TEST_F(ExampleDays, ARangeOfDaysExportsEveryDayWithFixes) {
    ASSERT_FALSE(ogrinfo().isEmpty()) << "ogrinfo (gdal-bin) is needed";
    const QString out = dir_->filePath(QStringLiteral("june.gpkg"));
    // The range 05/06/2005 to 12/06/2005 is exported into one file.
    const auto r = run_process(program(),
                               {QStringLiteral("--export"), QStringLiteral("05/06/2005"), QStringLiteral("--to"),
                                QStringLiteral("12/06/2005"), QStringLiteral("--gpkg"), out},
                               s(dir_->path()));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string summary;
    const auto all = ogr_features(out, &summary);
    std::map<std::string, double> km_by_day;
    // Track kilometres are summed per date attribute, converted from ogrinfo's printed text.
    for (const OgrFeature& f : of_layer(all, "track")) km_by_day[f.values.at("date")] += std::stod(f.values.at("km"));
    // Exactly two dates must appear, the two example days that have fixes.
    ASSERT_EQ(km_by_day.size(), 2u) << summary;
    for (const auto& [date, km] : km_by_day) {
        // The date attribute, yyyy/MM/dd, is turned back into the DD/MM/YYYY form that --summary
        // takes.
        const QString day = QDate::fromString(QString::fromStdString(date), QStringLiteral("yyyy/MM/dd"))
                                .toString(QStringLiteral("dd/MM/yyyy"));
        const auto sum =
            run_process(program(), {QStringLiteral("--summary"), day, QStringLiteral("--json")}, s(dir_->path()));
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(sum.out)).object();
        // A day's track length must equal its effort kilometres plus its circle-back kilometres,
        // to within 1e-3 km.
        EXPECT_NEAR(km,
                    o[QStringLiteral("effort_total")].toObject()[QStringLiteral("km")].toDouble() +
                        o[QStringLiteral("circle_backs")].toObject()[QStringLiteral("km")].toDouble(),
                    1e-3)
            << date;
    }
    int circle_backs = 0;
    // Adding the comparison's result counts the circle-back features of PC1, at least one of which
    // must exist.
    for (const OgrFeature& f : of_layer(all, "circle_backs")) circle_backs += f.values.at("computer") == "PC1";
    EXPECT_GT(circle_backs, 0);
}

}  // namespace
