// Import of an Access survey database into SQLite; see mdb_import.h.
#include "review/core/mdb_import.h"

#include "common/core/error_out.h"
#include "review/core/db_connection.h"
#include "review/core/survey_db.h"
#include "review/core/survey_schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace lumbrith::review {

namespace {

// ---------------------------------------------------------------------------
// The fields copied per table, and how each is read (survey_schema.h).
// ---------------------------------------------------------------------------

const SurveyTable& table_of(MdbTable table) { return survey_tables()[static_cast<std::size_t>(table)]; }

// The fields of `table` the import fills, in the table's order.
const std::vector<const SurveyField*>& imported_fields(MdbTable table) {
    static const auto of = [](MdbTable t) {
        std::vector<const SurveyField*> out;
        for (const SurveyField& f : table_of(t).fields) {
            if (f.import != ImportRead::Not) out.push_back(&f);
        }
        return out;
    };
    static const std::vector<const SurveyField*> fields[] = {of(MdbTable::GPS), of(MdbTable::Effort),
                                                             of(MdbTable::Sighting)};
    return fields[static_cast<std::size_t>(table)];
}

constexpr MdbTable ALL_TABLES[] = {MdbTable::GPS, MdbTable::Effort, MdbTable::Sighting};

// A finite number in C notation (mdb-export writes numbers with a decimal
// point whatever the locale, since it runs with LC_ALL=C.UTF-8).
bool read_number(const QByteArray& text, double* out) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSV reader
// ---------------------------------------------------------------------------

void MdbCsvReader::end_field() {
    record_.push_back(std::move(field_));
    field_ = CsvField{};
}

void MdbCsvReader::end_record(std::vector<CsvRecord>* records) {
    end_field();
    records->push_back(std::move(record_));
    record_.clear();
}

bool MdbCsvReader::feed(const QByteArray& data, std::vector<CsvRecord>* records, QString* error) {
    for (const char c : data) {
        switch (state_) {
            case State::FieldStart:
                if (c == '"') {
                    field_.quoted = true;
                    state_ = State::Quoted;
                    break;
                }
                state_ = State::Unquoted;
                [[fallthrough]];
            case State::Unquoted:
                if (c == ',') {
                    end_field();
                    state_ = State::FieldStart;
                } else if (c == '\n') {
                    if (field_.text.endsWith('\r')) field_.text.chop(1);
                    end_record(records);
                    ++line_;
                    state_ = State::FieldStart;
                } else if (c == '"') {
                    set_error(error,
                              QStringLiteral("malformed CSV at line %1: quote inside an unquoted field").arg(line_));
                    return false;
                } else {
                    field_.text.append(c);
                }
                break;
            case State::Quoted:
                if (c == '"') {
                    state_ = State::QuoteInQuoted;
                } else {
                    if (c == '\n') ++line_;
                    field_.text.append(c);
                }
                break;
            case State::QuoteInQuoted:
                if (c == '"') {  // a doubled quote stands for one
                    field_.text.append(c);
                    state_ = State::Quoted;
                } else if (c == ',') {
                    end_field();
                    state_ = State::FieldStart;
                } else if (c == '\n') {
                    end_record(records);
                    ++line_;
                    state_ = State::FieldStart;
                } else if (c == '\r') {
                    // stays: the line feed that must follow ends the record
                } else {
                    set_error(error, QStringLiteral("malformed CSV at line %1: text after a closing quote").arg(line_));
                    return false;
                }
                break;
        }
    }
    return true;
}

bool MdbCsvReader::finish(std::vector<CsvRecord>* records, QString* error) {
    switch (state_) {
        case State::Quoted:
            set_error(error, QStringLiteral("malformed CSV at line %1: quoted field not closed at the end").arg(line_));
            return false;
        case State::FieldStart:
            if (record_.empty()) return true;  // the input ended with a line feed (or was empty)
            break;
        case State::Unquoted:
        case State::QuoteInQuoted:
            break;
    }
    end_record(records);
    state_ = State::FieldStart;
    return true;
}

// ---------------------------------------------------------------------------
// Row converter
// ---------------------------------------------------------------------------

MdbRowConverter::MdbRowConverter(MdbTable table) : table_(table) {}

QString MdbRowConverter::table_name() const { return QLatin1String(table_of(table_).name); }

QStringList MdbRowConverter::fields() const {
    QStringList out;
    for (const SurveyField* f : imported_fields(table_)) out << QLatin1String(f->name);
    return out;
}

bool MdbRowConverter::set_header(const CsvRecord& header, QString* error) {
    columns_.clear();
    for (const SurveyField* f : imported_fields(table_)) {
        const QString name = QLatin1String(f->name);
        int found = -1;
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (QString::fromUtf8(header[i].text).compare(name, Qt::CaseInsensitive) == 0) {
                found = static_cast<int>(i);
                break;
            }
        }
        if (found < 0) {
            set_error(error, QStringLiteral("table '%1' lacks field '%2'").arg(table_name(), name));
            columns_.clear();
            return false;
        }
        columns_.push_back(found);
    }
    header_size_ = static_cast<int>(header.size());
    return true;
}

bool MdbRowConverter::convert(const CsvRecord& record, qint64 row, QVariantList* values, QString* error) const {
    if (header_size_ < 0) {
        set_error(error, QStringLiteral("table '%1': no header read").arg(table_name()));
        return false;
    }
    if (static_cast<int>(record.size()) != header_size_) {
        set_error(error, QStringLiteral("table '%1', row %2: %3 fields where the header names %4")
                             .arg(table_name())
                             .arg(row)
                             .arg(record.size())
                             .arg(header_size_));
        return false;
    }
    const std::vector<const SurveyField*>& fields = imported_fields(table_);
    values->clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const SurveyField& f = *fields[i];
        const CsvField& v = record[static_cast<std::size_t>(columns_[i])];
        const auto fail = [&](const QString& what) {
            set_error(error, QStringLiteral("table '%1', row %2, field '%3': %4")
                                 .arg(table_name())
                                 .arg(row)
                                 .arg(QLatin1String(f.name), what));
            return false;
        };
        if (v.is_null()) {
            // The survey database forbids a Null GPS position, tm and computer.
            if (f.not_null) return fail(QStringLiteral("no value (Null), but the survey database needs one"));
            values->append(QVariant());
            continue;
        }
        switch (f.import) {
            case ImportRead::Time: {
                const QString text = QString::fromUtf8(v.text);
                const QDateTime tm = SurveyDb::time_from_text(text);
                if (!tm.isValid()) return fail(QStringLiteral("cannot read time '%1'").arg(text));
                values->append(SurveyDb::time_text(tm));
                break;
            }
            case ImportRead::Number: {
                double number = 0.0;
                if (!read_number(v.text, &number))
                    return fail(QStringLiteral("not a number: '%1'").arg(QString::fromUtf8(v.text)));
                values->append(number);
                break;
            }
            case ImportRead::AnyAsText: {
                // An unquoted value is a number (or yes/no) field: shown as Access
                // shows it, without trailing zeros.
                double number = 0.0;
                if (!v.quoted && read_number(v.text, &number))
                    values->append(QString::number(number, 'g', 15));
                else
                    values->append(QString::fromUtf8(v.text));
                break;
            }
            case ImportRead::Not:  // never among imported_fields()
            case ImportRead::Text:
                values->append(QString::fromUtf8(v.text));
                break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Running mdbtools
// ---------------------------------------------------------------------------

namespace {

// The fixed form in which mdb-export writes every date-time field; it is the
// survey database's stored form.
const QString MDB_TIME_FORMAT = QStringLiteral("%Y-%m-%dT%H:%M:%S");

// Absolute path of an mdbtools program, or an error naming it.
bool find_program(const QString& name, QString* path, QString* error) {
    *path = QStandardPaths::findExecutable(name);
    if (path->isEmpty()) {
        set_error(error, QStringLiteral("mdbtools not installed: program '%1' not found "
                                        "(install the Debian package mdbtools)")
                             .arg(name));
        return false;
    }
    return true;
}

// Starts `program` with `args` directly (no shell), in a C locale with UTF-8
// text so that numbers are written with a decimal point.
void start(QProcess& proc, const QString& program, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    proc.setProcessEnvironment(env);
    proc.setProgram(program);
    proc.setArguments(args);
    proc.start(QIODevice::ReadOnly);
}

// The first line the program wrote to stderr, for messages.
QString first_error_line(QProcess& proc) {
    const QString text = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Runs a short program to its end. False when it cannot be started (with an
// error naming it); `exit_ok` tells whether it ended normally with status 0.
bool run_short(const QString& program, const QStringList& args, QByteArray* out, bool* exit_ok, QString* diagnostic,
               QString* error) {
    QProcess proc;
    start(proc, program, args);
    if (!proc.waitForStarted(-1)) {
        set_error(error, QStringLiteral("cannot run %1: %2").arg(program, proc.errorString()));
        return false;
    }
    proc.closeWriteChannel();
    proc.waitForFinished(-1);
    *out = proc.readAllStandardOutput();
    *diagnostic = first_error_line(proc);
    *exit_ok = proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    return true;
}

QString not_access_text(const QString& path, const QString& diagnostic) {
    QString text = QStringLiteral("%1 is not an Access database").arg(path);
    if (!diagnostic.isEmpty()) text += QStringLiteral(" (mdbtools: %1)").arg(diagnostic);
    return text;
}

constexpr qint64 PROGRESS_EVERY = 5000;

// Prepares the INSERT of every imported field of the converter's table.
bool prepare_insert(const MdbRowConverter& converter, QSqlQuery& insert, QString* error) {
    const QStringList fields = converter.fields();
    QStringList marks;
    for (qsizetype i = 0; i < fields.size(); ++i) marks << QStringLiteral("?");
    if (!insert.prepare(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(converter.table_name(), fields.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
        set_error(error,
                  QStringLiteral("cannot write table '%1': %2").arg(converter.table_name(), insert.lastError().text()));
        return false;
    }
    return true;
}

// Starts mdb-export on one table of the Access file.
bool start_export(QProcess& proc, const QString& mdb_export, const QString& mdb_path, const QString& access_name,
                  QString* error) {
    // -D and -T: every date-time field, whatever its display format in
    // Access, in the stored form. Quotes are mdb-export's defaults: double
    // quotes around text and date-time fields, a quote inside them doubled.
    start(proc, mdb_export,
          {QStringLiteral("-D"), MDB_TIME_FORMAT, QStringLiteral("-T"), MDB_TIME_FORMAT, QStringLiteral("-d"),
           QStringLiteral(","), QStringLiteral("-R"), QStringLiteral("\n"), QStringLiteral("-q"), QStringLiteral("\""),
           QStringLiteral("-b"), QStringLiteral("strip"), QStringLiteral("--"), mdb_path, access_name});
    if (!proc.waitForStarted(-1)) {
        set_error(error, QStringLiteral("cannot run %1: %2").arg(mdb_export, proc.errorString()));
        return false;
    }
    proc.closeWriteChannel();
    return true;
}

// The rows of one table as mdb-export writes them: the header first, then
// every record converted and inserted, with progress every PROGRESS_EVERY
// rows.
class TableRows {
public:
    TableRows(MdbRowConverter& converter, QSqlQuery& insert, const MdbImportProgress& progress)
        : converter_(converter), insert_(insert), progress_(progress) {}

    // Reads a piece of the output (an empty piece with `at_end` ends it).
    bool read(const QByteArray& chunk, bool at_end) {
        const bool parsed = at_end ? reader_.finish(&records_, &failure_) : reader_.feed(chunk, &records_, &failure_);
        if (!parsed) {
            failure_ = QStringLiteral("table '%1': %2").arg(converter_.table_name(), failure_);
            return false;
        }
        return take();
    }

    const QString& failure() const { return failure_; }
    bool have_header() const { return have_header_; }
    qint64 rows() const { return row_; }

private:
    // Converts and inserts the records read so far.
    bool take() {
        for (const CsvRecord& record : records_) {
            if (!have_header_) {
                if (!converter_.set_header(record, &failure_)) return false;
                have_header_ = true;
                continue;
            }
            ++row_;
            if (!converter_.convert(record, row_, &values_, &failure_)) return false;
            for (qsizetype i = 0; i < values_.size(); ++i) insert_.bindValue(static_cast<int>(i), values_[i]);
            if (!insert_.exec()) {
                failure_ = QStringLiteral("table '%1', row %2: cannot store: %3")
                               .arg(converter_.table_name())
                               .arg(row_)
                               .arg(insert_.lastError().text());
                return false;
            }
            if (progress_ && row_ % PROGRESS_EVERY == 0) progress_(converter_.table_name(), row_);
        }
        records_.clear();
        return true;
    }

    MdbRowConverter& converter_;
    QSqlQuery& insert_;
    const MdbImportProgress& progress_;
    MdbCsvReader reader_;
    std::vector<CsvRecord> records_;
    bool have_header_ = false;
    qint64 row_ = 0;
    QVariantList values_;
    QString failure_;
};

// Takes the output of the running mdb-export until it ends; false when a
// piece of it cannot be stored.
bool read_output(QProcess& proc, TableRows& rows) {
    for (;;) {
        const QByteArray chunk = proc.readAllStandardOutput();
        if (!chunk.isEmpty()) {
            if (!rows.read(chunk, false)) return false;
            continue;
        }
        if (proc.state() == QProcess::NotRunning) return true;
        proc.waitForReadyRead(1000);
    }
}

// Copies one table: runs mdb-export on it and inserts every converted row.
bool copy_table(const QString& mdb_export, const QString& mdb_path, const QString& access_name, MdbTable table,
                QSqlDatabase& db, const MdbImportProgress& progress, qint64* rows, QString* error) {
    MdbRowConverter converter(table);
    QSqlQuery insert(db);
    if (!prepare_insert(converter, insert, error)) return false;
    QProcess proc;
    if (!start_export(proc, mdb_export, mdb_path, access_name, error)) return false;

    TableRows taken(converter, insert, progress);
    if (!read_output(proc, taken)) {
        proc.kill();
        proc.waitForFinished(-1);
        set_error(error, taken.failure());
        return false;
    }
    proc.waitForFinished(-1);
    if (!taken.read(proc.readAllStandardOutput(), false)) {
        set_error(error, taken.failure());
        return false;
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        const QString diagnostic = first_error_line(proc);
        set_error(error, QStringLiteral("mdb-export failed on table '%1' of %2%3")
                             .arg(converter.table_name(), mdb_path,
                                  diagnostic.isEmpty() ? QString() : QStringLiteral(": ") + diagnostic));
        return false;
    }
    if (!taken.read({}, true)) {
        set_error(error, taken.failure());
        return false;
    }
    if (!taken.have_header()) {
        set_error(
            error,
            QStringLiteral("mdb-export wrote nothing for table '%1' of %2").arg(converter.table_name(), mdb_path));
        return false;
    }
    if (progress) progress(converter.table_name(), taken.rows());
    *rows = taken.rows();
    return true;
}

// A name in `folder` for the file being written, not taken yet.
QString temporary_name(const QFileInfo& output) {
    for (;;) {
        const QString name = QStringLiteral(".%1.import-%2.tmp")
                                 .arg(output.fileName())
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QString path = output.absoluteDir().filePath(name);
        if (!QFileInfo::exists(path)) return path;
    }
}

void remove_database_file(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Copies the three tables into the (new, empty) survey database at
// `temp_path`, in one transaction.
bool copy_all(const QString& mdb_export, const QString& mdb_path, const QStringList& access_names,
              const QString& temp_path, const MdbImportProgress& progress, MdbImportCounts* counts, QString* error) {
    DbConnection connection("mdb-import");
    QSqlDatabase db = connection.add(QStringLiteral("QSQLITE"));
    db.setDatabaseName(temp_path);
    if (!db.open()) {
        set_error(error, QStringLiteral("cannot open %1: %2").arg(temp_path, db.lastError().text()));
        return false;
    }
    if (!db.transaction()) {
        set_error(error, QStringLiteral("cannot write %1: %2").arg(temp_path, db.lastError().text()));
        return false;
    }
    qint64* target[] = {&counts->gps, &counts->effort, &counts->sighting};
    for (std::size_t i = 0; i < std::size(ALL_TABLES); ++i) {
        if (!copy_table(mdb_export, mdb_path, access_names[static_cast<qsizetype>(i)], ALL_TABLES[i], db, progress,
                        target[i], error)) {
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        set_error(error, QStringLiteral("cannot write %1: %2").arg(temp_path, db.lastError().text()));
        db.rollback();
        return false;
    }
    return true;
}

// An Access file that exists, is a file and can be read.
bool check_input(const QString& mdb_path, QString* error) {
    const QFileInfo input(mdb_path);
    if (!input.exists()) {
        set_error(error, QStringLiteral("Access database not found: %1").arg(mdb_path));
        return false;
    }
    if (!input.isFile()) {
        set_error(error, QStringLiteral("Access database is not a file: %1").arg(mdb_path));
        return false;
    }
    QFile probe(mdb_path);
    if (!probe.open(QIODevice::ReadOnly)) {
        set_error(error, QStringLiteral("cannot read Access database %1: %2").arg(mdb_path, probe.errorString()));
        return false;
    }
    return true;
}

// An output path that names nothing yet, in a folder that exists: the output
// is never overwritten.
bool check_output(const QString& sqlite_path, QString* error) {
    const QFileInfo output(sqlite_path);
    if (output.exists() || output.isSymLink()) {
        set_error(error, QStringLiteral("output file exists, not overwritten: %1").arg(sqlite_path));
        return false;
    }
    if (!output.absoluteDir().exists()) {
        set_error(error, QStringLiteral("output folder does not exist: %1").arg(output.absolutePath()));
        return false;
    }
    return true;
}

// The mdbtools programs the import runs.
struct MdbTools {
    QString ver, tables, exporter;
};

bool find_tools(MdbTools* tools, QString* error) {
    return find_program(QStringLiteral("mdb-ver"), &tools->ver, error) &&
           find_program(QStringLiteral("mdb-tables"), &tools->tables, error) &&
           find_program(QStringLiteral("mdb-export"), &tools->exporter, error);
}

// The table names of the Access file at `path` (absolute), one a line, as
// mdb-tables lists them; an error when the file is not an Access database.
// mdb-ver alone accepts some files that are not (an empty file reads as
// JET3); mdb-tables must read the catalogue too.
bool list_access_tables(const MdbTools& tools, const QString& path, const QString& mdb_path, QStringList* present,
                        QString* error) {
    QByteArray out;
    QString diagnostic;
    bool exit_ok = false;
    if (!run_short(tools.ver, {QStringLiteral("--"), path}, &out, &exit_ok, &diagnostic, error)) return false;
    if (!exit_ok) {
        set_error(error, not_access_text(mdb_path, diagnostic));
        return false;
    }
    if (!run_short(tools.tables, {QStringLiteral("-1"), QStringLiteral("--"), path}, &out, &exit_ok, &diagnostic,
                   error))
        return false;
    if (!exit_ok) {
        set_error(error, not_access_text(mdb_path, diagnostic));
        return false;
    }
    *present = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return true;
}

// The three tables, named as in the Access file (Access ignores letter case).
bool find_access_names(const QStringList& present, const QString& mdb_path, QStringList* access_names, QString* error) {
    for (MdbTable table : ALL_TABLES) {
        const QString name = MdbRowConverter(table).table_name();
        QString found;
        for (const QString& line : present) {
            QString t = line;
            if (t.endsWith(QLatin1Char('\r'))) t.chop(1);
            if (t.compare(name, Qt::CaseInsensitive) == 0) {
                found = t;
                break;
            }
        }
        if (found.isEmpty()) {
            set_error(error, QStringLiteral("Access database %1 lacks table '%2'").arg(mdb_path, name));
            return false;
        }
        *access_names << found;
    }
    return true;
}

// Copies under a temporary name, then renames (which refuses to replace a
// file that appeared meanwhile).
bool write_output(const MdbTools& tools, const QString& path, const QStringList& access_names, const QString& mdb_path,
                  const QString& sqlite_path, const MdbImportProgress& progress, MdbImportCounts* copied,
                  QString* error) {
    const QString temp = temporary_name(QFileInfo(sqlite_path));
    QString failure;
    if (!SurveyDb::create_schema(temp, &failure)) {
        set_error(error, failure);
        return false;
    }
    if (!copy_all(tools.exporter, path, access_names, temp, progress, copied, &failure)) {
        remove_database_file(temp);
        set_error(error, QStringLiteral("import of %1 failed: %2").arg(mdb_path, failure));
        return false;
    }
    QFile::remove(temp + QStringLiteral("-journal"));
    QFile copy(temp);
    if (!copy.rename(sqlite_path)) {
        const QString reason = copy.errorString();
        remove_database_file(temp);
        set_error(error, QFileInfo::exists(sqlite_path)
                             ? QStringLiteral("output file exists, not overwritten: %1").arg(sqlite_path)
                             : QStringLiteral("cannot create %1: %2").arg(sqlite_path, reason));
        return false;
    }
    // What was asked for must be there now.
    if (!QFileInfo(sqlite_path).isFile()) {
        set_error(error, QStringLiteral("cannot create %1: the file is not there after the import").arg(sqlite_path));
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Import
// ---------------------------------------------------------------------------

bool import_mdb(const QString& mdb_path, const QString& sqlite_path, QString* error, const MdbImportProgress& progress,
                MdbImportCounts* counts) {
    if (!check_input(mdb_path, error) || !check_output(sqlite_path, error)) return false;
    MdbTools tools;
    if (!find_tools(&tools, error)) return false;
    const QString path = QFileInfo(mdb_path).absoluteFilePath();
    QStringList present, access_names;
    if (!list_access_tables(tools, path, mdb_path, &present, error) ||
        !find_access_names(present, mdb_path, &access_names, error))
        return false;
    MdbImportCounts copied;
    if (!write_output(tools, path, access_names, mdb_path, sqlite_path, progress, &copied, error)) return false;
    if (counts) *counts = copied;
    return true;
}

int run_import_mdb(const QStringList& args) {
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: review --import-mdb IN.mdb OUT.sqlite\n";
        err.flush();
        return 2;
    }
    const MdbImportProgress progress = [&err](const QString& table, qint64 rows) {
        err << table << ": " << rows << " rows copied\n";
        err.flush();
    };
    QString error;
    MdbImportCounts counts;
    if (!import_mdb(args[0], args[1], &error, progress, &counts)) {
        err << "review: " << error << '\n';
        err.flush();
        return 1;
    }
    QTextStream out(stdout);
    out << "imported " << args[0] << " into " << args[1] << ": GPS " << counts.gps << " rows, effort " << counts.effort
        << " rows, sighting " << counts.sighting << " rows\n";
    out.flush();
    return 0;
}

}  // namespace lumbrith::review
