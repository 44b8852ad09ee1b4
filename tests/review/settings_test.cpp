// Tests of review.ini reading and writing on real files in a temporary folder.
#include "review/core/settings.h"
#include "tests/support/qt_text.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using lumbrith::review::load_settings;
using lumbrith::review::load_species_names;
using lumbrith::review::ReviewSettings;
using lumbrith::review::save_settings;
using lumbrith::review::settings_record_value;
using lumbrith::review::SpeciesNames;

using ::lumbrith::testing::s;

std::string show(const ReviewSettings& v) {
    return "[" + s(v.txtPath) + "|" + s(v.txtDatabase) + "|" + s(v.txtMap) + "|" + s(v.txtComputer) + "]";
}

const ReviewSettings DEFAULTS{QStringLiteral("/default/"), QStringLiteral("default.sqlite"),
                              QStringLiteral("default.map"), QStringLiteral("DEF")};

const QStringList ALL_FIELDS{QStringLiteral("txtPath"), QStringLiteral("txtDatabase"), QStringLiteral("txtMap"),
                             QStringLiteral("txtComputer")};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("review.ini"));
    }

    void write_raw(const QByteArray& bytes) {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray read_raw() {
        QFile f(path_);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QTemporaryDir dir_;
    QString path_;
};

// Values as the window would hold them, saved at close and read at the next
// load. Every value comes back whole, commas included; leading blanks are
// dropped, as the reader drops them.
TEST_F(SettingsTest, RoundTripKeepsEveryValueButLeadingBlanks) {
    struct Case {
        ReviewSettings saved;
        ReviewSettings back;
    };
    const std::vector<Case> cases{
        {{"/srv/survey/", "survey.sqlite", "coast.map", "C"}, {"/srv/survey/", "survey.sqlite", "coast.map", "C"}},
        {{"/home/ann/survey data 2005/", "flights june.sqlite", "coast map.txt", "PC 2"},
         {"/home/ann/survey data 2005/", "flights june.sqlite", "coast map.txt", "PC 2"}},
        {{"/data/", "postgresql://reviewer@db.example.org:5432/survey?sslmode=require", "map,v2.txt", "C"},
         {"/data/", "postgresql://reviewer@db.example.org:5432/survey?sslmode=require", "map,v2.txt", "C"}},
        // comma; leading blank
        {{"/data/", "survey.sqlite", "North Sea, west.map", " PC1"},
         {"/data/", "survey.sqlite", "North Sea, west.map", "PC1"}},
        // tab; leading blank; inner quotes; trailing blanks
        {{"\t/tabbed/", " lead.sqlite", "the \"best\".map", "ABC  "},
         {"/tabbed/", "lead.sqlite", "the \"best\".map", "ABC  "}},
        {{"", "", "", ""}, {"", "", "", ""}},  // a fresh window
        {{"C:\\survey\\", "a\"b.mdb", "Ærø kort.txt", "Bordcomputer ß"},
         {"C:\\survey\\", "a\"b.mdb", "Ærø kort.txt", "Bordcomputer ß"}},
        {{"/x/", ",", "a\"", " "}, {"/x/", ",", "a\"", ""}},
        {{"/x/", " , b", "  \t m", "C"}, {"/x/", ", b", "m", "C"}},
        // a value that starts with a byte order mark: at the start of the file
        // the reader would skip it as the file's own
        {{QStringLiteral("\uFEFF  /bom/"), QStringLiteral("\uFEFFdb"), "m", "C"},
         {QStringLiteral("\uFEFF  /bom/"), QStringLiteral("\uFEFFdb"), "m", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.saved));
        QString error;
        ASSERT_TRUE(save_settings(path_, c.saved, &error)) << s(error);
        ReviewSettings back;
        QStringList missing{QStringLiteral("stale")};
        ASSERT_TRUE(load_settings(path_, back, DEFAULTS, &missing, &error)) << s(error);
        EXPECT_EQ(back, c.back) << show(back);
        EXPECT_TRUE(missing.isEmpty()) << s(missing.join(QLatin1Char(',')));
    }
}

// The file layout: four lines in field order, each value followed by a line
// end, without leading blanks, quotes only where a comma or a leading quote
// needs them.
TEST_F(SettingsTest, SavedFileLayout) {
    struct Case {
        ReviewSettings values;
        QByteArray file;
    };
    const std::vector<Case> cases{
        {{"/srv/survey/", "survey.sqlite", "coast.map", "C"}, "/srv/survey/\nsurvey.sqlite\ncoast.map\nC\n"},
        {{"/d/", "db", "a,b.map", " C"}, "/d/\ndb\n\"a,b.map\"\nC\n"},
        {{" /d/", "\tdb", "m", "  C"}, "/d/\ndb\nm\nC\n"},
        {{"", "", "", ""}, "\n\n\n\n"},
        {{"/my data/", "x", "m\"q\"", "ab "}, "/my data/\nx\nm\"q\"\nab \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.values));
        QString error;
        ASSERT_TRUE(save_settings(path_, c.values, &error)) << s(error);
        EXPECT_EQ(read_raw(), c.file);
    }
}

// The four values are replaced; what follows them (the [species] section)
// is kept as it was, line by line.
TEST_F(SettingsTest, SavingReplacesTheSettingsAndKeepsTheLinesAfterThem) {
    write_raw("old path that is much longer than the new one\nold.db\nold.map\nOLD\n[species]\r\nmb = minke whale\n");
    QString error;
    ASSERT_TRUE(save_settings(path_, {"/p/", "d", "m", "C"}, &error)) << s(error);
    EXPECT_EQ(read_raw(), QByteArray("/p/\nd\nm\nC\n[species]\nmb = minke whale\n"));
    write_raw("/p/\nd\n");
    ASSERT_TRUE(save_settings(path_, {"/q/", "d", "m", "C"}, &error)) << s(error);
    EXPECT_EQ(read_raw(), QByteArray("/q/\nd\nm\nC\n"));
}

// The species table: the harbour porpoise's four codes built in, the
// [species] section adding codes or naming a code anew, letter case ignored;
// a line that is not "CODE = NAME" is refused naming the file and the line.
TEST_F(SettingsTest, SpeciesCodesAreNamedByTheBuiltInTableAndTheSpeciesSection) {
    SpeciesNames names;
    QString error;
    ASSERT_TRUE(load_species_names(path_, names, &error)) << s(error);  // no file: the built-in table
    for (const char* code : {"P", "p", "PPHO", "ppho", "Ppho", "hp", "HP"})
        EXPECT_EQ(s(names.name_of(QLatin1String(code))), "harbour porpoise") << code;
    EXPECT_EQ(s(names.name_of(QStringLiteral("seal"))), "seal");

    write_raw(
        "/d/\ndb\nm\nC\nnot a section line\n[species]\n# the whales\n  mb =  minke whale \n\nBACU=minke whale\n"
        "; a note\nhp = porpoise (hp)\n[other]\nseal = grey seal\n");
    ASSERT_TRUE(load_species_names(path_, names, &error)) << s(error);
    const std::pair<const char*, const char*> cases[] = {
        {"MB", "minke whale"},     {"bacu", "minke whale"}, {"hp", "porpoise (hp)"},
        {"P", "harbour porpoise"}, {"seal", "seal"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(s(names.name_of(QLatin1String(code))), name) << code;

    write_raw("/d/\ndb\nm\nC\n[Species]\nmb minke whale\n");
    EXPECT_FALSE(load_species_names(path_, names, &error));
    EXPECT_TRUE(error.contains(path_ + QStringLiteral(" line 6"))) << s(error);
    EXPECT_TRUE(error.contains(QStringLiteral("CODE = NAME"))) << s(error);
    EXPECT_EQ(s(names.name_of(QStringLiteral("mb"))), "mb");  // the built-in table only
    write_raw("/d/\ndb\nm\nC\n[species]\n= minke whale\n");
    EXPECT_FALSE(load_species_names(path_, names, &error));
}

// Files written by hand or by other tools, read by the record rules.
TEST_F(SettingsTest, ReadsFilesByTheRecordRules) {
    struct Case {
        const char* name;
        QByteArray file;
        ReviewSettings expected;
        QStringList missing;
    };
    const std::vector<Case> cases{
        {"plain", "/srv/\ndb.sqlite\nmap.txt\nC\n", {"/srv/", "db.sqlite", "map.txt", "C"}, {}},
        {"CRLF line ends", "/srv/\r\ndb.sqlite\r\nmap.txt\r\nC\r\n", {"/srv/", "db.sqlite", "map.txt", "C"}, {}},
        {"no final line end", "/srv/\ndb.sqlite\nmap.txt\nC", {"/srv/", "db.sqlite", "map.txt", "C"}, {}},
        {"leading blanks dropped",
         "   /srv/\n\tdb.sqlite\n \t map.txt\n C\n",
         {"/srv/", "db.sqlite", "map.txt", "C"},
         {}},
        {"up to the first comma",
         "/srv/,ignored\ndb.sqlite,x,y\n,map.txt\nC, D\n",
         {"/srv/", "db.sqlite", "", "C"},
         {}},
        // Blanks inside the quotes lead the value too: a computer saved as
        // " PC1" by an older close reads as PC1.
        {"quoted values",
         "\"/srv/\"\n\"db,1.sqlite\"\n  \" map.txt\"\n\" PC1\"\n",
         {"/srv/", "db,1.sqlite", "map.txt", "PC1"},
         {}},
        {"text after the closing quote ignored",
         "\"/a b/\" trailing\n\"x,y\",z\n\"\"\nC\n",
         {"/a b/", "x,y", "", "C"},
         {}},
        {"unclosed quote runs to the line end", "\"/srv/,x\n\"db\nm\nC\n", {"/srv/,x", "db", "m", "C"}, {}},
        {"quote inside an unquoted value kept", "a\"b\ndb\nm\nC\n", {"a\"b", "db", "m", "C"}, {}},
        {"trailing blanks kept", "/srv/ \ndb\nm\nC  \n", {"/srv/ ", "db", "m", "C  "}, {}},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF/s\xC3\xB8/\ndb\nm\nC\n", {"/s\u00F8/", "db", "m", "C"}, {}},
        {"empty lines are empty values", "\n\n\n\n", {"", "", "", ""}, {}},
        {"lines after the fourth ignored", "/p/\nd\nm\nC\nE\nF\n", {"/p/", "d", "m", "C"}, {}},
        {"postgresql URL as text",
         "/p/\npostgresql://ann@db.example.org/survey\nm\nC\n",
         {"/p/", "postgresql://ann@db.example.org/survey", "m", "C"},
         {}},
        {"two lines", "/srv/\ndb.sqlite\n", {"/srv/", "db.sqlite", "default.map", "DEF"}, {"txtMap", "txtComputer"}},
        {"three lines, CRLF, no final line end", "/srv/\r\ndb\r\nm", {"/srv/", "db", "m", "DEF"}, {"txtComputer"}},
        {"one empty line",
         "\n",
         {"", "default.sqlite", "default.map", "DEF"},
         {"txtDatabase", "txtMap", "txtComputer"}},
        {"empty file", "", DEFAULTS, ALL_FIELDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_raw(c.file);
        ReviewSettings got{"garbage", "garbage", "garbage", "garbage"};
        QStringList missing{QStringLiteral("stale")};
        QString error;
        ASSERT_TRUE(load_settings(path_, got, DEFAULTS, &missing, &error)) << s(error);
        EXPECT_EQ(got, c.expected) << show(got);
        EXPECT_EQ(missing, c.missing) << s(missing.join(QLatin1Char(',')));
    }
}

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
    ReviewSettings got{"garbage", "garbage", "garbage", "garbage"};
    QStringList missing;
    QString error;
    ASSERT_TRUE(load_settings(path_, got, DEFAULTS, &missing, &error)) << s(error);
    EXPECT_EQ(got, DEFAULTS) << show(got);
    EXPECT_EQ(missing, ALL_FIELDS);
    EXPECT_FALSE(QFile::exists(path_)) << "reading must not create the file";

    // The missing list is optional.
    ASSERT_TRUE(load_settings(path_, got, DEFAULTS, nullptr, nullptr));
    EXPECT_EQ(got, DEFAULTS);
}

// A missing file is created at the close, and the next start shows the values.
TEST_F(SettingsTest, FirstCloseCreatesTheFile) {
    ReviewSettings v;
    ASSERT_TRUE(load_settings(path_, v, DEFAULTS, nullptr, nullptr));
    v.txtComputer = QStringLiteral("B");
    QString error;
    ASSERT_TRUE(save_settings(path_, v, &error)) << s(error);
    ReviewSettings next;
    QStringList missing;
    ASSERT_TRUE(load_settings(path_, next, {}, &missing, &error)) << s(error);
    EXPECT_EQ(next, (ReviewSettings{"/default/", "default.sqlite", "default.map", "B"})) << show(next);
    EXPECT_TRUE(missing.isEmpty());
}

TEST_F(SettingsTest, UnreadableSettingsFileIsAnErrorNamingIt) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("review.ini")));
    ReviewSettings got{"garbage", "garbage", "garbage", "garbage"};
    QString error;
    EXPECT_FALSE(load_settings(path_, got, DEFAULTS, nullptr, &error));
    EXPECT_TRUE(error.contains(path_)) << s(error);
    EXPECT_EQ(got, DEFAULTS) << show(got);
}

// Values that could not be read back as written are refused, and the old
// file stays as it was.
TEST_F(SettingsTest, RefusesValuesThatCannotRoundTrip) {
    const QByteArray old = "/old/\nold.db\nold.map\nOLD\n";
    struct Case {
        ReviewSettings values;
        const char* field;
    };
    const std::vector<Case> cases{
        {{"/p/\n", "d", "m", "C"}, "txtPath"},     {{"/p/", "d\r", "m", "C"}, "txtDatabase"},
        {{"/p/", "d", "a,\"b\"", "C"}, "txtMap"},  {{"/p/", "d", "m", " \"C\""}, "txtComputer"},
        {{"/p/", "d", "m", "\"C"}, "txtComputer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.values));
        write_raw(old);
        QString error;
        EXPECT_FALSE(save_settings(path_, c.values, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.field))) << s(error);
        EXPECT_EQ(read_raw(), old);
    }
}

TEST_F(SettingsTest, UnwritableFolderIsAnErrorNamingTheFile) {
    const QString path = dir_.filePath(QStringLiteral("no such folder/review.ini"));
    QString error;
    EXPECT_FALSE(save_settings(path, {"/p/", "d", "m", "C"}, &error));
    EXPECT_TRUE(error.contains(path)) << s(error);
}

// A database URL loses its password, wherever it was typed; everything else
// stays as typed.
TEST(SettingsPassword, DatabaseWithoutPassword) {
    struct Case {
        const char* typed;
        const char* kept;
        bool had;
    };
    const Case cases[] = {
        {"postgresql://ann:s3cret@db.example.org:5432/survey?sslmode=require",
         "postgresql://ann@db.example.org:5432/survey?sslmode=require", true},
        {"postgres://ann@db/survey?password=s3cret", "postgres://ann@db/survey", true},
        {"postgresql://ann:s3cret@db/survey?sslmode=require&Password=x&connect_timeout=5",
         "postgresql://ann@db/survey?sslmode=require&connect_timeout=5", true},
        {"postgresql://db/survey?%70assword=s3cret#top", "postgresql://db/survey#top", true},
        {"postgresql://ann:p%40ss@db/survey", "postgresql://ann@db/survey", true},
        {"postgresql://ann:se/cret@db/survey", "postgresql://ann@db/survey", true},
        {"POSTGRESQL://ann:s3cret@db", "POSTGRESQL://ann@db", true},
        {"postgresql://ann:@db/survey", "postgresql://ann@db/survey", false},
        {"postgresql://ann@db:5432/survey?application_name=me@sea",
         "postgresql://ann@db:5432/survey?application_name=me@sea", false},
        {"postgresql:///survey", "postgresql:///survey", false},
        {"flights:s3cret@sea.sqlite", "flights:s3cret@sea.sqlite", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bool had = !c.had;
        EXPECT_EQ(s(lumbrith::review::database_without_password(QString::fromLatin1(c.typed), &had)), c.kept);
        EXPECT_EQ(had, c.had);
    }
}

TEST_F(SettingsTest, SavingDropsTheDatabasePassword) {
    QString error;
    ASSERT_TRUE(save_settings(path_, {"/p/", "postgresql://ann:s3cret@db/survey?password=x,y", "m", "C"}, &error))
        << s(error);
    EXPECT_EQ(read_raw(), QByteArray("/p/\npostgresql://ann@db/survey\nm\nC\n"));
}

TEST(SettingsRecord, ValueOfOneLine) {
    const std::vector<std::pair<QString, QString>> cases{
        {"", ""},     {"   ", ""},        {"abc", "abc"},       {"  abc", "abc"},        {"ab c ", "ab c "},
        {"a,b", "a"}, {",", ""},          {"\"a,b\"", "a,b"},   {"  \" a \" , x", "a "}, {"\"\t, b\"", ", b"},
        {"\"\"", ""}, {"\"open", "open"}, {"x\"y\"", "x\"y\""},
    };
    for (const auto& [line, value] : cases) EXPECT_EQ(settings_record_value(line), value) << "line [" << s(line) << "]";
}

}  // namespace
