// The density and abundance table of an imported survey: the legs placed in
// their strata, the fit's strip widths, and the table as printed text, JSON,
// CSV and the report's cells, all four from one list of columns.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/core/abundance.h"
#include "analysis/core/strata.h"

namespace lumbrith::analysis {

struct FitResult;

// A value of a printed table: six significant digits, "-" where it cannot be
// formed (the JSON and CSV carry every digit).
std::string printed_cell(const std::optional<double>& v);

// Rows of cells as lines of columns padded to their widest cell, the first
// column left-aligned and the others right-aligned.
std::string aligned_rows(const std::vector<std::vector<std::string>>& rows);

// What --strata and --areas give a run: the imported survey's effort legs,
// the stratum and unit of each, and the strata's areas.
struct StrataRun {
    std::vector<SurveyLeg> legs;
    Strata strata;
    std::vector<StratumArea> areas;
    std::vector<StratumSize> sizes() const;
};

// The outputs of the table. The JSON record and the CSV line carry every
// column, under its key, in the order of the list; the printed table and the
// report show the columns that give them a header.
enum class TableOutput { Printed, Csv, Json, Report };

// The parts of the printed table a column shows in (a set of them).
enum PrintedPart : unsigned {
    NOT_PRINTED = 0,
    EFFORT_PART = 1,
    DENSITY_PART = 2,
    ABUNDANCE_PART = 4,
    ESTIMATE_PARTS = DENSITY_PART | ABUNDANCE_PART,  // density and abundance alike
};

// One column of the density and abundance table. The stratum's name leads
// every output as the row's name and is no column of the list.
struct AbundanceColumn {
    // The row's value: an int field is a count, written as a whole number in
    // the report.
    using Field = std::variant<double AbundanceRow::*, int AbundanceRow::*, std::optional<double> AbundanceRow::*>;

    const char* key = "";  // JSON record and CSV header
    Field value;
    const char* printed = nullptr;  // header in the printed table, nullptr: not printed
    unsigned parts = NOT_PRINTED;   // the printed parts that show it (PrintedPart)
    int place = 0;                  // its place in each of those parts, from the left
    const char* label = nullptr;    // header in the report, with the unit; nullptr: not in the report
    bool bootstrap = false;         // only in a table with a bootstrap within strata
};

// The columns, in the order of the JSON record and the CSV (the report shows
// its columns in this order too). A new column is one entry here and its
// value in AbundanceRow.
const std::vector<AbundanceColumn>& abundance_columns();

// The columns `output` shows of a table with (or without) a bootstrap, in the
// list's order: the JSON and the CSV every column, the printed table those
// with a header and a part, the report those with a label; the bootstrap's
// only with a bootstrap.
std::vector<const AbundanceColumn*> shown_columns(TableOutput output, bool bootstrap);

// The column's value in `row`; empty where it cannot be formed.
std::optional<double> column_value(const AbundanceColumn& column, const AbundanceRow& row);

// The column's cell of `row` as `output` writes it (before any escaping):
// printed, six significant digits or "-" (printed_cell); CSV, every digit or
// empty; JSON, every digit or null; report, as printed, a count as a whole
// number.
std::string column_cell(const AbundanceColumn& column, const AbundanceRow& row, TableOutput output);

// The strata's rows, then the total.
std::vector<const AbundanceRow*> table_rows(const AbundanceTable& table);

// The table from the fit `r`: ESW and ESWMOD, their covariance when --sd
// formed it, and the detection df (the counted sightings less the `free`
// parameters).
AbundanceTable abundance_table(const StrataRun& s, const FitResult& r, int free);

// The survey's legs as the estimates take them, each with the stratum and unit
// the strata file gives it (the readers have checked that every leg has one).
std::vector<EffortLeg> effort_legs(const std::vector<SurveyLeg>& legs, const Strata& strata);

// The table as printed, for a person to read, in three parts as the
// distance-sampling packages print it: effort and encounter rate, density, and
// abundance, each a heading line with its units, a line of column names, then
// one line per stratum and the total, in aligned columns of six significant
// digits, "-" where a value cannot be formed; with a bootstrap its SE and
// percentile interval beside the analytic ones; then the notes
// ("note: STRATUM: ...").
std::string abundance_text(const AbundanceTable& table);

// The JSON value under the key "abundance": {"strata": [...], "total": {...}};
// a value that cannot be formed is null. With a bootstrap every record also has
// bootstrap_density_se, _lcl, _ucl and bootstrap_abundance_se, _lcl, _ucl, and
// "bootstrap_replicates" gives the replicates behind them.
std::string abundance_json(const AbundanceTable& table);

// The table as CSV (--csv FILE): a header line with the keys of a JSON record
// in their order, then one line per stratum and the total. A value that cannot
// be formed is an empty cell; numbers are the shortest text that reads back as
// the same double, with '.' as decimal point whatever the locale. A stratum
// name holding a comma, a quote or a line break is quoted, its quotes doubled.
std::string abundance_csv(const AbundanceTable& table);

}  // namespace lumbrith::analysis
