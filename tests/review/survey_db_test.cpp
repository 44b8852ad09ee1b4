// Tests of the survey database layer on real SQLite files in a temporary folder.
#include "survey_db.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using lumbrith::review::EffortEvent;
using lumbrith::review::Fix;
using lumbrith::review::Sighting;
using lumbrith::review::SurveyDb;

std::string s(const QString& q) { return q.toStdString(); }

// A UTC time on a day of the 2005 season.
QDateTime at(int day, int month, int h, int m, int sec, int year = 2005)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, sec), Qt::UTC);
}

// The test's own connection to a survey database file: seeds rows with bound
// values and reads stored values back independently of SurveyDb.
class RawDb {
public:
    explicit RawDb(const QString& path)
        : name_(QStringLiteral("survey-db-test-%1").arg(++counter_))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << s(db.lastError().text());
    }
    ~RawDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs a statement with bound values; returns the new row's id.
    qint64 exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        EXPECT_TRUE(q.prepare(sql)) << s(q.lastError().text()) << " in " << s(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << s(q.lastError().text()) << " in " << s(sql);
        return q.lastInsertId().toLongLong();
    }

    // Like exec(), but reports whether the statement succeeded.
    bool try_exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.prepare(sql))
            return false;
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec();
    }

    QVariant value(const QString& sql, const QVariantList& values)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        EXPECT_TRUE(q.prepare(sql)) << s(q.lastError().text());
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << s(q.lastError().text());
        EXPECT_TRUE(q.next()) << "no row for " << s(sql);
        return q.value(0);
    }

    qint64 fix(const QDateTime& tm, double lat, double lon, const QString& computer)
    {
        return exec(QStringLiteral("INSERT INTO GPS (tm, lat, lon, computer) VALUES (?, ?, ?, ?)"),
                    {SurveyDb::time_text(tm), lat, lon, computer});
    }
    qint64 effort(const QDateTime& tm, const QString& status,
                  const std::optional<QString>& subjective, const QString& computer)
    {
        return exec(QStringLiteral("INSERT INTO effort (tm, status, subjective, computer)"
                                   " VALUES (?, ?, ?, ?)"),
                    {SurveyDb::time_text(tm), status,
                     subjective ? QVariant(*subjective) : QVariant(QMetaType(QMetaType::QString)),
                     computer});
    }
    qint64 sighting(const QDateTime& tm, const QString& species, const QString& computer,
                    const QVariant& dec_angle = 12.5, const QVariant& transect_no = 7,
                    const QString& lt = QStringLiteral("L"), const QString& side = QStringLiteral("R"),
                    double lat = 54.5, double lon = 10.25)
    {
        return exec(QStringLiteral("INSERT INTO sighting (tm, lat, lon, LT, dec_angle, side,"
                                   " species, transect_no, computer)"
                                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {SurveyDb::time_text(tm), lat, lon, lt, dec_angle, side, species, transect_no,
                     computer});
    }
    // The detail column of every row of a query plan.
    QString plan(const QString& sql, const QVariantList& values)
    {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        EXPECT_TRUE(q.prepare(sql)) << s(q.lastError().text());
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << s(q.lastError().text());
        QString out;
        while (q.next())
            out += q.value(3).toString() + QLatin1Char(';');
        return out;
    }

    std::optional<QString> subjective(qint64 id)
    {
        const QVariant v =
            value(QStringLiteral("SELECT subjective FROM effort WHERE id = ?"), {id});
        if (v.isNull())
            return std::nullopt;
        return v.toString();
    }

private:
    static inline std::atomic<int> counter_{0};
    QString name_;
};

const QVariant kNull = QVariant(QMetaType(QMetaType::Double));

class SurveyDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("survey.sqlite"));
        QString error;
        ASSERT_TRUE(SurveyDb::create_schema(path_, &error)) << s(error);
    }

    // Opens the seeded file for review.
    void open(SurveyDb& db)
    {
        QString error;
        ASSERT_TRUE(db.open(path_, &error)) << s(error);
    }

    QTemporaryDir dir_;
    QString path_;
};

std::vector<QDateTime> times_of(const std::vector<Fix>& v)
{
    std::vector<QDateTime> out;
    for (const auto& x : v)
        out.push_back(x.tm);
    return out;
}
std::vector<QDateTime> times_of(const std::vector<EffortEvent>& v)
{
    std::vector<QDateTime> out;
    for (const auto& x : v)
        out.push_back(x.tm);
    return out;
}
std::vector<QDateTime> times_of(const std::vector<Sighting>& v)
{
    std::vector<QDateTime> out;
    for (const auto& x : v)
        out.push_back(x.tm);
    return out;
}

// ---------------------------------------------------------------------------
// Stored time format
// ---------------------------------------------------------------------------

TEST(SurveyDbTimes, WritesAndReadsTheStoredForm)
{
    const QDateTime tm = at(5, 6, 7, 8, 9);
    EXPECT_EQ(SurveyDb::time_text(tm), QStringLiteral("2005-06-05T07:08:09"));
    const QDateTime back = SurveyDb::time_from_text(QStringLiteral("2005-06-05T07:08:09"));
    EXPECT_EQ(back, tm);
    EXPECT_EQ(back.timeSpec(), Qt::UTC);
    // Milliseconds are dropped: the logging computers record to the second.
    EXPECT_EQ(SurveyDb::time_text(tm.addMSecs(600)), QStringLiteral("2005-06-05T07:08:09"));
    EXPECT_TRUE(SurveyDb::time_text(QDateTime()).isEmpty());
}

TEST(SurveyDbTimes, RefusesTextOfAnyOtherForm)
{
    const char* bad[] = {
        "",
        "2005-06-05 07:08:09",  // blank instead of T
        "2005-6-5T07:08:09",    // no leading zeros
        "05/06/2005 07:08:09",  // day text of the date list
        "2005-02-30T07:08:09",  // no such day
        "2005-06-05T24:00:00",  // no such time
        "2005-06-05T07:08:09Z", // zone suffix
    };
    for (const char* text : bad)
        EXPECT_FALSE(SurveyDb::time_from_text(QString::fromLatin1(text)).isValid()) << text;
}

// ---------------------------------------------------------------------------
// Schema
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, SchemaRefusesTimesNotInTheStoredForm)
{
    RawDb raw(path_);
    struct Case {
        const char* tm;
        bool accepted;
    } cases[] = {
        {"2005-06-05T10:00:00", true},
        {"2005-06-05 10:00:00", false},
        {"5/6/2005 10:00:00", false},
        {"2005-06-05T10:00", false},
    };
    for (const auto& c : cases) {
        for (const char* sql :
             {"INSERT INTO GPS (tm, lat, lon, computer) VALUES (?, 1, 2, 'A')",
              "INSERT INTO effort (tm, status, computer) VALUES (?, 'B', 'A')",
              "INSERT INTO sighting (tm, species, computer) VALUES (?, 'P', 'A')"}) {
            EXPECT_EQ(raw.try_exec(QString::fromLatin1(sql), {QString::fromLatin1(c.tm)}),
                      c.accepted)
                << c.tm << " / " << sql;
        }
    }
}

TEST_F(SurveyDbTest, CreateSchemaLeavesAnExistingFileAlone)
{
    {
        RawDb raw(path_);
        raw.fix(at(5, 6, 10, 0, 0), 54.0, 10.0, QStringLiteral("A"));
    }
    QString error;
    EXPECT_FALSE(SurveyDb::create_schema(path_, &error));
    EXPECT_TRUE(error.contains(path_)) << s(error);
    SurveyDb db;
    open(db);
    EXPECT_EQ(db.gps(at(5, 6, 0, 0, 0), at(5, 6, 23, 59, 59), QStringLiteral("A")).size(), 1u);
}

TEST_F(SurveyDbTest, IndexesServeTheComputerAndTimeSelection)
{
    RawDb raw(path_);
    for (const char* table : {"GPS", "effort", "sighting"}) {
        const QString sql =
            raw.value(QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master"
                                     " WHERE type = 'index' AND tbl_name = ?"),
                      {QString::fromLatin1(table)})
                .toString();
        EXPECT_TRUE(sql.contains(QStringLiteral("(trim(computer), tm)"))) << table << ": " << s(sql);
    }
    // The planner serves each window selection of a computer from the index.
    for (const char* select :
         {"SELECT tm, lat, lon FROM GPS WHERE tm >= ? AND tm <= ? AND trim(computer) = ? ORDER BY tm",
          "SELECT id, tm FROM effort WHERE status IN ('B','E','C','R','A') AND tm >= ? AND tm <= ?"
          " AND trim(computer) = ? ORDER BY tm, id",
          "SELECT id, tm FROM sighting WHERE tm >= ? AND tm <= ? AND trim(computer) = ?"
          " ORDER BY tm, id"}) {
        const QString plan = raw.plan(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(select),
                                      {QStringLiteral("2005-06-05T05:00:00"),
                                       QStringLiteral("2005-06-05T22:00:00"), QStringLiteral("A")});
        EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX")) &&
                    plan.contains(QStringLiteral("_computer_tm")))
            << select << ": " << s(plan);
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << select << ": " << s(plan);
    }
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, OpenFailuresNameTheCauseAndLeaveTheObjectUsable)
{
    {
        RawDb raw(path_);
        raw.effort(at(5, 6, 10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("A"));
    }
    struct Case {
        const char* name;
        const char* file;                 // in the temporary folder
        std::vector<const char*> tables;  // SQL creating the file's tables; empty: see text
        const char* text;                 // plain text content, or nullptr
        std::vector<const char*> error_parts;
    };
    const char* gps = "CREATE TABLE GPS (id INTEGER PRIMARY KEY, tm TEXT, lat REAL, lon REAL,"
                      " computer TEXT)";
    const char* effort = "CREATE TABLE effort (id INTEGER PRIMARY KEY, tm TEXT, status TEXT,"
                         " subjective TEXT, computer TEXT)";
    const std::vector<Case> cases{
        {"missing file", "absent.sqlite", {}, nullptr, {"not found", "absent.sqlite"}},
        {"text file", "notes.sqlite", {}, "this is a flight log, not a database\n", {"notes.sqlite", "not an SQLite"}},
        {"no sighting table", "nosight.sqlite", {gps, effort}, nullptr, {"table 'sighting'"}},
        {"sighting without tm", "notm.sqlite",
         {gps, effort,
          "CREATE TABLE sighting (id INTEGER PRIMARY KEY, lat REAL, lon REAL, LT TEXT,"
          " dec_angle REAL, side TEXT, species TEXT, transect_no TEXT, computer TEXT)"},
         nullptr, {"table 'sighting'", "field 'tm'"}},
        {"effort without subjective", "nosubj.sqlite",
         {gps, "CREATE TABLE effort (id INTEGER PRIMARY KEY, tm TEXT, status TEXT, computer TEXT)"},
         nullptr, {"table 'effort'", "field 'subjective'"}},
        {"GPS without computer", "nocomp.sqlite",
         {"CREATE TABLE GPS (id INTEGER PRIMARY KEY, tm TEXT, lat REAL, lon REAL)"},
         nullptr, {"table 'GPS'", "field 'computer'"}},
    };

    SurveyDb db;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir_.filePath(QString::fromLatin1(c.file));
        if (c.text) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 20; ++i)
                f.write(c.text);
        } else if (!c.tables.empty()) {
            RawDb raw(file);
            for (const char* sql : c.tables)
                raw.exec(QString::fromLatin1(sql));
        }
        const QByteArray before = QFileInfo::exists(file) ? [&] {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();

        QString error;
        EXPECT_FALSE(db.open(file, &error));
        EXPECT_FALSE(db.is_open());
        for (const char* part : c.error_parts)
            EXPECT_TRUE(error.contains(QString::fromLatin1(part))) << s(error);

        // Nothing was created or changed by the failed open.
        EXPECT_EQ(QFileInfo::exists(file), !c.tables.empty() || c.text != nullptr);
        if (c.text) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
        }

        // A closed object reports its queries as failures.
        QString query_error;
        EXPECT_TRUE(db.dates(QStringLiteral("A"), &query_error).isEmpty());
        EXPECT_FALSE(query_error.isEmpty());

        // The same object opens a good file afterwards.
        error.clear();
        ASSERT_TRUE(db.open(path_, &error)) << s(error);
        EXPECT_EQ(db.dates(QStringLiteral("A")), QStringList{QStringLiteral("5/6/2005")});
    }
}

TEST_F(SurveyDbTest, TwoObjectsOpenTheSameFileSideBySide)
{
    {
        RawDb raw(path_);
        raw.effort(at(5, 6, 10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("A"));
    }
    SurveyDb a;
    SurveyDb b;
    open(a);
    open(b);
    a.close();
    EXPECT_FALSE(a.is_open());
    EXPECT_EQ(b.dates(QStringLiteral("A")), QStringList{QStringLiteral("5/6/2005")});
}

// ---------------------------------------------------------------------------
// Selection by logging computer and time window
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, StoredComputerIsTrimmedTypedComputerIsNot)
{
    const QDateTime tm = at(5, 6, 10, 0, 0);
    {
        RawDb raw(path_);
        for (const QString& stored : {QStringLiteral("  AC1  "), QStringLiteral("BC2")}) {
            raw.fix(tm, 54.0, 10.0, stored);
            raw.effort(tm, QStringLiteral("C"), QStringLiteral("gg"), stored);
            raw.sighting(tm, QStringLiteral("P"), stored);
        }
    }
    SurveyDb db;
    open(db);
    struct Case {
        const char* typed;
        bool matches;
    } cases[] = {
        {"AC1", true},   {" AC1", false}, {"AC1 ", false}, {"  AC1  ", false},
        {"AC", false},   {"", false},     {"BC2", true},   {" BC2", false},
    };
    const QDateTime from = at(5, 6, 5, 0, 0);
    const QDateTime to = at(5, 6, 22, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromLatin1(c.typed);
        const size_t n = c.matches ? 1 : 0;
        QString error;
        EXPECT_EQ(static_cast<size_t>(db.dates(typed, &error).size()), n);
        EXPECT_EQ(db.gps(from, to, typed, &error).size(), n);
        EXPECT_EQ(db.gps_at(tm, typed, &error).has_value(), c.matches);
        EXPECT_EQ(db.effort(from, to, typed, &error).size(), n);
        EXPECT_EQ(db.quorvels(from, to, typed, &error).size(), n);
        EXPECT_EQ(db.sightings(from, to, typed, true, &error).size(), n);
        EXPECT_EQ(db.sightings(from, to, typed, false, &error).size(), n);
        EXPECT_TRUE(error.isEmpty()) << s(error);
    }
}

TEST_F(SurveyDbTest, BothWindowBoundsAreInside)
{
    const QDateTime from = at(5, 6, 10, 0, 0);
    const QDateTime to = at(5, 6, 10, 30, 0);
    const std::vector<QDateTime> stored{from.addSecs(-1), from, from.addSecs(600), to,
                                        to.addSecs(1), at(6, 6, 10, 10, 0)};
    const std::vector<QDateTime> inside{from, from.addSecs(600), to};
    {
        RawDb raw(path_);
        for (const QDateTime& tm : stored) {
            raw.fix(tm, 54.0, 10.0, QStringLiteral("A"));
            raw.effort(tm, QStringLiteral("C"), QStringLiteral("gm"), QStringLiteral("A"));
            raw.sighting(tm, QStringLiteral("hp"), QStringLiteral("A"));
        }
    }
    SurveyDb db;
    open(db);
    const QString a = QStringLiteral("A");
    EXPECT_EQ(times_of(db.gps(from, to, a)), inside);
    EXPECT_EQ(times_of(db.effort(from, to, a)), inside);
    EXPECT_EQ(db.quorvels(from, to, a), inside);
    EXPECT_EQ(times_of(db.sightings(from, to, a, true)), inside);
    EXPECT_EQ(times_of(db.sightings(from, to, a, false)), inside);
    // A window of one second holds exactly the record of that second.
    EXPECT_EQ(times_of(db.gps(to, to, a)), std::vector<QDateTime>{to});
}

// ---------------------------------------------------------------------------
// Date listing
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, DatesListEachEffortDayOnceInDateOrder)
{
    {
        RawDb raw(path_);
        const QString a = QStringLiteral("A");
        // Inserted out of date order.
        raw.effort(at(12, 6, 9, 0, 0), QStringLiteral("E"), std::nullopt, a); // only an E record
        raw.effort(at(5, 6, 6, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), a);
        raw.effort(at(5, 6, 7, 0, 0), QStringLiteral("C"), std::nullopt, a);
        raw.effort(at(5, 6, 23, 59, 59), QStringLiteral("E"), std::nullopt, a);
        raw.effort(at(1, 11, 0, 0, 0), QStringLiteral("X"), std::nullopt, a); // any other status
        raw.effort(at(31, 12, 12, 0, 0, 2004), QStringLiteral("B"), QStringLiteral("g"), a);
        raw.effort(at(10, 10, 8, 0, 0), QStringLiteral("B"), QStringLiteral("g"), a);
        // Other computers and other tables do not make a day.
        raw.effort(at(7, 6, 9, 0, 0), QStringLiteral("B"), QStringLiteral("g"), QStringLiteral("B"));
        raw.fix(at(8, 6, 9, 0, 0), 54.0, 10.0, a);
        raw.sighting(at(9, 6, 9, 0, 0), QStringLiteral("P"), a);
    }
    SurveyDb db;
    open(db);
    QString error;
    const QStringList expected{QStringLiteral("31/12/2004"), QStringLiteral("5/6/2005"),
                               QStringLiteral("12/6/2005"), QStringLiteral("10/10/2005"),
                               QStringLiteral("1/11/2005")};
    EXPECT_EQ(db.dates(QStringLiteral("A"), &error), expected);
    EXPECT_TRUE(error.isEmpty()) << s(error);
    EXPECT_TRUE(db.dates(QStringLiteral("nobody"), &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << s(error);
}

// ---------------------------------------------------------------------------
// GPS fixes
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, GpsFixesComeOldestFirstWithTheirPositions)
{
    {
        RawDb raw(path_);
        raw.fix(at(5, 6, 10, 0, 2), 54.2, 10.2, QStringLiteral("A"));
        raw.fix(at(5, 6, 10, 0, 0), 54.0, -10.0, QStringLiteral("A"));
        raw.fix(at(5, 6, 10, 0, 1), -54.1, 10.1, QStringLiteral("A"));
    }
    SurveyDb db;
    open(db);
    const auto fixes = db.gps(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"));
    ASSERT_EQ(fixes.size(), 3u);
    const double lats[] = {54.0, -54.1, 54.2};
    const double lons[] = {-10.0, 10.1, 10.2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fixes[i].tm, at(5, 6, 10, 0, static_cast<int>(i)));
        EXPECT_EQ(fixes[i].tm.timeSpec(), Qt::UTC);
        EXPECT_DOUBLE_EQ(fixes[i].lat, lats[i]);
        EXPECT_DOUBLE_EQ(fixes[i].lon, lons[i]);
    }
}

TEST_F(SurveyDbTest, GpsAtMatchesTheExactSecondOnly)
{
    {
        RawDb raw(path_);
        raw.fix(at(5, 6, 10, 0, 0), 54.5, 10.5, QStringLiteral("A"));
        raw.fix(at(5, 6, 10, 0, 5), 54.6, 10.6, QStringLiteral("A"));
        raw.fix(at(5, 6, 10, 0, 1), 1.0, 1.0, QStringLiteral("other"));
    }
    SurveyDb db;
    open(db);
    struct Case {
        QDateTime tm;
        std::optional<double> lat;
    } cases[] = {
        {at(5, 6, 10, 0, 0), 54.5},       {at(5, 6, 10, 0, 5), 54.6},
        {at(5, 6, 9, 59, 59), std::nullopt}, {at(5, 6, 10, 0, 1), std::nullopt},
        {at(5, 6, 10, 0, 4), std::nullopt},  {at(6, 6, 10, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(s(SurveyDb::time_text(c.tm)));
        QString error;
        const auto fix = db.gps_at(c.tm, QStringLiteral("A"), &error);
        EXPECT_TRUE(error.isEmpty()) << s(error);
        ASSERT_EQ(fix.has_value(), c.lat.has_value());
        if (fix) {
            EXPECT_EQ(fix->tm, c.tm);
            EXPECT_DOUBLE_EQ(fix->lat, *c.lat);
            EXPECT_DOUBLE_EQ(fix->lon, *c.lat - 44.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Effort events and circle-backs
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, EffortKeepsTheFiveStatusesInTimeOrder)
{
    struct Row {
        QDateTime tm;
        const char* status;
        const char* subjective; // nullptr = Null
        bool listed;
    };
    const std::vector<Row> rows{
        {at(5, 6, 10, 5, 0), "E", nullptr, true},  {at(5, 6, 10, 0, 0), "B", "gg", true},
        {at(5, 6, 10, 3, 0), "R", "gm", true},     {at(5, 6, 10, 1, 0), "C", nullptr, true},
        {at(5, 6, 10, 2, 0), "A", "", true},       {at(5, 6, 10, 4, 0), "X", "pp", false},
        {at(5, 6, 10, 4, 30), "b", "gg", false},   {at(5, 6, 10, 4, 40), "", "gg", false},
        {at(5, 6, 10, 4, 50), "BE", "gg", false},
    };
    std::vector<qint64> ids;
    {
        RawDb raw(path_);
        for (const Row& r : rows)
            ids.push_back(raw.effort(r.tm, QString::fromLatin1(r.status),
                                     r.subjective ? std::optional<QString>(QString::fromLatin1(r.subjective))
                                                  : std::nullopt,
                                     QStringLiteral("A")));
    }
    SurveyDb db;
    open(db);
    QString error;
    const auto events = db.effort(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"), &error);
    EXPECT_TRUE(error.isEmpty()) << s(error);

    // Expected: the listed rows sorted by time.
    std::vector<size_t> order;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].listed)
            order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return rows[x].tm < rows[y].tm; });
    ASSERT_EQ(events.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const Row& r = rows[order[k]];
        SCOPED_TRACE(r.status);
        EXPECT_EQ(events[k].id, ids[order[k]]);
        EXPECT_EQ(events[k].tm, r.tm);
        EXPECT_EQ(events[k].status, QString::fromLatin1(r.status));
        ASSERT_EQ(events[k].subjective.has_value(), r.subjective != nullptr);
        if (r.subjective) {
            EXPECT_EQ(*events[k].subjective, QString::fromLatin1(r.subjective)); // "" is a code, not Null
        }
    }
}

TEST_F(SurveyDbTest, EffortRecordsOfTheSameSecondKeepTheirInsertionOrder)
{
    std::vector<qint64> ids;
    {
        RawDb raw(path_);
        for (const char* status : {"E", "B", "C"})
            ids.push_back(raw.effort(at(5, 6, 10, 0, 0), QString::fromLatin1(status), QStringLiteral("g"),
                                     QStringLiteral("A")));
    }
    SurveyDb db;
    open(db);
    const auto events = db.effort(at(5, 6, 10, 0, 0), at(5, 6, 10, 0, 0), QStringLiteral("A"));
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(events[i].id, ids[i]);
}

TEST_F(SurveyDbTest, QuorvelsAreTheCircleBackStartsInTimeOrder)
{
    {
        RawDb raw(path_);
        const QString a = QStringLiteral("A");
        raw.effort(at(5, 6, 11, 0, 0), QStringLiteral("C"), std::nullopt, a);
        raw.effort(at(5, 6, 9, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), a);
        raw.effort(at(5, 6, 10, 21, 30), QStringLiteral("C"), QStringLiteral("gg"), a);
        raw.effort(at(5, 6, 10, 30, 0), QStringLiteral("R"), std::nullopt, a);
        raw.effort(at(5, 6, 12, 0, 0), QStringLiteral("c"), std::nullopt, a);
        raw.effort(at(5, 6, 4, 0, 0), QStringLiteral("C"), std::nullopt, a); // before 05:00:00
        raw.effort(at(5, 6, 13, 0, 0), QStringLiteral("C"), std::nullopt, QStringLiteral("B"));
    }
    SurveyDb db;
    open(db);
    const std::vector<QDateTime> expected{at(5, 6, 10, 21, 30), at(5, 6, 11, 0, 0)};
    EXPECT_EQ(db.quorvels(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A")), expected);
    EXPECT_TRUE(db.quorvels(at(6, 6, 5, 0, 0), at(6, 6, 22, 0, 0), QStringLiteral("A")).empty());
}

// ---------------------------------------------------------------------------
// Sightings
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, PorpoiseSelectionTakesExactlyTheFourCodes)
{
    struct Case {
        const char* species;
        bool porpoise;
    } cases[] = {
        {"P", true},      {"ppho", true},   {"PPHO", true},   {"hp", true},
        {"p", false},     {"Ppho", false},  {"HP", false},    {"P ", false},
        {"seal", false},  {"", false},      {"ppho2", false},
    };
    std::set<QString> porpoise;
    std::set<QString> all;
    {
        RawDb raw(path_);
        int k = 0;
        for (const auto& c : cases) {
            const QString sp = QString::fromLatin1(c.species);
            raw.sighting(at(5, 6, 10, 0, k++), sp, QStringLiteral("A"));
            all.insert(sp);
            if (c.porpoise)
                porpoise.insert(sp);
        }
    }
    SurveyDb db;
    open(db);
    auto species_of = [](const std::vector<Sighting>& v) {
        std::set<QString> out;
        for (const auto& x : v)
            out.insert(x.species);
        return out;
    };
    const QDateTime from = at(5, 6, 5, 0, 0);
    const QDateTime to = at(5, 6, 22, 0, 0);
    const auto porp = db.sightings(from, to, QStringLiteral("A"), true);
    const auto every = db.sightings(from, to, QStringLiteral("A"), false);
    EXPECT_EQ(porp.size(), porpoise.size());
    EXPECT_EQ(species_of(porp), porpoise);
    EXPECT_EQ(every.size(), std::size(cases));
    EXPECT_EQ(species_of(every), all);
}

TEST_F(SurveyDbTest, SightingFieldsAreReadBack)
{
    qint64 measured = 0;
    qint64 unmeasured = 0;
    {
        RawDb raw(path_);
        unmeasured = raw.sighting(at(5, 6, 10, 5, 0), QStringLiteral("ppho"), QStringLiteral("A"),
                                  kNull, QStringLiteral("T12b"), QStringLiteral("x"),
                                  QStringLiteral("L"), -1.5, -2.25);
        measured = raw.sighting(at(5, 6, 10, 1, 0), QStringLiteral("P"), QStringLiteral("A"),
                                37.5, 14, QStringLiteral("T"), QStringLiteral("R"), 54.75, 10.5);
    }
    SurveyDb db;
    open(db);
    const auto v = db.sightings(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"), false);
    ASSERT_EQ(v.size(), 2u);
    // Oldest first.
    EXPECT_EQ(v[0].id, measured);
    EXPECT_EQ(v[0].tm, at(5, 6, 10, 1, 0));
    EXPECT_DOUBLE_EQ(v[0].lat, 54.75);
    EXPECT_DOUBLE_EQ(v[0].lon, 10.5);
    EXPECT_EQ(v[0].LT, QStringLiteral("T"));
    ASSERT_TRUE(v[0].dec_angle.has_value());
    EXPECT_DOUBLE_EQ(*v[0].dec_angle, 37.5);
    EXPECT_EQ(v[0].side, QStringLiteral("R"));
    EXPECT_EQ(v[0].species, QStringLiteral("P"));
    EXPECT_EQ(v[0].transect_no, QStringLiteral("14"));

    EXPECT_EQ(v[1].id, unmeasured);
    EXPECT_DOUBLE_EQ(v[1].lat, -1.5);
    EXPECT_DOUBLE_EQ(v[1].lon, -2.25);
    EXPECT_EQ(v[1].LT, QStringLiteral("x"));
    EXPECT_FALSE(v[1].dec_angle.has_value());
    EXPECT_EQ(v[1].side, QStringLiteral("L"));
    EXPECT_EQ(v[1].transect_no, QStringLiteral("T12b"));
}

// ---------------------------------------------------------------------------
// Edits
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, FillMissingCodesCarriesTheCodeInForceFromTheFirstB)
{
    const QString a = QStringLiteral("A");
    struct Row {
        QDateTime tm;
        const char* status;
        const char* subjective; // nullptr = Null
        const char* after;      // expected code afterwards, nullptr = Null
        const char* computer;
    };
    const std::vector<Row> rows{
        {at(5, 6, 6, 0, 0), "E", nullptr, nullptr, "A"},   // before the first B: untouched
        {at(5, 6, 6, 30, 0), "C", nullptr, nullptr, "A"},  // before the first B: untouched
        {at(5, 6, 7, 0, 0), "B", "gg", "gg", "A"},
        {at(5, 6, 7, 10, 0), "C", nullptr, "gg", "A"},
        {at(5, 6, 7, 20, 0), "R", nullptr, "gg", "A"},
        {at(5, 6, 7, 30, 0), "A", "mp", "mp", "A"},        // a code replaces the remembered one
        {at(5, 6, 7, 40, 0), "E", nullptr, "mp", "A"},
        {at(5, 6, 7, 45, 0), "X", nullptr, nullptr, "A"},  // not an effort status the tool reads
        {at(5, 6, 7, 50, 0), "B", nullptr, "mp", "A"},     // a later B without a code is filled too
        {at(5, 6, 8, 0, 0), "C", "gp", "gp", "A"},
        {at(5, 6, 8, 10, 0), "E", nullptr, "gp", "A"},
        {at(5, 6, 22, 0, 1), "R", nullptr, nullptr, "A"},  // after the window
        {at(5, 6, 7, 15, 0), "R", nullptr, nullptr, "B"},  // another logging computer
    };
    std::vector<qint64> ids;
    {
        RawDb raw(path_);
        for (const Row& r : rows)
            ids.push_back(raw.effort(r.tm, QString::fromLatin1(r.status),
                                     r.subjective ? std::optional<QString>(QString::fromLatin1(r.subjective))
                                                  : std::nullopt,
                                     QString::fromLatin1(r.computer)));
    }
    {
        SurveyDb db;
        open(db);
        QString error;
        ASSERT_TRUE(db.fill_missing_codes(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), a, &error)) << s(error);
        // A second run finds nothing left to fill and changes nothing.
        ASSERT_TRUE(db.fill_missing_codes(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), a, &error)) << s(error);
    }
    // Read back through another connection: the codes are stored.
    RawDb raw(path_);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(s(SurveyDb::time_text(rows[i].tm)));
        const auto code = raw.subjective(ids[i]);
        ASSERT_EQ(code.has_value(), rows[i].after != nullptr);
        if (code) {
            EXPECT_EQ(*code, QString::fromLatin1(rows[i].after));
        }
    }
}

TEST_F(SurveyDbTest, FillMissingCodesStopsAtAFirstBWithoutCode)
{
    std::vector<qint64> ids;
    {
        RawDb raw(path_);
        ids.push_back(raw.effort(at(5, 6, 7, 0, 0), QStringLiteral("B"), std::nullopt, QStringLiteral("A")));
        ids.push_back(raw.effort(at(5, 6, 7, 10, 0), QStringLiteral("C"), QStringLiteral("gg"), QStringLiteral("A")));
        ids.push_back(raw.effort(at(5, 6, 7, 20, 0), QStringLiteral("E"), std::nullopt, QStringLiteral("A")));
    }
    SurveyDb db;
    open(db);
    QString error;
    EXPECT_FALSE(db.fill_missing_codes(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"), &error));
    EXPECT_EQ(error, QStringLiteral("subjective record missing at 07:00:00"));
    RawDb raw(path_);
    EXPECT_FALSE(raw.subjective(ids[0]).has_value());
    EXPECT_FALSE(raw.subjective(ids[2]).has_value());
}

TEST_F(SurveyDbTest, FillMissingCodesWithoutBChangesNothing)
{
    qint64 id = 0;
    {
        RawDb raw(path_);
        raw.effort(at(5, 6, 7, 0, 0), QStringLiteral("C"), QStringLiteral("gg"), QStringLiteral("A"));
        id = raw.effort(at(5, 6, 7, 10, 0), QStringLiteral("E"), std::nullopt, QStringLiteral("A"));
        // A B record of this computer outside the window does not count.
        raw.effort(at(5, 6, 4, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), QStringLiteral("A"));
    }
    SurveyDb db;
    open(db);
    QString error;
    EXPECT_TRUE(db.fill_missing_codes(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"), &error))
        << s(error);
    RawDb raw(path_);
    EXPECT_FALSE(raw.subjective(id).has_value());
}

TEST_F(SurveyDbTest, SetSubjectiveStoresTheCodeAtOnce)
{
    qint64 id = 0;
    qint64 other = 0;
    {
        RawDb raw(path_);
        id = raw.effort(at(5, 6, 7, 0, 0), QStringLiteral("R"), std::nullopt, QStringLiteral("A"));
        other = raw.effort(at(5, 6, 7, 1, 0), QStringLiteral("R"), QStringLiteral("pp"), QStringLiteral("A"));
    }
    SurveyDb db;
    open(db);
    QString error;
    ASSERT_TRUE(db.set_subjective(id, QStringLiteral("mg"), &error)) << s(error);
    {
        RawDb raw(path_); // while db is still open
        EXPECT_EQ(raw.subjective(id), std::optional<QString>(QStringLiteral("mg")));
        EXPECT_EQ(raw.subjective(other), std::optional<QString>(QStringLiteral("pp")));
    }
    // A code is stored as given, never interpreted as SQL.
    const QString odd = QStringLiteral("g'); DROP TABLE effort; --");
    ASSERT_TRUE(db.set_subjective(other, odd, &error)) << s(error);
    const auto events = db.effort(at(5, 6, 5, 0, 0), at(5, 6, 22, 0, 0), QStringLiteral("A"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].subjective, std::optional<QString>(odd));

    error.clear();
    EXPECT_FALSE(db.set_subjective(other + 1000, QStringLiteral("gg"), &error));
    EXPECT_TRUE(error.contains(QString::number(other + 1000))) << s(error);
    EXPECT_TRUE(db.is_open());
}

TEST_F(SurveyDbTest, SetSightingTimePersistsAcrossReopening)
{
    qint64 id = 0;
    qint64 other = 0;
    {
        RawDb raw(path_);
        id = raw.sighting(at(5, 6, 10, 21, 30), QStringLiteral("P"), QStringLiteral("A"));
        other = raw.sighting(at(5, 6, 10, 25, 0), QStringLiteral("P"), QStringLiteral("A"));
    }
    const QDateTime corrected = at(5, 6, 10, 22, 5);
    {
        SurveyDb db;
        open(db);
        QString error;
        ASSERT_TRUE(db.set_sighting_time(id, corrected, &error)) << s(error);

        error.clear();
        EXPECT_FALSE(db.set_sighting_time(other + 1000, corrected, &error));
        EXPECT_TRUE(error.contains(QString::number(other + 1000))) << s(error);
        error.clear();
        EXPECT_FALSE(db.set_sighting_time(other, QDateTime(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    SurveyDb reopened;
    open(reopened);
    const auto v = reopened.sightings(at(5, 6, 10, 22, 5), at(5, 6, 10, 22, 5), QStringLiteral("A"), true);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].id, id);
    EXPECT_EQ(v[0].tm, corrected);
    RawDb raw(path_);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT tm FROM sighting WHERE id = ?"), {id}).toString(),
              QStringLiteral("2005-06-05T10:22:05"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT tm FROM sighting WHERE id = ?"), {other}).toString(),
              QStringLiteral("2005-06-05T10:25:00"));
}

// ---------------------------------------------------------------------------
// Outside input
// ---------------------------------------------------------------------------

TEST_F(SurveyDbTest, ComputerTextNeverChangesTheSelection)
{
    {
        RawDb raw(path_);
        raw.fix(at(5, 6, 10, 0, 0), 54.0, 10.0, QStringLiteral("A"));
        raw.effort(at(5, 6, 10, 0, 0), QStringLiteral("B"), QStringLiteral("g"), QStringLiteral("A"));
        raw.sighting(at(5, 6, 10, 0, 0), QStringLiteral("P"), QStringLiteral("A"));
    }
    SurveyDb db;
    open(db);
    const QDateTime from = at(5, 6, 5, 0, 0);
    const QDateTime to = at(5, 6, 22, 0, 0);
    for (const char* typed : {"' OR '1'='1", "A' OR 1=1 --", "A'; DELETE FROM GPS; --", "%", "A\"",
                              "?"}) {
        SCOPED_TRACE(typed);
        const QString t = QString::fromLatin1(typed);
        QString error;
        EXPECT_TRUE(db.dates(t, &error).isEmpty());
        EXPECT_TRUE(db.gps(from, to, t, &error).empty());
        EXPECT_FALSE(db.gps_at(at(5, 6, 10, 0, 0), t, &error).has_value());
        EXPECT_TRUE(db.effort(from, to, t, &error).empty());
        EXPECT_TRUE(db.sightings(from, to, t, false, &error).empty());
        EXPECT_TRUE(db.fill_missing_codes(from, to, t, &error));
        EXPECT_TRUE(error.isEmpty()) << s(error);
    }
    EXPECT_EQ(db.gps(from, to, QStringLiteral("A")).size(), 1u);
}

} // namespace
