// A minimal writer of Access 2000 (Jet4) database files, for test fixtures.
//
// It writes what a reader of the format needs to list the tables and read
// their rows: the database definition page, the catalogue table MSysObjects
// (its definition always on page 2), one definition page per table, the
// tables' data pages and their page usage maps. No indexes, no long values
// (memo/OLE), no properties. Every table and its rows must fit the page
// limits of the format (a row within one 4096-byte page, a table definition
// within one page, at most 59 * 8 pages per table).
//
// The layout of the pages follows the Jet4 format notes of the mdbtools
// project (HACKING.md): little-endian integers, UCS-2 text, a date-time as
// the days since 1899-12-30 in a double.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace jet4 {

enum class Type {
    Long,      // 32-bit integer
    Double,    // 64-bit floating point
    DateTime,  // date and time of day
    Text,      // text up to 255 characters
};

struct Column {
    QString name;
    Type type;
};

// One value; the alternative must match the column's type (std::monostate is
// a Null in any column).
using Value = std::variant<std::monostate, std::int32_t, double, QDateTime, QString>;

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
};

// Writes a new file at `path` holding `tables`. False with a message when a
// value does not match its column or a row or table exceeds the limits.
bool write(const QString& path, const std::vector<Table>& tables, QString* error);

}  // namespace jet4
