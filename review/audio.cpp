// The survey's audio recordings, played as the review window's time moves.
#include "audio.h"

#include "clock_text.h"

#include <QDir>

#include <algorithm>

namespace lumbrith::review {

// Key of day, hour and minute (two digits each) plus the second's tens digit; the 23rd at 09:04:59
// gives "2309045".
QString audio_slot_key(const QDateTime& t)
{
    if (!t.isValid())
        return {};
    const QChar zero = QLatin1Char('0');
    return QStringLiteral("%1%2%3%4")
        .arg(t.date().day(), 2, 10, zero)
        .arg(t.time().hour(), 2, 10, zero)
        .arg(t.time().minute(), 2, 10, zero)
        .arg(t.time().second() / 10);
}

QString audio_folder(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("audio/");
}

QString find_audio_file(const QString& dataFolder, const QString& computer, const QString& key)
{
    // A name with a separator can never be a file of the folder itself.
    if (computer.contains(QLatin1Char('/')) || computer.contains(QLatin1Char('\\')))
        return {};
    const QString prefix = computer + key;
    const QLatin1String extension(".wav");

    const QDir folder(audio_folder(dataFolder));
    // The listing is unsorted, so it is sorted by name to make the first match in UTF-16 order
    // win, as when recordings of several months share a day.
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        // The name must hold the whole prefix plus ".wav", with letter case ignored at both ends.
        if (name.size() >= prefix.size() + extension.size() &&
            name.startsWith(prefix, Qt::CaseInsensitive) &&
            name.endsWith(extension, Qt::CaseInsensitive))
            return folder.filePath(name);
    }
    return {};
}

QString time2_changed(const QString& dayText, const QString& timeText, const QString& dataFolder,
                      const QString& computer, bool newDate, AudioPlayer& player)
{
    // With newDate set nothing plays and the result is empty.
    if (newDate)
        return {};
    const QDateTime t = day_time(dayText, timeText);
    // Only a slot's start plays: 10:21:30 looks up a recording, 10:21:35 returns empty.
    if (!t.isValid() || t.time().second() % 10 != 0)
        return {};
    const QString file = find_audio_file(dataFolder, computer, audio_slot_key(t));
    if (file.isEmpty())
        return {};
    // The path handed to the player is also returned to the caller.
    player.play(file);
    return file;
}

} // namespace lumbrith::review
