// The survey's audio recordings, played as the review window's time moves.
#include "review/core/audio.h"

#include "review/core/clock_text.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

namespace lumbrith::review {

QString audio_slot_key(const QDateTime& t) {
    if (!t.isValid()) return {};
    const QChar zero = QLatin1Char('0');
    return QStringLiteral("%1%2%3%4")
        .arg(t.date().day(), 2, 10, zero)
        .arg(t.time().hour(), 2, 10, zero)
        .arg(t.time().minute(), 2, 10, zero)
        .arg(t.time().second() / 10);
}

QString audio_folder(const QString& data_folder) { return data_folder + QStringLiteral("audio/"); }

namespace {

constexpr QLatin1String EXTENSION(".wav");

// A name with a separator can never be a file of the folder itself.
bool holds_separator(const QString& computer) {
    return computer.contains(QLatin1Char('/')) || computer.contains(QLatin1Char('\\'));
}

// The folder's modification time in nanoseconds, or nullopt when it cannot
// be read (no such folder).
std::optional<qint64> modification_time(const QString& folder) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(std::filesystem::path(folder.toStdU16String()), ec);
    if (ec) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

qint64 now_ns() {
    const auto t = std::filesystem::file_time_type::clock::now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

QString find_audio_file(const QString& data_folder, const QString& computer, const QString& key) {
    AudioIndex once;
    return once.find(data_folder, computer, key);
}

void AudioIndex::list(const QString& folder) {
    ++listings_;
    folder_ = folder;
    listed_ = true;
    entries_.clear();
    // Stamp first: a change made during the listing shows as a later stamp.
    const std::optional<qint64> stamp = modification_time(folder);
    const qint64 listed_at = now_ns();
    modified_ = stamp.value_or(0);
    // Within two seconds of the listing, a later change could share the stamp.
    constexpr qint64 TICK = 2'000'000'000;
    trusted_ = stamp && *stamp < listed_at - TICK;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    entries_.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) entries_.push_back({name.toCaseFolded(), name});
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
    });
}

QString AudioIndex::find(const QString& data_folder, const QString& computer, const QString& key) {
    if (holds_separator(computer)) return {};
    const QString folder = audio_folder(data_folder);
    if (!listed_ || folder != folder_ || !trusted_ || modification_time(folder).value_or(0) != modified_) list(folder);

    const QString prefix = (computer + key).toCaseFolded();
    auto it = std::lower_bound(entries_.begin(), entries_.end(), prefix,
                               [](const Entry& e, const QString& p) { return e.folded < p; });
    // Among the names that start with the prefix, the first by name.
    const QString* best = nullptr;
    for (; it != entries_.end() && it->folded.startsWith(prefix); ++it) {
        const QString& name = it->name;
        if (name.size() >= prefix.size() + EXTENSION.size() && name.endsWith(EXTENSION, Qt::CaseInsensitive) &&
            (!best || name < *best))
            best = &name;
    }
    return best ? QDir(folder).filePath(*best) : QString();
}

QString time2_changed(const QString& day_text, const QString& time_text, const QString& data_folder,
                      const QString& computer, bool newDate, AudioPlayer& player) {
    AudioIndex once;
    return time2_changed(once, day_text, time_text, data_folder, computer, newDate, player);
}

QString time2_changed(AudioIndex& index, const QString& day_text, const QString& time_text, const QString& data_folder,
                      const QString& computer, bool newDate, AudioPlayer& player) {
    if (newDate) return {};
    const QDateTime t = day_time(day_text, time_text);
    if (!t.isValid() || t.time().second() % 10 != 0) return {};
    const QString file = index.find(data_folder, computer, audio_slot_key(t));
    if (file.isEmpty()) return {};
    player.play(file);
    return file;
}

}  // namespace lumbrith::review
