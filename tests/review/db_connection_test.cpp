// The review tool's connections to Qt's SQL module: each has a name of its
// own, is added only when asked, and is gone from Qt's list of connections
// once dropped or once its object dies.
#include "review/core/db_connection.h"

#include "tests/support/qt_text.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using lumbrith::review::DbConnection;
using lumbrith::testing::s;

TEST(DbConnection, EveryObjectHasANameOfItsOwnThatNamesItsKind) {
    const DbConnection a("survey"), b("survey"), c("schema");
    EXPECT_NE(a.name(), b.name());
    for (const DbConnection* connection : {&a, &b}) {
        EXPECT_TRUE(connection->name().startsWith(QStringLiteral("lumbrith-review-survey-"))) << s(connection->name());
    }
    EXPECT_TRUE(c.name().startsWith(QStringLiteral("lumbrith-review-schema-"))) << s(c.name());
    EXPECT_NE(c.name(), a.name());
    EXPECT_NE(c.name(), b.name());
}

TEST(DbConnection, NothingIsConnectedUntilAdded) {
    const DbConnection connection("survey");
    EXPECT_FALSE(QSqlDatabase::contains(connection.name()));
    EXPECT_FALSE(connection.database().isValid());
    EXPECT_FALSE(QSqlDatabase::contains(connection.name()));  // looking did not add it
}

TEST(DbConnection, AnAddedConnectionIsRemovedWhenTheObjectDies) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString name;
    {
        DbConnection connection("survey");
        name = connection.name();
        {
            QSqlDatabase db = connection.add(QStringLiteral("QSQLITE"));
            ASSERT_TRUE(db.isValid());
            db.setDatabaseName(dir.filePath(QStringLiteral("a.sqlite")));
            ASSERT_TRUE(db.open());
        }
        EXPECT_TRUE(QSqlDatabase::contains(name));
        // database() hands back the added connection, as it is (open).
        EXPECT_TRUE(connection.database().isOpen());
        EXPECT_EQ(s(connection.database().connectionName()), s(name));
    }
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST(DbConnection, TwoConnectionsOfOneKindReachTwoDatabases) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DbConnection a("survey"), b("survey");
    const QString files[] = {dir.filePath(QStringLiteral("a.sqlite")), dir.filePath(QStringLiteral("b.sqlite"))};
    DbConnection* connections[] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        QSqlDatabase db = connections[i]->add(QStringLiteral("QSQLITE"));
        db.setDatabaseName(files[i]);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE t (x)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO t VALUES (%1)").arg(i + 1)));
    }
    for (int i = 0; i < 2; ++i) {
        QSqlDatabase db = connections[i]->database();
        EXPECT_EQ(s(db.databaseName()), s(files[i]));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT x FROM t")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), i + 1);
    }
}

TEST(DbConnection, DropRemovesTheConnectionAndALaterAddTakesTheSameName) {
    DbConnection connection("schema");
    connection.drop();  // nothing added: nothing to do
    EXPECT_FALSE(QSqlDatabase::contains(connection.name()));

    EXPECT_TRUE(connection.add(QStringLiteral("QSQLITE")).isValid());
    ASSERT_TRUE(QSqlDatabase::contains(connection.name()));
    connection.drop();
    EXPECT_FALSE(QSqlDatabase::contains(connection.name()));
    EXPECT_FALSE(connection.database().isValid());

    EXPECT_TRUE(connection.add(QStringLiteral("QSQLITE")).isValid());
    EXPECT_TRUE(QSqlDatabase::contains(connection.name()));
    EXPECT_EQ(s(connection.database().connectionName()), s(connection.name()));
}

TEST(DbConnection, AMissingDriverGivesAnInvalidConnectionThatIsStillRemoved) {
    QString name;
    {
        DbConnection connection("survey");
        name = connection.name();
        const QSqlDatabase db = connection.add(QStringLiteral("QNOSUCHDRIVER"));
        EXPECT_FALSE(db.isValid());
        EXPECT_TRUE(QSqlDatabase::contains(name));  // Qt lists it all the same
    }
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

}  // namespace
