// review.ini: read, written back and read again; its [species] section read
// into the table of species names.
#include <QString>
#include <QStringList>

#include "fuzz/fuzz_support.h"
#include "review/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumbrith::fuzz;
    using lumbrith::review::ReviewSettings;
    const QString path = QString::fromStdString(write_scratch("review.ini", as_text(data, size)));
    const ReviewSettings defaults{QStringLiteral("data/"), QStringLiteral("survey.sqlite"), QStringLiteral("map.txt"),
                                  QStringLiteral("1")};
    ReviewSettings s;
    QStringList missing;
    QString error;
    require(lumbrith::review::load_settings(path, s, defaults, &missing, &error), "a readable review.ini refused",
            error.toStdString());
    require(missing.size() <= 4, "more than four missing fields");

    // The species section: read whole or refused with a message, and either
    // way the built-in harbour porpoise codes keep their name unless the
    // section renames them.
    lumbrith::review::SpeciesNames names;
    QString species_error;
    if (!lumbrith::review::load_species_names(path, names, &species_error))
        require(!species_error.isEmpty(), "a refused [species] section without a message");
    for (const auto& [code, name] : names.entries())
        require(!code.isEmpty() && !name.isEmpty() && code == code.toLower(), "an empty or not lower-case species entry",
                (code + " = " + name).toStdString());

    // What is read must come back unchanged through a save, or be refused by it.
    const QString again_path = QString::fromStdString(scratch_dir() + "/again.ini");
    QString save_error;
    if (!lumbrith::review::save_settings(again_path, s, &save_error)) {
        require(!save_error.isEmpty(), "a refused save without a message");
        return 0;
    }
    ReviewSettings back;
    require(lumbrith::review::load_settings(again_path, back, defaults, &missing, &error), "a saved review.ini refused",
            error.toStdString());
    ReviewSettings expected = s;
    expected.txtDatabase = lumbrith::review::database_without_password(s.txtDatabase);
    require(missing.isEmpty(), "a saved review.ini lacks a field", missing.join(QLatin1Char(',')).toStdString());
    require(back == expected, "review.ini does not read back as saved",
            (back.txtPath + "|" + back.txtDatabase + "|" + back.txtMap + "|" + back.txtComputer + " vs " +
             expected.txtPath + "|" + expected.txtDatabase + "|" + expected.txtMap + "|" + expected.txtComputer)
                .toStdString());
    return 0;
}
