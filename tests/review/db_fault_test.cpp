// The survey database under faults: a lock held by another writer, a file that
// cannot be written, a file removed or replaced between runs, and a process
// killed in the middle of its edits. Each case checks what is stored
// afterwards, record by record.
#include "review/core/day_listing.h"
#include "review/core/plot_run.h"
#include "review/core/survey_db.h"

#include "tests/review/scratch_db.h"
#include "tests/support/child.h"
#include "tests/support/survey_day.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using lumbrith::review::Dialect;
using lumbrith::review::SurveyDb;
using lumbrith::review::testing::dialect_name;
using lumbrith::review::testing::RawDb;
using lumbrith::review::testing::s;
using lumbrith::review::testing::ScratchDb;
using lumbrith::testing::at;
using lumbrith::testing::ChildLimits;

const QString COMPUTER = QStringLiteral("C");

class DbFaultTest : public lumbrith::review::testing::SchemaTest {
protected:
    // A folder others may enter, for children run as another user.
    void open_folder_to_all() { ::chmod(QFile::encodeName(scratch_.folder()).constData(), 0777); }
};
class SqliteDbFaultTest : public DbFaultTest {};

std::string param_name(const ::testing::TestParamInfo<Dialect>& info) { return dialect_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Sqlite, DbFaultTest, ::testing::Values(Dialect::Sqlite), param_name);
INSTANTIATE_TEST_SUITE_P(Postgres, DbFaultTest, ::testing::Values(Dialect::Postgres), param_name);
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteDbFaultTest, ::testing::Values(Dialect::Sqlite), param_name);

// Another program holds the write lock: every edit waits the lock wait, then
// reports naming the database, and stores nothing; once the lock is gone the
// same connection edits again.
TEST_P(DbFaultTest, AnEditWaitsForAnotherWritersLockThenReportsAndStoresNothing) {
    RawDb raw(path_);
    raw.effort(at(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), COMPUTER);
    const qint64 open_code = raw.effort(at(10, 1, 0), QStringLiteral("C"), std::nullopt, COMPUTER);
    const qint64 seen = raw.sighting(at(10, 2, 0), QStringLiteral("P"), COMPUTER);
    SurveyDb db;
    ASSERT_NO_FATAL_FAILURE(open(db));
    db.set_lock_wait(300);

    RawDb other(path_);
    if (GetParam() == Dialect::Sqlite) {
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        other.exec(QStringLiteral("BEGIN"));
        other.exec(QStringLiteral("LOCK TABLE effort, sighting IN EXCLUSIVE MODE"));
    }
    const QString locked = QStringLiteral(
        "is locked by another program and stayed locked for 0.3 s; nothing "
        "was changed");
    const QString shown = lumbrith::review::database_display_name(path_);
    struct Edit {
        const char* name;
        std::function<bool(QString*, bool*)> run;
        QString what;
    } edits[] = {
        {"sighting time", [&](QString* e, bool*) { return db.set_sighting_time(seen, at(10, 2, 0), at(10, 2, 30), e); },
         QStringLiteral("time of sighting %1").arg(seen)},
        {"condition code",
         [&](QString* e, bool*) { return db.set_subjective(open_code, std::nullopt, QStringLiteral("mm"), e); },
         QStringLiteral("condition code of effort record %1").arg(open_code)},
        {"code fill",
         [&](QString* e, bool* w) { return db.fill_missing_codes(at(0, 0, 0), at(23, 59, 59), COMPUTER, e, w); },
         QStringLiteral("condition code of effort record %1").arg(open_code)},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        QString error;
        bool write_failed = false;
        EXPECT_FALSE(edit.run(&error, &write_failed));
        EXPECT_TRUE(
            error.startsWith(QStringLiteral("cannot store the %1 in survey database %2: ").arg(edit.what, shown)))
            << s(error);
        EXPECT_TRUE(error.contains(locked)) << s(error);
        if (QLatin1String(edit.name) == QLatin1String("code fill")) {
            EXPECT_TRUE(write_failed);
        }
    }
    other.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(raw.stored_time("sighting", seen), QStringLiteral("2005-06-05T10:02:00"));
    EXPECT_EQ(raw.subjective(open_code), std::nullopt);

    QString error;
    ASSERT_TRUE(db.set_sighting_time(seen, at(10, 2, 0), at(10, 2, 30), &error)) << s(error);
    EXPECT_EQ(raw.stored_time("sighting", seen), QStringLiteral("2005-06-05T10:02:30"));
}

// Between the plot and the edit the file was removed, or another file took its
// name: the edit is refused (it would go to the old file, and be lost), and
// neither file is changed. The next open names what it finds.
TEST_P(SqliteDbFaultTest, AFileRemovedOrReplacedAfterOpeningTakesNoEdit) {
    {
        RawDb raw(path_);
        raw.sighting(at(10, 2, 0), QStringLiteral("P"), COMPUTER);
    }
    const QString other = scratch_.folder() + QStringLiteral("/other.sqlite");
    QString error;
    ASSERT_TRUE(SurveyDb::create_schema(other, &error)) << s(error);
    {
        RawDb raw(other);
        raw.sighting(at(11, 0, 0), QStringLiteral("P"), COMPUTER);
    }
    struct Case {
        const char* name;
        std::function<void()> fault;
        QString edit_error;
        QString open_error;
    } cases[] = {
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path_)); },
         QStringLiteral("survey database file not found: %1; it was removed after it was opened, and nothing was "
                        "changed")
             .arg(path_),
         QStringLiteral("survey database file not found: %1").arg(path_)},
        {"replaced by another survey database",
         [&] {
             ASSERT_TRUE(QFile::remove(path_));
             ASSERT_TRUE(QFile::copy(other, path_));
         },
         QStringLiteral("survey database %1 was replaced by another file after it was opened; nothing was changed: "
                        "plot flights again before editing")
             .arg(path_),
         QString()},
    };
    const QByteArray original = [&] {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(path_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(original);
        }
        SurveyDb db;
        ASSERT_NO_FATAL_FAILURE(open(db));
        const std::vector<lumbrith::review::Sighting> seen =
            db.sightings(at(0, 0, 0), at(23, 59, 59), COMPUTER, false, &error);
        ASSERT_EQ(seen.size(), 1u);
        c.fault();
        const bool existed = QFileInfo::exists(path_);
        error.clear();
        EXPECT_FALSE(db.set_sighting_time(seen[0].id, seen[0].tm, at(12, 0, 0), &error));
        EXPECT_EQ(s(error), s(c.edit_error));
        EXPECT_EQ(QFileInfo::exists(path_), existed);  // nothing created in its place
        // The next run sees the file as it is now.
        SurveyDb next;
        error.clear();
        EXPECT_EQ(next.open(path_, &error), c.open_error.isEmpty());
        EXPECT_EQ(s(error), s(c.open_error));
        if (existed) {
            const auto now = next.sightings(at(0, 0, 0), at(23, 59, 59), COMPUTER, false, &error);
            ASSERT_EQ(now.size(), 1u);
            EXPECT_EQ(now[0].tm, at(11, 0, 0));  // the replacement's own sighting, unchanged
        }
        QFile::remove(path_);
    }
}

// A survey database that cannot be written: the day still plots (the plot
// only reads; the missing codes are drawn and noted), storing its codes and
// an edit report. The children run as an unprivileged user, whom file modes
// stop.
TEST_P(SqliteDbFaultTest, AReadOnlyDatabasePlotsAndItsEditsReport) {
    qint64 open_code = 0, seen = 0;
    {
        RawDb raw(path_);
        for (int k = 0; k < 120; ++k) raw.fix(at(10, 0, 0).addSecs(k), 54.0, 7.0 + 0.0005 * k, COMPUTER);
        raw.effort(at(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), COMPUTER);
        open_code = raw.effort(at(10, 1, 0), QStringLiteral("C"), std::nullopt, COMPUTER);
        raw.effort(at(10, 1, 59), QStringLiteral("E"), std::nullopt, COMPUTER);
        seen = raw.sighting(at(10, 0, 30), QStringLiteral("P"), COMPUTER, 12.5, 7, QStringLiteral("L"),
                            QStringLiteral("R"), 54.0, 7.015);
    }
    open_folder_to_all();
    ASSERT_EQ(::chmod(QFile::encodeName(path_).constData(), 0444), 0);
    const QString folder = scratch_.folder();
    {
        QFile ini(folder + QStringLiteral("/review.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write((folder + QStringLiteral("/\n") + QFileInfo(path_).fileName() + QStringLiteral("\n\nC\n")).toUtf8());
    }
    const QString out = folder + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkdir(out));
    ::chmod(QFile::encodeName(out).constData(), 0777);
    ChildLimits limits;
    limits.uid = lumbrith::testing::unprivileged_uid();
    limits.folder = s(folder);

    // The unprivileged user may not reach the build folder (a checkout in a
    // private folder): the program runs from a copy in the scratch folder.
    const QString program = folder + QStringLiteral("/review");
    ASSERT_TRUE(QFile::copy(QStringLiteral(REVIEW_PATH), program));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);

    const std::string png = s(out) + "/day.png";
    const auto plot = lumbrith::testing::run_program(s(program), {"--plot-day", "05/06/2005", "--png", png}, limits);
    ASSERT_TRUE(plot.exited) << plot.err;
    EXPECT_EQ(plot.status, 0) << plot.err;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(png)).size() > 0);
    const std::string shown = s(lumbrith::review::database_display_name(path_));
    EXPECT_EQ(plot.err.find("cannot store"), std::string::npos) << plot.err;
    EXPECT_NE(plot.err.find("2 sea-state codes missing in the database"), std::string::npos) << plot.err;

    const auto store = lumbrith::testing::run_program(s(program), {"--store-codes", "05/06/2005"}, limits);
    ASSERT_TRUE(store.exited) << store.err;
    EXPECT_EQ(store.status, 1) << store.err;
    EXPECT_NE(store.err.find("cannot store the condition code of effort record " + std::to_string(open_code) +
                             " in survey database " + shown + ": the database cannot be written (read-only)"),
              std::string::npos)
        << store.err;

    const auto edit = lumbrith::testing::run_in_child(
        [&](std::string& message) {
            SurveyDb db;
            QString error;
            if (!db.open(path_, &error)) {
                message = "open: " + s(error);
                return 2;
            }
            const bool ok = db.set_sighting_time(seen, at(10, 0, 30), at(10, 0, 45), &error);
            message = s(error);
            return ok ? 0 : 1;
        },
        limits);
    ASSERT_TRUE(edit.exited);
    EXPECT_EQ(edit.status, 1) << edit.err;
    EXPECT_EQ(edit.err.rfind("cannot store the time of sighting " + std::to_string(seen) + " in survey database " +
                                 shown + ": the database cannot be written (read-only); nothing was changed",
                             0),
              0u)
        << edit.err;
    ::chmod(QFile::encodeName(path_).constData(), 0644);
    RawDb raw(path_);
    EXPECT_EQ(raw.subjective(open_code), std::nullopt);
    EXPECT_EQ(raw.stored_time("sighting", seen), QStringLiteral("2005-06-05T10:00:30"));
}

// A count read by a connection of the test's own while another process
// writes; -1 while the writer holds the file locked (the poll tries again).
class Watch {
public:
    explicit Watch(const QString& database) : dialect_(lumbrith::review::dialect_of(database)) {
        if (dialect_ == Dialect::Sqlite) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), NAME);
            db.setDatabaseName(database);
            // A read that finds the file locked by the writer gives up at once
            // and is tried again at the next look; waiting out the lock would
            // let the writer run on, unwatched, to its end.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            db.open();
        } else {
            raw_.emplace(database);  // PostgreSQL readers never wait for writers
        }
    }
    ~Watch() {
        if (dialect_ == Dialect::Sqlite) QSqlDatabase::removeDatabase(NAME);
    }
    int count(const QString& sql) {
        if (raw_) return raw_->value(sql, {}).toInt();
        QSqlQuery q(QSqlDatabase::database(NAME, false));
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }

private:
    inline static const QString NAME = QStringLiteral("fault-watch");
    Dialect dialect_;
    std::optional<RawDb> raw_;
};

// Waits until `done()` holds, then kills the child; false when it never held or
// the child ended first.
bool kill_when(pid_t pid, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000) {
        if (done()) {
            ::kill(pid, SIGKILL);
            return true;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        QThread::msleep(1);
    }
    ::kill(pid, SIGKILL);
    return false;
}

// `review --store-codes` on a day of many effort records without codes,
// killed while it fills them in: the file passes SQLite's integrity check and every
// record holds either its Null or the filled code, the filled ones being the
// oldest (the fill goes in time order, one record per transaction).
TEST_P(SqliteDbFaultTest, AKilledCodeFillLeavesEachRecordBeforeOrAfterItsEdit) {
    constexpr int RECORDS = 30000;
    {
        RawDb raw(path_);
        raw.effort(at(9, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), COMPUTER);
        raw.exec(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                                "INSERT INTO effort (tm, status, subjective, computer) "
                                "SELECT strftime('%Y-%m-%dT%H:%M:%S', '2005-06-05 09:00:00', '+' || k || ' seconds'), "
                                "'C', NULL, 'C' FROM n")
                     .arg(RECORDS));
    }
    const QString folder = scratch_.folder();
    {
        QFile ini(folder + QStringLiteral("/review.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write((folder + QStringLiteral("/\n") + QFileInfo(path_).fileName() + QStringLiteral("\n\nC\n")).toUtf8());
    }
    ChildLimits limits;
    limits.folder = s(folder);
    const pid_t pid = lumbrith::testing::start_program(REVIEW_PATH, {"--store-codes", "05/06/2005"}, limits);
    Watch watch(path_);
    const QString filled = QStringLiteral("SELECT count(*) FROM effort WHERE subjective IS NOT NULL");
    const bool killed = kill_when(pid, [&] { return watch.count(filled) > 1; });
    const auto outcome = lumbrith::testing::wait_child(pid);
    ASSERT_TRUE(killed) << outcome.err;
    ASSERT_EQ(outcome.signal, SIGKILL) << outcome.err;

    RawDb after(path_);
    EXPECT_EQ(after.value(QStringLiteral("PRAGMA integrity_check"), {}).toString(), QStringLiteral("ok"));
    const QStringList codes =
        after.column(QStringLiteral("SELECT coalesce(subjective, '-') FROM effort ORDER BY tm, id"));
    ASSERT_EQ(codes.size(), RECORDS + 1);
    int done = 0;
    while (done < codes.size() && codes[done] == QLatin1String("gg")) ++done;
    EXPECT_GT(done, 1);             // killed after some codes were stored
    EXPECT_LT(done, codes.size());  // and before the last
    for (int k = done; k < codes.size(); ++k)
        ASSERT_EQ(codes[k], QStringLiteral("-")) << "record " << k << " after the first one left unfilled";
    SurveyDb db;
    ASSERT_NO_FATAL_FAILURE(open(db));
}

// A process editing sighting times one after another, killed part way: the
// database opens, passes the integrity check (SQLite), and every sighting
// holds either its old time or its new one.
TEST_P(DbFaultTest, AKilledSightingTimeEditLeavesEachSightingBeforeOrAfter) {
    constexpr int SIGHTINGS = 3000;
    {
        RawDb raw(path_);
        raw.exec(QStringLiteral("BEGIN"));
        for (int k = 0; k < SIGHTINGS; ++k) raw.sighting(at(9, 0, 0).addSecs(k), QStringLiteral("P"), COMPUTER);
        raw.exec(QStringLiteral("COMMIT"));
    }
    // Each edit moves a sighting by an hour.
    const pid_t pid = lumbrith::testing::start_in_child([&](std::string& message) {
        SurveyDb db;
        QString error;
        if (!db.open(path_, &error)) {
            message = s(error);
            return 2;
        }
        for (const auto& x : db.sightings(at(0, 0, 0), at(23, 59, 59), COMPUTER, false, &error))
            if (!db.set_sighting_time(x.id, x.tm, x.tm.addSecs(3600), &error)) {
                message = s(error);
                return 1;
            }
        return 0;
    });
    Watch watch(path_);
    const QString moved = QStringLiteral(
        "SELECT count(*) FROM sighting WHERE tm >= '2005-06-05T10:00:00' AND tm < '2005-06-05T11:00:00'");
    const bool killed = kill_when(pid, [&] { return watch.count(moved) > 1; });
    const auto outcome = lumbrith::testing::wait_child(pid);
    ASSERT_TRUE(killed) << outcome.err;
    ASSERT_EQ(outcome.signal, SIGKILL) << "exited " << outcome.exited << " status " << outcome.status << ": "
                                       << outcome.err;

    RawDb after(path_);
    if (GetParam() == Dialect::Sqlite) {
        EXPECT_EQ(after.value(QStringLiteral("PRAGMA integrity_check"), {}).toString(), QStringLiteral("ok"));
    }
    const QStringList ids = after.column(QStringLiteral("SELECT id FROM sighting ORDER BY id"));
    ASSERT_EQ(ids.size(), SIGHTINGS);
    int before = 0, edited = 0;
    for (int k = 0; k < SIGHTINGS; ++k) {
        const QString stored = after.stored_time("sighting", ids[k].toLongLong());
        const QString old_time = SurveyDb::time_text(at(9, 0, 0).addSecs(k));
        const QString new_time = SurveyDb::time_text(at(9, 0, 0).addSecs(k + 3600));
        if (stored == old_time)
            ++before;
        else if (stored == new_time)
            ++edited;
        else
            ADD_FAILURE() << "sighting " << k << " holds " << s(stored);
    }
    EXPECT_GT(edited, 1);
    EXPECT_GT(before, 0);
    SurveyDb db;
    ASSERT_NO_FATAL_FAILURE(open(db));
}

}  // namespace
