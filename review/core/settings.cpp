// review.ini: reading and writing the review window's four settings.
#include "review/core/settings.h"

#include "common/core/atomic_file.h"
#include "common/core/error_out.h"
#include "common/core/record.h"
#include "review/core/survey_db.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <array>

namespace lumbrith::review {

namespace {

constexpr QChar QUOTE = QLatin1Char('"');
constexpr QChar COMMA = QLatin1Char(',');

// The four fields in file order, with their names.
struct Field {
    const char* name;
    QString ReviewSettings::*member;
};

constexpr std::array<Field, 4> FIELDS{{
    {"txtPath", &ReviewSettings::txtPath},
    {"txtDatabase", &ReviewSettings::txtDatabase},
    {"txtMap", &ReviewSettings::txtMap},
    {"txtComputer", &ReviewSettings::txtComputer},
}};

// The lines of the file's text: split at LF, a CR before the LF dropped. A
// final line end does not start another line.
QStringList split_lines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    }
    return lines;
}

// The value without its leading blanks, as the reader gives it back.
QString without_leading_blanks(const QString& value) {
    qsizetype start = 0;
    while (start < value.size() && text::is_record_blank(value.at(start).unicode())) ++start;
    return value.mid(start);
}

// A comma would end an unquoted value, a leading quote would be taken for an
// enclosing one, and a leading byte order mark on the first line would be
// skipped as the file's own.
bool needs_quotes(const QString& value) {
    return value.contains(COMMA) || (!value.isEmpty() && (value.front() == QUOTE || value.front() == QChar(0xFEFF)));
}

}  // namespace

QString database_without_password(const QString& database, bool* had_password) {
    bool had = false;
    QString out = database;
    if (is_database_url(database)) {
        // The authority runs from "://" to the first '/', '?' or '#'; a
        // password is the user part's text after its first ':'.
        const qsizetype authority = out.indexOf(QLatin1String("://")) + 3;
        qsizetype end = authority;
        while (end < out.size() && out.at(end) != QLatin1Char('/') && out.at(end) != QLatin1Char('?') &&
               out.at(end) != QLatin1Char('#'))
            ++end;
        const qsizetype at = out.lastIndexOf(QLatin1Char('@'), end - 1);
        if (at >= authority) {
            const qsizetype colon = out.indexOf(QLatin1Char(':'), authority);
            if (colon >= 0 && colon < at) {
                had = colon + 1 < at;
                out.remove(colon, at - colon);
            }
        }
        // "password" items of the query.
        const qsizetype query = out.indexOf(QLatin1Char('?'));
        if (query >= 0) {
            qsizetype fragment = out.indexOf(QLatin1Char('#'), query);
            if (fragment < 0) fragment = out.size();
            QStringList kept;
            const QStringList items = out.mid(query + 1, fragment - query - 1).split(QLatin1Char('&'));
            for (const QString& item : items) {
                const QString key = QUrl::fromPercentEncoding(item.left(item.indexOf(QLatin1Char('='))).toUtf8());
                if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                    had = true;
                else
                    kept << item;
            }
            out = out.left(query) + (kept.isEmpty() ? QString() : QLatin1Char('?') + kept.join(QLatin1Char('&'))) +
                  out.mid(fragment);
        }
        // A password holding an unencoded '/', '?' or '#' ends the authority
        // early; whatever still reads as a password is cut up to the last '@'.
        const QUrl url(out, QUrl::TolerantMode);
        if (!url.isValid() || !url.password().isEmpty()) {
            const qsizetype colon = out.indexOf(QLatin1Char(':'), authority);
            const qsizetype last_at = out.lastIndexOf(QLatin1Char('@'));
            if (colon >= 0 && last_at > colon) {
                had = true;
                out.remove(colon, last_at - colon);
            }
        }
    }
    if (had_password) *had_password = had;
    return out;
}

QString password_note() {
    return QStringLiteral(
        "the survey database password typed into txtDatabase was not kept and is not saved "
        "in review.ini: keep it in the PostgreSQL password file ~/.pgpass (or the file "
        "PGPASSFILE names)");
}

QString settings_record_value(const QString& line) {
    const text::RecordSpan span = text::find_record(line, 0);
    const QString value =
        line.mid(static_cast<qsizetype>(span.value_begin), static_cast<qsizetype>(span.value_end - span.value_begin));
    // Blanks inside the quotes are leading blanks of the value too.
    return span.quoted ? without_leading_blanks(value) : value;
}

bool load_settings(const QString& path, ReviewSettings& s, const ReviewSettings& defaults, QStringList* missing,
                   QString* error) {
    s = defaults;
    if (missing) missing->clear();

    const QFileInfo info(path);
    if (!info.exists()) {
        if (missing) {
            for (const Field& f : FIELDS) missing->append(QLatin1String(f.name));
        }
        return true;
    }
    if (info.isDir()) {
        set_error(error, QStringLiteral("settings file %1 is a folder").arg(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        set_error(error, QStringLiteral("cannot read settings file %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        set_error(error, QStringLiteral("cannot read settings file %1: %2").arg(path, file.errorString()));
        return false;
    }
    // fromUtf8 skips a byte order mark at the start.
    const QStringList lines = split_lines(QString::fromUtf8(bytes));
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        const auto index = static_cast<qsizetype>(i);
        if (index < lines.size())
            s.*FIELDS[i].member = settings_record_value(lines.at(index));
        else if (missing)
            missing->append(QLatin1String(FIELDS[i].name));
    }
    return true;
}

namespace {

// The lines of the file at `path` after its fourth, each with its line end;
// empty when there is no such file or it cannot be read (then nothing is kept).
QString lines_after_the_settings(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = split_lines(QString::fromUtf8(file.readAll()));
    QString kept;
    for (qsizetype i = qsizetype(FIELDS.size()); i < lines.size(); ++i) kept += lines.at(i) + QLatin1Char('\n');
    return kept;
}

}  // namespace

bool save_settings(const QString& path, const ReviewSettings& s, QString* error) {
    QString text;
    for (const Field& f : FIELDS) {
        // Leading blanks are not kept: the reader drops them (a computer
        // typed as " PC1" is saved and read back as "PC1").
        QString value = without_leading_blanks(s.*f.member);
        if (f.member == &ReviewSettings::txtDatabase) value = database_without_password(value);
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
            set_error(
                error,
                QStringLiteral("setting %1 contains a line break and cannot be saved").arg(QLatin1String(f.name)));
            return false;
        }
        if (needs_quotes(value)) {
            if (value.contains(QUOTE)) {
                set_error(error, QStringLiteral("setting %1 contains a double quote together with a "
                                                "comma or a leading quote, and cannot be saved")
                                     .arg(QLatin1String(f.name)));
                return false;
            }
            text += QUOTE + value + QUOTE;
        } else {
            text += value;
        }
        text += QLatin1Char('\n');
    }

    text += lines_after_the_settings(path);

    // Written whole under a temporary name and renamed: a full disk or a
    // vanished folder leaves the old file as it was.
    const QByteArray bytes = text.toUtf8();
    const std::string name = QFile::encodeName(path).toStdString();
    std::string failure;
    if (!files::write_atomically(name, std::string_view(bytes.constData(), std::size_t(bytes.size())), &failure)) {
        const std::string prefix = name + ": cannot be written: ";
        const QString reason =
            QString::fromLocal8Bit(failure.rfind(prefix, 0) == 0 ? failure.substr(prefix.size()) : failure);
        set_error(error, QStringLiteral("cannot write settings file %1: %2").arg(path, reason));
        return false;
    }
    return true;
}

SpeciesNames::SpeciesNames() {
    for (const char* code : {"P", "PPHO", "hp"}) add(QLatin1String(code), HARBOUR_PORPOISE);
}

void SpeciesNames::add(const QString& code, const QString& name) {
    const QString key = code.toLower();
    for (auto& [c, n] : names_)
        if (c == key) {
            n = name;
            return;
        }
    names_.append({key, name});
}

QString SpeciesNames::name_of(const QString& code) const {
    const QString key = code.toLower();
    for (const auto& [c, n] : names_)
        if (c == key) return n;
    return code;
}

QList<std::pair<QString, QString>> SpeciesNames::entries() const { return names_; }

bool load_species_names(const QString& path, SpeciesNames& names, QString* error) {
    names = SpeciesNames();
    QFile file(path);
    if (!QFileInfo::exists(path)) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        set_error(error, QStringLiteral("cannot read settings file %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QStringList lines = split_lines(QString::fromUtf8(file.readAll()));
    bool in_section = false;
    SpeciesNames read;
    for (qsizetype i = qsizetype(FIELDS.size()); i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            in_section = line.compare(QLatin1String("[species]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!in_section || line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString code = equals < 0 ? QString() : line.left(equals).trimmed();
        const QString name = equals < 0 ? QString() : line.mid(equals + 1).trimmed();
        if (code.isEmpty() || name.isEmpty()) {
            set_error(error, QStringLiteral("%1 line %2, section [species]: \"%3\" is not \"CODE = NAME\" (a "
                                            "species code, an equals sign and the name it is counted under)")
                                 .arg(path)
                                 .arg(i + 1)
                                 .arg(lines.at(i)));
            return false;
        }
        read.add(code, name);
    }
    names = read;
    return true;
}

}  // namespace lumbrith::review
