// Connections to a survey database; see db_connection.h.
#include "review/core/db_connection.h"

#include <QSqlDatabase>

#include <atomic>

namespace lumbrith::review {

namespace {

// Gives each DbConnection a name of its own in Qt's connection list, numbered by a shared atomic
// counter, and removes that connection with the object; add registers a driver under the name,
// database fetches it unopened, drop closes and removes it.
QString next_connection_name(const char* kind) {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("lumbrith-review-%1-%2").arg(QLatin1String(kind)).arg(++counter);
}

}  // namespace

DbConnection::DbConnection(const char* kind) : name_(next_connection_name(kind)) {}

DbConnection::~DbConnection() { drop(); }

QSqlDatabase DbConnection::add(const QString& driver) { return QSqlDatabase::addDatabase(driver, name_); }

QSqlDatabase DbConnection::database() const { return QSqlDatabase::database(name_, false); }

void DbConnection::drop() {
    if (!QSqlDatabase::contains(name_)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

}  // namespace lumbrith::review
