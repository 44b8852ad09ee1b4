// The edit log and the guard against lost updates, on both engines: every
// edit is logged in its own transaction with who, when, where and both
// values; an edit or undo based on a value that someone else has changed
// since is refused naming both values and stores nothing; two connections,
// and two processes on one file, never overwrite each other's edits; a
// database that cannot take the log is still read.
#include "review/core/edit_log.h"
#include "review/core/plot_run.h"
#include "review/core/survey_db.h"

#include "tests/review/scratch_db.h"
#include "tests/support/child.h"
#include "tests/support/survey_day.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using lumbrith::review::Dialect;
using lumbrith::review::EditField;
using lumbrith::review::EditLogEntry;
using lumbrith::review::SurveyDb;
using lumbrith::review::testing::dialect_name;
using lumbrith::review::testing::RawDb;
using lumbrith::review::testing::s;
using lumbrith::testing::at;

const QString COMPUTER = QStringLiteral("C");

// A database holding a leg on effort with one record without a code, and one
// porpoise sighting at 10:04:00.
class EditLogTest : public lumbrith::review::testing::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RawDb raw(path_);
        raw.effort(at(10, 0, 0), QStringLiteral("B"), QStringLiteral("gg"), COMPUTER);
        open_code_ = raw.effort(at(10, 2, 0), QStringLiteral("C"), std::nullopt, COMPUTER);
        sighting_ = raw.sighting(at(10, 4, 0), QStringLiteral("P"), COMPUTER);
    }

    QString stored_time() { return RawDb(path_).stored_time("sighting", sighting_); }
    std::optional<QString> stored_code() { return RawDb(path_).subjective(open_code_); }
    std::vector<EditLogEntry> log(SurveyDb& db, const QDate& day = QDate()) {
        QString error;
        std::vector<EditLogEntry> entries = db.history(day, &error);
        EXPECT_TRUE(error.isEmpty()) << s(error);
        return entries;
    }
    // The fields of a survey table as the engine lists them.
    QStringList fields(const char* table) {
        RawDb raw(path_);
        if (GetParam() == Dialect::Sqlite)
            return raw.column(QStringLiteral("SELECT name || ' ' || type FROM pragma_table_info(?)"),
                              {QString::fromLatin1(table)});
        return raw.column(QStringLiteral("SELECT column_name || ' ' || data_type FROM information_schema.columns"
                                         " WHERE table_name = ? ORDER BY ordinal_position"),
                          {QString::fromLatin1(table).toLower()});
    }
    bool has_log_table() {
        RawDb raw(path_);
        const QString sql = GetParam() == Dialect::Sqlite
                                ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'review_edit_log'")
                                : QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'review_edit_log'");
        return raw.value(sql, {}).toInt() == 1;
    }

    qint64 open_code_ = 0, sighting_ = 0;
};

std::string param_name(const ::testing::TestParamInfo<Dialect>& info) { return dialect_name(info.param); }

INSTANTIATE_TEST_SUITE_P(Sqlite, EditLogTest, ::testing::Values(Dialect::Sqlite), param_name);
INSTANTIATE_TEST_SUITE_P(Postgres, EditLogTest, ::testing::Values(Dialect::Postgres), param_name);

TEST_P(EditLogTest, EveryEditIsLoggedWithWhoWhenWhereAndBothValues) {
    const QStringList survey_fields = fields("GPS") + fields("effort") + fields("sighting");
    SurveyDb db;
    open(db);
    // Reading the log of a database never edited makes no table.
    EXPECT_TRUE(log(db).empty());
    EXPECT_FALSE(has_log_table());

    const QString before = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    QString error;
    qint64 time_entry = 0, code_entry = 0;
    ASSERT_TRUE(db.set_sighting_time(sighting_, at(10, 4, 0), at(10, 5, 30), &error, &time_entry)) << s(error);
    ASSERT_TRUE(db.fill_missing_codes(at(0, 0, 0), at(23, 59, 59), COMPUTER, &error)) << s(error);
    const QString after = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    ASSERT_TRUE(db.set_subjective(open_code_, QStringLiteral("gg"), QStringLiteral("mm"), &error, &code_entry))
        << s(error);

    const std::vector<EditLogEntry> entries = log(db);
    ASSERT_EQ(entries.size(), 3u);
    struct Expected {
        EditField field;
        qint64 record;
        std::optional<QString> old_value, new_value;
    } expected[] = {
        {EditField::SightingTime, sighting_, QStringLiteral("2005-06-05T10:04:00"),
         QStringLiteral("2005-06-05T10:05:30")},
        {EditField::Subjective, open_code_, std::nullopt, QStringLiteral("gg")},
        {EditField::Subjective, open_code_, QStringLiteral("gg"), QStringLiteral("mm")},
    };
    for (std::size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(k);
        const EditLogEntry& e = entries[k];
        EXPECT_EQ(e.field, expected[k].field);
        EXPECT_EQ(e.record_id, expected[k].record);
        EXPECT_EQ(e.old_value, expected[k].old_value);
        EXPECT_EQ(e.new_value, expected[k].new_value);
        EXPECT_EQ(e.os_user, lumbrith::review::edit_os_user());
        EXPECT_EQ(e.host, lumbrith::review::edit_host());
        EXPECT_FALSE(e.undoes.has_value());
        EXPECT_GE(e.edited_at, before);
        if (k < 2) {
            EXPECT_LE(e.edited_at, after);
        }
    }
    EXPECT_EQ(entries[0].id, time_entry);
    EXPECT_EQ(entries[2].id, code_entry);
    EXPECT_LT(entries[0].id, entries[1].id);
    // The log lives beside the survey tables and leaves them as they were.
    EXPECT_TRUE(has_log_table());
    EXPECT_EQ(fields("GPS") + fields("effort") + fields("sighting"), survey_fields);

    // Each entry knows where its record lies: the survey day's time and computer.
    EXPECT_EQ(entries[0].record_tm, at(10, 5, 30));
    EXPECT_EQ(entries[1].record_tm, at(10, 2, 0));
    EXPECT_EQ(s(entries[2].record_computer), "C");
}

// A day selects the edits of that survey day's records, as every other
// command's day is the survey day, however long after the flight they were
// made; --computer keeps one logging computer's; a sighting removed since
// keeps the day of the time its edit stored.
TEST_P(EditLogTest, TheHistoryOfADaySelectsTheEditsOfThatSurveyDaysRecords) {
    qint64 next_day_code = 0, other_computer_code = 0, gone = 0;
    {
        RawDb raw(path_);
        raw.effort(at(9, 0, 0, 6), QStringLiteral("B"), QStringLiteral("mm"), COMPUTER);
        next_day_code = raw.effort(at(9, 30, 0, 6), QStringLiteral("A"), std::nullopt, COMPUTER);
        raw.effort(at(9, 0, 0), QStringLiteral("B"), QStringLiteral("pp"), QStringLiteral(" D "));
        other_computer_code = raw.effort(at(9, 10, 0), QStringLiteral("A"), std::nullopt, QStringLiteral(" D "));
        gone = raw.sighting(at(11, 0, 0), QStringLiteral("P"), COMPUTER);
    }
    SurveyDb db;
    open(db);
    QString error;
    ASSERT_TRUE(db.fill_missing_codes(at(0, 0, 0), at(23, 59, 59, 6), COMPUTER, &error)) << s(error);
    ASSERT_TRUE(db.fill_missing_codes(at(0, 0, 0), at(23, 59, 59), QStringLiteral("D"), &error)) << s(error);
    ASSERT_TRUE(db.set_sighting_time(sighting_, at(10, 4, 0), at(10, 4, 20), &error)) << s(error);
    ASSERT_TRUE(db.set_sighting_time(gone, at(11, 0, 0), at(11, 0, 30), &error)) << s(error);
    RawDb(path_).exec(QStringLiteral("DELETE FROM sighting WHERE id = ?"), {gone});

    // The records edited, by id, for a day (and a computer).
    const auto records = [&](const QDate& day, const QString& computer = QString()) {
        std::vector<std::pair<EditField, qint64>> out;
        QString why;
        for (const EditLogEntry& e : db.history(day, &why, computer)) out.emplace_back(e.field, e.record_id);
        EXPECT_TRUE(why.isEmpty()) << s(why);
        return out;
    };
    using Edits = std::vector<std::pair<EditField, qint64>>;
    EXPECT_EQ(records(QDate(2005, 6, 5)), (Edits{{EditField::Subjective, open_code_},
                                                 {EditField::Subjective, other_computer_code},
                                                 {EditField::SightingTime, sighting_},
                                                 {EditField::SightingTime, gone}}));
    EXPECT_EQ(records(QDate(2005, 6, 6)), (Edits{{EditField::Subjective, next_day_code}}));
    EXPECT_EQ(records(QDate(2005, 6, 5), QStringLiteral("D")), (Edits{{EditField::Subjective, other_computer_code}}));
    EXPECT_EQ(records(QDate(2005, 6, 5), COMPUTER),
              (Edits{{EditField::Subjective, open_code_}, {EditField::SightingTime, sighting_}}));
    // The day the edits were made selects none of them.
    EXPECT_TRUE(records(QDateTime::currentDateTimeUtc().date()).empty());
    EXPECT_EQ(records(QDate()).size(), 5u);
}

// A listing line says when (UTC) and by whom the edit was made, the record,
// the field and both values; a code's record names its time.
TEST(EditLogLine, SaysWhenTheEditWasMadeAndWhereItsRecordLies) {
    EditLogEntry time;
    time.id = 7;
    time.edited_at = QStringLiteral("2026-12-14T16:58:02Z");
    time.os_user = QStringLiteral("anna");
    time.host = QStringLiteral("plane-pc");
    time.field = EditField::SightingTime;
    time.record_id = 12;
    time.old_value = QStringLiteral("2005-06-05T10:04:00");
    time.new_value = QStringLiteral("2005-06-05T10:05:00");
    time.record_tm = at(10, 5, 0);
    EXPECT_EQ(s(lumbrith::review::history_line(time)),
              "7  edited 2026-12-14T16:58:02Z by anna@plane-pc  sighting 12 tm  05/06/2005 10:04:00 -> 05/06/2005 "
              "10:05:00");
    EditLogEntry code = time;
    code.field = EditField::Subjective;
    code.record_id = 3;
    code.old_value = std::nullopt;
    code.new_value = QStringLiteral("gg");
    code.record_tm = at(10, 2, 0, 6);
    code.undoes = 6;
    EXPECT_EQ(s(lumbrith::review::history_line(code)),
              "7  edited 2026-12-14T16:58:02Z by anna@plane-pc  effort 3 at 06/06/2005 10:02:00 subjective  no code "
              "-> \"gg\"  (undoes 6)");
    EXPECT_EQ(code.survey_day(), QDate(2005, 6, 6));
    // A record no longer there: a code's day is unknown, a time's is the one stored.
    code.record_tm.reset();
    time.record_tm.reset();
    EXPECT_FALSE(code.survey_day().isValid());
    EXPECT_EQ(time.survey_day(), QDate(2005, 6, 5));
    EXPECT_TRUE(s(lumbrith::review::history_line(code)).find("effort 3 subjective") != std::string::npos);
}

// Two windows read the same sighting; the first corrects it, the second's
// correction, based on the time it read, is refused naming both times.
TEST_P(EditLogTest, AnEditOfAValueChangedSinceItWasReadIsRefusedAndStoresNothing) {
    SurveyDb first, second;
    open(first);
    open(second);
    const auto seen = second.sightings(at(0, 0, 0), at(23, 59, 59), COMPUTER, false);
    ASSERT_EQ(seen.size(), 1u);
    QString error;
    ASSERT_TRUE(first.set_sighting_time(sighting_, at(10, 4, 0), at(10, 5, 0), &error)) << s(error);

    EXPECT_FALSE(second.set_sighting_time(sighting_, seen[0].tm, at(10, 6, 0), &error));
    EXPECT_NE(error.indexOf(QStringLiteral("now holds 05/06/2005 10:05:00, not 05/06/2005 10:04:00 as seen")), -1)
        << s(error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot store the time of sighting %1").arg(sighting_))) << s(error);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:05:00"));

    // The same for a condition code, a Null one included.
    ASSERT_TRUE(first.set_subjective(open_code_, std::nullopt, QStringLiteral("gg"), &error)) << s(error);
    error.clear();
    EXPECT_FALSE(second.set_subjective(open_code_, std::nullopt, QStringLiteral("mm"), &error));
    EXPECT_NE(error.indexOf(QStringLiteral("now holds \"gg\", not no code as seen")), -1) << s(error);
    EXPECT_EQ(stored_code(), QStringLiteral("gg"));

    // Only the two stored edits are logged.
    ASSERT_EQ(log(second).size(), 2u);
    // With the value it now holds, the second window's edit goes in.
    ASSERT_TRUE(second.set_sighting_time(sighting_, at(10, 5, 0), at(10, 6, 0), &error)) << s(error);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:06:00"));
}

TEST_P(EditLogTest, UndoRestoresTheOldValueOnceAndIsLoggedItself) {
    SurveyDb db;
    open(db);
    QString error;
    qint64 edit = 0, fill = 0, undone = 0;
    ASSERT_TRUE(db.set_sighting_time(sighting_, at(10, 4, 0), at(10, 5, 0), &error, &edit)) << s(error);
    ASSERT_TRUE(db.set_subjective(open_code_, std::nullopt, QStringLiteral("gg"), &error, &fill)) << s(error);

    ASSERT_TRUE(db.undo(edit, &error, &undone)) << s(error);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:04:00"));
    std::vector<EditLogEntry> entries = log(db);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].id, undone);
    EXPECT_EQ(entries[2].undoes, std::optional<qint64>(edit));
    EXPECT_EQ(entries[2].old_value, QStringLiteral("2005-06-05T10:05:00"));
    EXPECT_EQ(entries[2].new_value, QStringLiteral("2005-06-05T10:04:00"));

    // The edit is undone already: a second undo finds the old value, not the
    // edit's new one, and is refused naming both.
    error.clear();
    EXPECT_FALSE(db.undo(edit, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("now holds 05/06/2005 10:04:00, not 05/06/2005 10:05:00 as seen")), -1)
        << s(error);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:04:00"));

    // A filled-in code goes back to Null; the undo of an undo redoes.
    ASSERT_TRUE(db.undo(fill, &error)) << s(error);
    EXPECT_EQ(stored_code(), std::nullopt);
    ASSERT_TRUE(db.undo(undone, &error)) << s(error);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:05:00"));

    error.clear();
    EXPECT_FALSE(db.undo(999, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("no edit with number 999")), -1) << s(error);
    EXPECT_EQ(log(db).size(), 5u);
}

// Another writer changes the sighting while this edit waits for its lock:
// once the lock is gone the edit sees the change and is refused, instead of
// overwriting it.
TEST_P(EditLogTest, AnEditWaitingForAnotherWritersLockDoesNotOverwriteItsChange) {
    SurveyDb db;
    open(db);
    std::atomic<bool> holding{false};
    std::thread other([&] {
        RawDb raw(path_);
        raw.exec(QString::fromLatin1(GetParam() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN"));
        raw.exec(QStringLiteral("UPDATE sighting SET tm = ? WHERE id = ?"),
                 {SurveyDb::time_text(at(10, 5, 0)), sighting_});
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        raw.exec(QStringLiteral("COMMIT"));
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QString error;
    const bool stored = db.set_sighting_time(sighting_, at(10, 4, 0), at(10, 6, 0), &error);
    other.join();
    EXPECT_FALSE(stored);
    EXPECT_NE(error.indexOf(QStringLiteral("now holds 05/06/2005 10:05:00, not 05/06/2005 10:04:00 as seen")), -1)
        << s(error);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:05:00"));
}

// The review program of another observer, run on the same database through
// review.ini: a child process edits, the program lists and undoes.
class EditLogProgramTest : public EditLogTest {
protected:
    struct Run {
        int status = -1;
        QString out, err;
    };
    Run review(const QStringList& args) {
        QFile ini(folder_.filePath(QStringLiteral("review.ini")));
        const bool url = GetParam() == Dialect::Postgres;
        const QString path = url ? QString() : QFileInfo(path_).absolutePath() + QLatin1Char('/');
        const QString database = url ? path_ : QFileInfo(path_).fileName();
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write((path + QLatin1Char('\n') + database + QStringLiteral("\n\nC\n")).toUtf8());
        ini.close();
        QProcess p;
        p.setWorkingDirectory(folder_.path());
        p.start(QStringLiteral(REVIEW_PATH), args);
        Run r;
        if (!p.waitForFinished(60000)) return r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QTemporaryDir folder_;
};

INSTANTIATE_TEST_SUITE_P(Sqlite, EditLogProgramTest, ::testing::Values(Dialect::Sqlite), param_name);
INSTANTIATE_TEST_SUITE_P(Postgres, EditLogProgramTest, ::testing::Values(Dialect::Postgres), param_name);

TEST_P(EditLogProgramTest, TwoProcessesNeverOverwriteEachOthersEdits) {
    SurveyDb mine;
    open(mine);
    const auto seen = mine.sightings(at(0, 0, 0), at(23, 59, 59), COMPUTER, false);
    ASSERT_EQ(seen.size(), 1u);

    // Another process corrects the sighting after this one read it.
    const QString path = path_;
    const qint64 id = sighting_;
    const auto other = lumbrith::testing::run_in_child([&](std::string& message) {
        SurveyDb db;
        QString error;
        if (!db.open(path, &error) || !db.set_sighting_time(id, at(10, 4, 0), at(10, 5, 0), &error)) {
            message = s(error);
            return 1;
        }
        return 0;
    });
    ASSERT_TRUE(other.exited && other.status == 0) << other.err;

    QString error;
    EXPECT_FALSE(mine.set_sighting_time(sighting_, seen[0].tm, at(10, 6, 0), &error));
    EXPECT_NE(error.indexOf(QStringLiteral("now holds 05/06/2005 10:05:00, not 05/06/2005 10:04:00 as seen")), -1)
        << s(error);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:05:00"));

    const Run history = review({QStringLiteral("--history")});
    ASSERT_EQ(history.status, 0) << s(history.err);
    const QStringList lines = history.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << s(history.out);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1  "))) << s(lines[0]);
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("  sighting %1 tm  05/06/2005 10:04:00 -> 05/06/2005 10:05:00").arg(sighting_)))
        << s(lines[0]);

    const Run undo = review({QStringLiteral("--undo"), QStringLiteral("1")});
    ASSERT_EQ(undo.status, 0) << s(undo.err);
    EXPECT_TRUE(undo.out.trimmed().endsWith(QStringLiteral("05/06/2005 10:05:00 -> 05/06/2005 10:04:00  (undoes 1)")))
        << s(undo.out);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:04:00"));

    // Undone once: a second undo of the same edit is refused.
    const Run again = review({QStringLiteral("--undo"), QStringLiteral("1")});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.indexOf(QStringLiteral("now holds 05/06/2005 10:04:00, not 05/06/2005 10:05:00 as seen")), -1)
        << s(again.err);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:04:00"));

    // The survey day selects the edit and its undo, and the listing says
    // when each was made; the day they were made selects nothing.
    const Run survey_day = review({QStringLiteral("--history"), QStringLiteral("05/06/2005")});
    EXPECT_EQ(survey_day.status, 0);
    EXPECT_EQ(survey_day.out.count(QLatin1Char('\n')), 2) << s(survey_day.out);
    EXPECT_TRUE(survey_day.out.startsWith(QStringLiteral("1  edited 20"))) << s(survey_day.out);
    EXPECT_EQ(review({QStringLiteral("--history"), QStringLiteral("05/06/2005"), QStringLiteral("--computer"),
                      QStringLiteral("C")})
                  .out.count(QLatin1Char('\n')),
              2);
    EXPECT_TRUE(review({QStringLiteral("--history"), QStringLiteral("05/06/2005"), QStringLiteral("--computer"),
                        QStringLiteral("D")})
                    .out.isEmpty());
    const QString today = QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("dd/MM/yyyy"));
    const Run edit_day = review({QStringLiteral("--history"), today});
    EXPECT_EQ(edit_day.status, 0);
    EXPECT_TRUE(edit_day.out.isEmpty()) << s(edit_day.out);
    EXPECT_EQ(review({QStringLiteral("--history"), QStringLiteral("2005-06-05")}).status, 2);
    EXPECT_EQ(review({QStringLiteral("--history"), QStringLiteral("--computer"), QStringLiteral("C")}).status, 2);
    EXPECT_EQ(review({QStringLiteral("--undo"), QStringLiteral("x")}).status, 2);
}

// A server that takes no writes in this database: the day is still plotted,
// storing its codes and the edits are refused with a message, and no log
// table is made.
class PostgresEditLogTest : public EditLogTest {};
INSTANTIATE_TEST_SUITE_P(Postgres, PostgresEditLogTest, ::testing::Values(Dialect::Postgres), param_name);

TEST_P(PostgresEditLogTest, AReadOnlyDatabaseStillPlotsAndRefusesEdits) {
    {
        RawDb raw(path_);
        for (int k = 0; k <= 300; ++k) raw.fix(at(10, 0, 0).addSecs(k), 54.0, 7.0 + 0.0005 * k, COMPUTER);
        raw.effort(at(10, 5, 0), QStringLiteral("E"), std::nullopt, COMPUTER);
        raw.exec(
            QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on").arg(QUrl(path_).path().mid(1)));
    }
    SurveyDb db;
    open(db);
    lumbrith::review::PlotRequest rq;
    rq.database = path_;
    rq.day = QStringLiteral("05/06/2005");
    rq.time1 = QStringLiteral("00:00:00");
    rq.time2 = QStringLiteral("23:59:59");
    rq.computer = COMPUTER;
    rq.porpoise_only = false;
    rq.newDate = true;
    rq.width = 1000;
    rq.height = 650;
    rq.zoom = 1.0f;
    const lumbrith::review::PlotRunResult run = lumbrith::review::run_plot(db, rq);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.sightings.size(), 1u);
    // The plot only reads: the missing codes are noted, not stored.
    ASSERT_EQ(run.problems.size(), 1u);
    EXPECT_EQ(run.problems[0].kind, lumbrith::review::PlotProblem::Kind::CodesMissing);

    QString error;
    EXPECT_FALSE(db.fill_missing_codes(at(0, 0, 0), at(23, 59, 59), COMPUTER, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("the database cannot be written (read-only)")), -1) << s(error);
    EXPECT_FALSE(db.set_sighting_time(sighting_, at(10, 4, 0), at(10, 5, 0), &error));
    EXPECT_NE(error.indexOf(QStringLiteral("the database cannot be written (read-only)")), -1) << s(error);
    EXPECT_EQ(stored_time(), QStringLiteral("2005-06-05T10:04:00"));
    EXPECT_EQ(stored_code(), std::nullopt);
    EXPECT_FALSE(has_log_table());
}

}  // namespace
