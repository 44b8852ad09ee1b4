// One connection of Qt's SQL module to a survey database, removed with the
// object.
//
// Qt keeps the connections of a program in one list, by name. Every
// connection the review tool makes (the window's survey database, a schema
// being created, an Access import being written) has a name of its own,
// "lumbrith-review-<kind>-<n>", so that none ever meets another.
#pragma once

#include <QString>

class QSqlDatabase;

namespace lumbrith::review {

class DbConnection {
public:
    // A new connection name of `kind` ("survey", "schema", ...); nothing is
    // connected yet.
    explicit DbConnection(const char* kind);
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    const QString& name() const { return name_; }

    // Adds the connection through the Qt SQL driver `driver` and returns it,
    // not yet opened; invalid when the driver is not available.
    QSqlDatabase add(const QString& driver);

    // The connection as added, without opening it; invalid when none is.
    QSqlDatabase database() const;

    // Closes and removes the connection, when one is added; every
    // QSqlDatabase handle on it must be gone first. A later add() connects
    // the same name again.
    void drop();

private:
    QString name_;
};

}  // namespace lumbrith::review
