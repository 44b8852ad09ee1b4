// Minimal Jet4 writer for test fixtures; see jet4_writer.h.
#include "tests/review/jet4_writer.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <array>
#include <cstring>

namespace jet4 {

namespace {

constexpr int PAGE_BYTES = 4096;
constexpr int DATA_HEADER = 14;    // page type .. row count, then the row offsets
constexpr int MAP_SIZE = 64;       // bytes of a table's page usage map
constexpr int CATALOGUE_TDEF = 2;  // MSysObjects' definition page

using Page = std::array<unsigned char, PAGE_BYTES>;

// Stores v as two bytes, low byte first, keeping only its low 16 bits, so offsets and counts
// passed here must stay below 65536.
void put16(unsigned char* p, int v) {
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

// Stores v low byte first, e.g. 0x01020304 becomes the bytes 04 03 02 01 whatever the host's byte
// order.
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

// memcpy takes the IEEE bit pattern of v without a type-punning cast, and the loop stores it low
// byte first, matching put32.
void put_double(unsigned char* p, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xff);
}

// UCS-2 little endian, as Jet4 stores text.
std::vector<unsigned char> ucs2(const QString& text) {
    // Each QChar gives two bytes, low then high, so n UTF-16 units give 2n bytes; a surrogate pair
    // stays as two units.
    std::vector<unsigned char> out;
    for (const QChar c : text) {
        out.push_back(static_cast<unsigned char>(c.unicode() & 0xff));
        out.push_back(static_cast<unsigned char>(c.unicode() >> 8));
    }
    return out;
}

// Days since 1899-12-30, the fraction being the time of day.
double access_date(const QDateTime& tm) {
    // Example: 1900-01-01 06:00 is 2 days after the epoch plus 21600000 / 86400000, giving 2.25.
    const qint64 days = QDate(1899, 12, 30).daysTo(tm.date());
    return static_cast<double>(days) + tm.time().msecsSinceStartOfDay() / 86400000.0;
}

// Column type codes and fixed sizes of the format.
int type_code(Type t) {
    // Text leaves the switch with break and gets the final return's code.
    switch (t) {
        case Type::Long:
            return 0x04;
        case Type::Double:
            return 0x07;
        case Type::DateTime:
            return 0x08;
        case Type::Text:
            break;
    }
    return 0x0a;
}

bool is_fixed(Type t) { return t != Type::Text; }

// Width in the fixed area of a row; text gets 0 because its bytes go in the variable area.
int fixed_size(Type t) {
    switch (t) {
        case Type::Long:
            return 4;
        case Type::Double:
        case Type::DateTime:
            return 8;
        case Type::Text:
            break;
    }
    return 0;
}

// The catalogue's own columns, as readers look them up by name.
const std::vector<Column>& catalogue_columns() {
    // Built once on first call and returned by reference. The order matters: pack_row and
    // tdef_page number columns by position, and write builds each catalogue row as Id, Name, Type,
    // Flags, LvProp.
    static const std::vector<Column> cols{
        {QStringLiteral("Id"), Type::Long},     {QStringLiteral("Name"), Type::Text},
        {QStringLiteral("Type"), Type::Long},   {QStringLiteral("Flags"), Type::Long},
        {QStringLiteral("LvProp"), Type::Text},  // properties: always Null here
    };
    return cols;
}

// Packs one row: column count, fixed columns, variable columns, end of
// data, variable column offsets (last first), variable column count, null
// mask (a set bit is a value present).
bool pack_row(const std::vector<Column>& cols, const std::vector<Value>& row, std::vector<unsigned char>* out,
              QString* error) {
    // Values match columns by index, so a row of the wrong length is rejected before out is
    // touched.
    if (row.size() != cols.size()) {
        *error = QStringLiteral("row has %1 values for %2 columns").arg(row.size()).arg(cols.size());
        return false;
    }
    std::vector<unsigned char>& r = *out;
    // Reuses the caller's buffer: assign clears it and leaves the two bytes for the column count.
    r.assign(2, 0);
    put16(r.data(), static_cast<int>(cols.size()));
    // Marks the columns whose null-mask bit is set; a Null value leaves its entry false.
    std::vector<bool> present(cols.size(), false);

    // First pass, over fixed columns in column order. Each takes its full width even when Null
    // (left as zeros), so its position matches the offset tdef_page records.
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const Type t = cols[i].type;
        if (!is_fixed(t)) continue;
        const std::size_t at = r.size();
        r.resize(at + static_cast<std::size_t>(fixed_size(t)), 0);
        const Value& v = row[i];
        if (std::holds_alternative<std::monostate>(v)) continue;
        present[i] = true;
        // A negative Long is stored as two's complement through the unsigned cast, e.g. -1 becomes
        // ff ff ff ff.
        if (t == Type::Long && std::holds_alternative<std::int32_t>(v))
            put32(&r[at], static_cast<std::uint32_t>(std::get<std::int32_t>(v)));
        else if (t == Type::Double && std::holds_alternative<double>(v))
            put_double(&r[at], std::get<double>(v));
        else if (t == Type::DateTime && std::holds_alternative<QDateTime>(v))
            put_double(&r[at], access_date(std::get<QDateTime>(v)));
        else {
            *error = QStringLiteral("value of column %1 does not match its type").arg(cols[i].name);
            return false;
        }
    }
    // Second pass: each text column records its start even when Null, so a Null text gets zero
    // length (its offset equals the next one).
    std::vector<int> var_offsets;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (is_fixed(cols[i].type)) continue;
        var_offsets.push_back(static_cast<int>(r.size()));
        const Value& v = row[i];
        if (std::holds_alternative<std::monostate>(v)) continue;
        if (!std::holds_alternative<QString>(v)) {
            *error = QStringLiteral("value of column %1 does not match its type").arg(cols[i].name);
            return false;
        }
        present[i] = true;
        const std::vector<unsigned char> text = ucs2(std::get<QString>(v));
        // 510 bytes is 255 UTF-16 units, the same length tdef_page declares for text columns.
        if (text.size() > 510) {
            *error = QStringLiteral("text of column %1 longer than 255 characters").arg(cols[i].name);
            return false;
        }
        r.insert(r.end(), text.begin(), text.end());
    }
    // The trailer is written only when there are text columns. Example: columns Long, Text with 7
    // and "ab": count (2 bytes) and Long (4) end at 6, the text ends at 10, so the trailer is 0a
    // 00, 06 00, 01 00 and the mask is 03.
    if (!var_offsets.empty()) {
        const int eod = static_cast<int>(r.size());
        r.resize(r.size() + 2);
        put16(&r[r.size() - 2], eod);
        for (auto it = var_offsets.rbegin(); it != var_offsets.rend(); ++it) {
            r.resize(r.size() + 2);
            put16(&r[r.size() - 2], *it);
        }
        r.resize(r.size() + 2);
        put16(&r[r.size() - 2], static_cast<int>(var_offsets.size()));
    }
    // One bit per column, rounded up to whole bytes (5 columns take 1 byte, 9 take 2); column i
    // uses bit i%8 of byte i/8.
    std::vector<unsigned char> mask((cols.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (present[i]) mask[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    r.insert(r.end(), mask.begin(), mask.end());
    return true;
}

// A data page of table `tdef`, its rows stored from the end of the page down.
class DataPage {
public:
    // Sets the type byte and a flag byte, and stores the owning definition page at offset 4;
    // update_header keeps the free space and row count current.
    explicit DataPage(std::uint32_t tdef) {
        page_.fill(0);
        page_[0] = 0x01;
        page_[1] = 0x01;
        put32(&page_[4], tdef);
        update_header();
    }
    // A row needs its own bytes plus one more 2-byte slot in the offset table. Rows grow down from
    // end_ and slots grow up from DATA_HEADER; an empty page has 4096 - 16 = 4080 bytes of room.
    bool fits(std::size_t size) const {
        const int header_end = DATA_HEADER + 2 * (rows_ + 1);
        return static_cast<int>(size) <= end_ - header_end;
    }
    // Callers must check fits first, since add does not. It returns the row's index on this page,
    // which add_maps turns into a page/row pointer.
    int add(const std::vector<unsigned char>& row) {
        end_ -= static_cast<int>(row.size());
        std::memcpy(&page_[static_cast<std::size_t>(end_)], row.data(), row.size());
        put16(&page_[static_cast<std::size_t>(DATA_HEADER + 2 * rows_)], end_);
        ++rows_;
        update_header();
        return rows_ - 1;
    }
    const Page& page() const { return page_; }

private:
    void update_header() {
        // Free space is the gap between the end of the offset table and the lowest row.
        put16(&page_[2], end_ - (DATA_HEADER + 2 * rows_));
        put16(&page_[12], rows_);
    }
    Page page_{};
    int rows_ = 0;
    int end_ = PAGE_BYTES;
};

// A type-0 page usage map: type byte, first page, one bit per page.
std::vector<unsigned char> usage_map(const std::vector<std::uint32_t>& pages) {
    // Page p is bit p%8 of byte 5+p/8; bytes 0 to 4 stay zero, so bit 0 of byte 5 is page 0.
    // Sixty-four bytes cover pages 0 to 471, the limit write checks before calling.
    std::vector<unsigned char> map(MAP_SIZE, 0);
    for (std::uint32_t p : pages) map[5 + p / 8] |= static_cast<unsigned char>(1u << (p % 8));
    return map;
}

// The table definition page.
bool tdef_page(const std::vector<Column>& cols, bool system, std::uint32_t rows, std::uint32_t usage_pg_row,
               std::uint32_t free_pg_row, Page* out, QString* error) {
    // Zeroing the whole page first leaves every field not set below at 0.
    Page& p = *out;
    p.fill(0);
    p[0] = 0x02;
    p[1] = 0x01;
    put32(&p[16], rows);
    p[40] = system ? 0x53 : 0x4e;
    int var_cols = 0;
    for (const Column& c : cols) var_cols += is_fixed(c.type) ? 0 : 1;
    put16(&p[41], static_cast<int>(cols.size()));
    put16(&p[43], var_cols);
    put16(&p[45], static_cast<int>(cols.size()));
    put32(&p[55], usage_pg_row);
    put32(&p[59], free_pg_row);

    // Column entries of 25 bytes each start at 63; the names follow right after the last entry.
    std::size_t pos = 63;
    // Offset of each fixed column within the fixed area, in pack_row's order; for Long then Double
    // it gives 0 and 4.
    int fixed_offset = 0;
    int var_index = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        unsigned char* e = &p[pos];
        const Type t = cols[i].type;
        e[0] = static_cast<unsigned char>(type_code(t));
        put16(&e[5], static_cast<int>(i));          // column number
        put16(&e[9], static_cast<int>(i));          // column number in the row
        if (t == Type::Text) put16(&e[11], 0x409);  // general sort order
        if (is_fixed(t)) {
            e[15] = 0x01 | 0x02;  // fixed length, may be Null
            put16(&e[21], fixed_offset);
            put16(&e[23], fixed_size(t));
            fixed_offset += fixed_size(t);
        } else {
            e[15] = 0x02;
            // Text columns are numbered in column order, which is also the order of pack_row's
            // variable offsets.
            put16(&e[7], var_index++);
            put16(&e[23], 510);
        }
        pos += 25;
    }
    for (const Column& c : cols) {
        const std::vector<unsigned char> name = ucs2(c.name);
        // Each name is a 2-byte byte length followed by its UCS-2 bytes; a name that would run
        // past the page end fails the write.
        if (pos + 2 + name.size() > PAGE_BYTES) {
            *error = QStringLiteral("table definition larger than a page");
            return false;
        }
        put16(&p[pos], static_cast<int>(name.size()));
        std::memcpy(&p[pos + 2], name.data(), name.size());
        pos += 2 + name.size();
    }
    put32(&p[8], static_cast<std::uint32_t>(pos - 8));     // length of the definition
    put16(&p[2], static_cast<int>(PAGE_BYTES - pos - 8));  // free space minus 8
    return true;
}

// The database definition page: "Standard Jet DB", version 1 (Jet4), and a
// header area that readers decrypt with a fixed RC4 key; it is written as the
// key stream itself, so that it decrypts to zeros (no database key, no
// password).
Page header_page() {
    Page p{};
    p.fill(0);
    p[1] = 0x01;
    std::memcpy(&p[4], "Standard Jet DB", 15);
    p[0x14] = 0x01;

    // Key schedule: s starts as the identity permutation and is shuffled once per byte, cycling
    // through the 4 key bytes.
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};  // 0x6b39dac7, little endian
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        j = (j + key[i % 4] + s[i]) & 0xff;
        std::swap(s[i], s[j]);
    }
    unsigned x = 0, y = 0;
    // Output stage: each step updates x and y, swaps two entries and writes the next stream byte
    // to 0x18+n, 128 bytes in all.
    for (int n = 0; n < 128; ++n) {
        x = (x + 1) & 0xff;
        y = (y + s[x]) & 0xff;
        std::swap(s[x], s[y]);
        p[static_cast<std::size_t>(0x18 + n)] = s[(s[x] + s[y]) & 0xff];
    }
    return p;
}

}  // namespace

bool write(const QString& path, const std::vector<Table>& tables, QString* error) {
    // Collects helper errors, which get the table or catalogue name in front before being copied
    // to *error.
    QString failure;
    // Pages 0 (header), 1 (usage maps), 2 (catalogue definition), 3
    // (catalogue rows), then per table its definition and its data pages.
    std::vector<Page> pages(4);
    // Pages 1 and 3 are left blank here and filled only after all tables are done, since their
    // rows are added along the way.
    pages[0] = header_page();
    // Usage maps are stored as rows of an ordinary data page, so each map is addressed by page and
    // row.
    DataPage maps(0);
    DataPage catalogue_rows(CATALOGUE_TDEF);

    // Adds the two maps of a table to page 1; returns their page/row pointers.
    const auto add_maps = [&](const std::vector<std::uint32_t>& data_pages, std::uint32_t* usage, std::uint32_t* free) {
        // Adds two rows per table: the used data pages, then an empty free-space map. Each pointer
        // holds page 1 above the low byte and the row index in it, e.g. row 2 gives 0x102.
        const int u = maps.add(usage_map(data_pages));
        const int f = maps.add(usage_map({}));
        *usage = (1u << 8) | static_cast<std::uint32_t>(u);
        *free = (1u << 8) | static_cast<std::uint32_t>(f);
    };

    std::vector<std::vector<Value>> catalogue;
    for (const Table& table : tables) {
        // The definition page is reserved before the table's data pages, so it comes right before
        // them; tdef_page fills it once the map pointers exist.
        const auto tdef = static_cast<std::uint32_t>(pages.size());
        pages.emplace_back();
        std::vector<std::uint32_t> data_pages;
        DataPage current(tdef);
        bool current_used = false;
        std::vector<unsigned char> row;
        for (const std::vector<Value>& values : table.rows) {
            if (!pack_row(table.columns, values, &row, &failure)) {
                *error = QStringLiteral("table %1: %2").arg(table.name, failure);
                return false;
            }
            // When the row does not fit, the full page is stored and a fresh one started. A row
            // that fails to fit an empty page can never fit, so the write fails.
            if (!current.fits(row.size())) {
                if (!current_used) {
                    *error = QStringLiteral("table %1: row larger than a page").arg(table.name);
                    return false;
                }
                data_pages.push_back(static_cast<std::uint32_t>(pages.size()));
                pages.push_back(current.page());
                current = DataPage(tdef);
            }
            current.add(row);
            current_used = true;
        }
        // A table with no rows gets no data page, only its definition and an empty usage map.
        if (current_used) {
            data_pages.push_back(static_cast<std::uint32_t>(pages.size()));
            pages.push_back(current.page());
        }
        // Page numbers only grow, so checking the last one is enough: (64 - 5) * 8 = 472 pages,
        // numbered 0 to 471, fit in one map.
        if (!data_pages.empty() && data_pages.back() >= (MAP_SIZE - 5) * 8) {
            *error = QStringLiteral("table %1: too many pages for a usage map").arg(table.name);
            return false;
        }
        std::uint32_t usage = 0, free = 0;
        add_maps(data_pages, &usage, &free);
        if (!tdef_page(table.columns, false, static_cast<std::uint32_t>(table.rows.size()), usage, free, &pages[tdef],
                       &failure)) {
            *error = QStringLiteral("table %1: %2").arg(table.name, failure);
            return false;
        }
        // Catalogue row: Id = definition page, Type 1 = table, Flags 0 = user table.
        catalogue.push_back(
            {static_cast<std::int32_t>(tdef), table.name, std::int32_t{1}, std::int32_t{0}, std::monostate{}});
    }

    // All catalogue rows go on page 3; if they overflow it, the write fails instead of adding
    // pages.
    std::vector<unsigned char> row;
    for (const std::vector<Value>& values : catalogue) {
        // failure is still empty unless pack_row set it, so an empty message means page 3 was
        // full.
        if (!pack_row(catalogue_columns(), values, &row, &failure) || !catalogue_rows.fits(row.size())) {
            *error =
                QStringLiteral("catalogue: %1").arg(failure.isEmpty() ? QStringLiteral("too many tables") : failure);
            return false;
        }
        catalogue_rows.add(row);
    }
    std::uint32_t usage = 0, free = 0;
    // The catalogue's only data page is 3; its maps are added after those of every table.
    add_maps({3}, &usage, &free);
    if (!tdef_page(catalogue_columns(), true, static_cast<std::uint32_t>(catalogue.size()), usage, free,
                   &pages[CATALOGUE_TDEF], &failure)) {
        *error = QStringLiteral("catalogue: %1").arg(failure);
        return false;
    }
    // Copied only now, after every map row and catalogue row has been added.
    pages[1] = maps.page();
    pages[3] = catalogue_rows.page();

    QFile file(path);
    // NewOnly makes open fail if the file already exists, so an existing file is never
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
        return false;
    }
    // Pages are written in index order, so page n starts at n * 4096 bytes; a failed write leaves
    // a partial file behind.
    for (const Page& p : pages) {
        if (file.write(reinterpret_cast<const char*>(p.data()), PAGE_BYTES) != PAGE_BYTES) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
}

}  // namespace jet4
