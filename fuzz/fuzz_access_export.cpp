// The text mdbtools writes for the Access import: mdb-export's CSV of one
// table, read in pieces as it arrives from the process, then converted row by
// row. The first byte picks the table and the size of the pieces.
#include <vector>

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include "fuzz/fuzz_support.h"
#include "review/core/mdb_import.h"

using namespace lumbrith::fuzz;
using namespace lumbrith::review;

namespace {

// Feeds `text` to one MdbCsvReader in slices of `piece` bytes, stopping at the first refused
// slice; otherwise the result of finish decides.
bool read_all(const QByteArray& text, qsizetype piece, std::vector<CsvRecord>& records, QString& error) {
    MdbCsvReader reader;
    for (qsizetype at = 0; at < text.size(); at += piece)
        if (!reader.feed(text.mid(at, piece), &records, &error)) return false;
    return reader.finish(&records, &error);
}

// Records match only when their counts, each field's text and each field's quoted flag all agree.
bool same(const std::vector<CsvRecord>& a, const std::vector<CsvRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size()) return false;
        for (std::size_t f = 0; f < a[r].size(); ++f)
            if (a[r][f].text != b[r][f].text || a[r][f].quoted != b[r][f].quoted) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte is split: modulo 3 picks the table, and the quotient modulo 16 gives a piece
    // size of 1 to 16 bytes; e.g. byte 50 gives table 2 and piece 1 + 16 % 16 = 1.
    const MdbTable table = static_cast<MdbTable>(data[0] % 3);
    const qsizetype piece = 1 + data[0] / 3 % 16;
    const QByteArray text(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    std::vector<CsvRecord> whole, pieces;
    QString whole_error, pieces_error;
    // A piece one byte longer than the text feeds it as a single slice (empty text feeds nothing),
    // the reference the sliced read must match.
    const bool ok = read_all(text, text.size() + 1, whole, whole_error);
    require(read_all(text, piece, pieces, pieces_error) == ok, "reading in pieces decides otherwise than at once");
    if (!ok) {
        require(!whole_error.isEmpty() && whole_error == pieces_error, "refusals differ or are empty",
                whole_error.toStdString() + " / " + pieces_error.toStdString());
        return 0;
    }
    require(same(whole, pieces), "reading in pieces gives other records than at once");
    if (whole.empty()) return 0;

    MdbRowConverter converter(table);
    QString error;
    // Record 0 is the header; later rows are converted against the fields it sets.
    if (!converter.set_header(whole[0], &error)) {
        require(!error.isEmpty(), "a refused header without a message");
        return 0;
    }
    const qsizetype fields = converter.fields().size();
    // Rows are numbered from 1, their index in `whole`; each must give one value per field or an
    // error naming the table.
    for (std::size_t r = 1; r < whole.size(); ++r) {
        QVariantList values;
        error.clear();
        if (converter.convert(whole[r], static_cast<qint64>(r), &values, &error))
            require(values.size() == fields, "a converted row with another number of values than fields");
        else
            require(error.contains(converter.table_name()), "a refused row that does not name the table",
                    error.toStdString());
    }
    return 0;
}
