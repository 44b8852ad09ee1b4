// Tests of the audio of ten-second slots: the slot key, the search of the
// recordings folder, the decision to play on a change of txtTime2, and the
// Qt Multimedia player on a machine that may have no sound device.
#include "review/core/audio.h"
#include "review/core/clock_text.h"
#include "review/window/media_audio_player.h"
#include "tests/support/qt_text.h"
#include "tests/support/recording_audio_player.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Qt's PulseAudio service keeps the client context of a connection that
// failed (no sound server on a build machine) until the process ends; the
// leak checker of the sanitizer build is told to pass over the PulseAudio
// library's allocations. Unused in other builds.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

namespace {

using lumbrith::review::audio_folder;
using lumbrith::review::audio_slot_key;
using lumbrith::review::AudioIndex;
using lumbrith::review::clock_text;
using lumbrith::review::find_audio_file;
using lumbrith::review::MediaAudioPlayer;
using lumbrith::review::RecordingAudioPlayer;
using lumbrith::review::time2_changed;

using ::lumbrith::testing::s;

QDateTime at(int day, int h, int m, int sec) { return QDateTime(QDate(2005, 6, day), QTime(h, m, sec), Qt::UTC); }

// A data folder (path with its trailing separator) with an audio folder.
struct DataFolder {
    QTemporaryDir root;
    QString data;   // root/data/
    QString audio;  // root/data/audio/

    DataFolder() {
        data = root.path() + QStringLiteral("/data/");
        audio = data + QStringLiteral("audio/");
        QDir().mkpath(audio);
    }
    // Writes a small file at `path` (relative to the root).
    QString touch(const QString& path) const {
        const QString full = root.path() + QLatin1Char('/') + path;
        QFile f(full);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << s(full);
        f.write("RIFF");
        return full;
    }
    QString recording(const QString& name) const { return touch(QStringLiteral("data/audio/") + name); }
};

// ---------------------------------------------------------------------------
// The slot key

TEST(AudioSlotKey, DayHourMinuteAndTensOfSeconds) {
    struct Case {
        QDateTime t;
        const char* key;
    };
    const Case cases[] = {
        {at(5, 10, 21, 30), "0510213"},  {at(5, 10, 21, 39), "0510213"},
        {at(5, 10, 21, 29), "0510212"},  {at(1, 0, 0, 0), "0100000"},
        {at(30, 23, 59, 59), "3023595"}, {QDateTime(QDate(2005, 12, 31), QTime(9, 5, 7), Qt::UTC), "3109050"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s(audio_slot_key(c.t)), c.key);
    }
    EXPECT_TRUE(audio_slot_key(QDateTime()).isEmpty());
}

// ---------------------------------------------------------------------------
// Playing on a change of txtTime2

TEST(AudioTime2Changed, PlaysTheSlotsRecordingOnlyAtItsStart) {
    DataFolder folder;
    const QString file = folder.recording(QStringLiteral("C0510213a.wav"));
    folder.recording(QStringLiteral("C0510212a.wav"));  // the slot before

    struct Case {
        const char* name;
        const char* day;
        const char* time;
        const char* computer;
        bool newDate;
        bool plays;  // the file of slot 10:21:30
    };
    const Case cases[] = {
        {"10:21:29: not a slot start", "05/06/2005", "10:21:29", "C", false, false},
        {"10:21:30: the slot's start", "05/06/2005", "10:21:30", "C", false, true},
        {"10:21:35: inside the slot", "05/06/2005", "10:21:35", "C", false, false},
        {"a day chosen, not yet plotted", "05/06/2005", "10:21:30", "C", true, false},
        {"still typing", "05/06/2005", "10:21:3", "C", false, false},
        {"another day of the month", "06/06/2005", "10:21:30", "C", false, false},
        {"another month, same day of the month", "05/07/2006", "10:21:30", "C", false, true},
        {"another computer", "05/06/2005", "10:21:30", "D", false, false},
        {"a slot without a recording", "05/06/2005", "10:21:40", "C", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAudioPlayer player;
        const QString played = time2_changed(QString::fromLatin1(c.day), QString::fromLatin1(c.time), folder.data,
                                             QString::fromLatin1(c.computer), c.newDate, player);
        if (c.plays) {
            EXPECT_EQ(player.played, QStringList{file});
            EXPECT_EQ(played, file);
        } else {
            EXPECT_TRUE(player.played.isEmpty()) << s(player.played.join(QLatin1Char(' ')));
            EXPECT_TRUE(played.isEmpty());
        }
    }
}

TEST(AudioTime2Changed, ReplayPlaysEachSlotAsItStarts) {
    DataFolder folder;
    const QString a = folder.recording(QStringLiteral("C0510213a.wav"));
    const QString b = folder.recording(QStringLiteral("C0510214.wav"));
    RecordingAudioPlayer player;
    QDateTime t = at(5, 10, 21, 25);
    for (int i = 0; i < 30; ++i, t = t.addSecs(1))
        time2_changed(QStringLiteral("05/06/2005"), clock_text(t), folder.data, QStringLiteral("C"), false, player);
    EXPECT_EQ(player.played, (QStringList{a, b}));
}

TEST(AudioTime2Changed, MissingFolderIsSilent) {
    QTemporaryDir root;
    RecordingAudioPlayer player;
    time2_changed(QStringLiteral("05/06/2005"), QStringLiteral("10:21:30"), root.path() + QStringLiteral("/nothing/"),
                  QStringLiteral("C"), false, player);
    EXPECT_TRUE(player.played.isEmpty());
}

// ---------------------------------------------------------------------------
// The search of the recordings folder

TEST(AudioFind, NameIsComputerKeyAnythingWav) {
    DataFolder folder;
    folder.recording(QStringLiteral("C0510213a.wav.bak"));
    folder.recording(QStringLiteral("C0510213a.mp3"));
    folder.recording(QStringLiteral("CC0510213a.wav"));  // computer "CC"
    folder.recording(QStringLiteral("xC0510213a.wav"));
    QDir().mkpath(folder.audio + QStringLiteral("C0510213dir.wav"));  // a folder, not a recording
    const QString key = QStringLiteral("0510213");
    EXPECT_TRUE(find_audio_file(folder.data, QStringLiteral("C"), key).isEmpty());

    // Nothing after the key is needed, and the case of the extension does not matter.
    const QString bare = folder.recording(QStringLiteral("C0510213.WAV"));
    EXPECT_EQ(find_audio_file(folder.data, QStringLiteral("C"), key), bare);
    EXPECT_EQ(find_audio_file(folder.data, QStringLiteral("CC"), key), folder.audio + QStringLiteral("CC0510213a.wav"));
}

TEST(AudioFind, FirstByNameAmongSeveral) {
    DataFolder folder;
    // Recordings of two months that share the 5th, made in reverse name order.
    const QString second = folder.recording(QStringLiteral("C0510213_july.wav"));
    const QString first = folder.recording(QStringLiteral("C0510213_june.wav"));
    const QString before = folder.recording(QStringLiteral("C0510213_aug.wav"));
    EXPECT_EQ(find_audio_file(folder.data, QStringLiteral("C"), QStringLiteral("0510213")), before);
    QFile::remove(before);
    EXPECT_EQ(find_audio_file(folder.data, QStringLiteral("C"), QStringLiteral("0510213")), second);
    QFile::remove(second);
    EXPECT_EQ(find_audio_file(folder.data, QStringLiteral("C"), QStringLiteral("0510213")), first);
}

TEST(AudioFind, ComputerNameIsLiteralText) {
    DataFolder folder;
    const QString c = folder.recording(QStringLiteral("C0510213a.wav"));
    const QString star = folder.recording(QStringLiteral("*0510213a.wav"));
    const QString key = QStringLiteral("0510213");
    struct Case {
        const char* computer;
        QString found;
    };
    const Case cases[] = {
        {"*", star},                          // matches only the file named with a star
        {"?", QString()},                     // no single-character wildcard
        {"[C]", QString()},                   // no character class
        {"C*", QString()},  {"", QString()},  // an empty name needs a file named by the key alone
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.computer);
        EXPECT_EQ(find_audio_file(folder.data, QString::fromLatin1(cs.computer), key), cs.found);
    }
    EXPECT_EQ(find_audio_file(folder.data, QStringLiteral("C"), key), c);
}

TEST(AudioFind, ComputerNameNeverLeavesTheAudioFolder) {
    DataFolder folder;
    // Recordings outside the audio folder that a path in the computer name would reach.
    folder.touch(QStringLiteral("data/X0510213a.wav"));
    folder.touch(QStringLiteral("X0510213a.wav"));
    QDir().mkpath(folder.audio + QStringLiteral("sub"));
    folder.touch(QStringLiteral("data/audio/sub/X0510213a.wav"));
    // A file of the folder whose name starts with dots is an ordinary recording.
    const QString dots = folder.recording(QStringLiteral("..0510213a.wav"));
    const QString key = QStringLiteral("0510213");
    for (const char* computer : {"../X", "../../X", "..\\X", "sub/X", "/X", "..", "./X"}) {
        SCOPED_TRACE(computer);
        const QString found = find_audio_file(folder.data, QString::fromLatin1(computer), key);
        if (QString::fromLatin1(computer) == QStringLiteral(".."))
            EXPECT_EQ(found, dots);
        else
            EXPECT_TRUE(found.isEmpty()) << s(found);
    }
}

TEST(AudioFind, FolderIsTheDataFolderAudio) {
    EXPECT_EQ(s(audio_folder(QStringLiteral("/survey/2005/"))), "/survey/2005/audio/");
}

// ---------------------------------------------------------------------------
// The index of the recordings folder

// Sets the modification time of `folder` an hour back, as for a folder of
// recordings copied in before the review starts.
void age(const QString& folder) {
    const std::filesystem::path p(folder.toStdU16String());
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// Lookups through the index find what a fresh listing finds, for every slot
// and computer, and list the folder once.
TEST(AudioIndex, FindsWhatAListingFindsAndListsOnce) {
    DataFolder folder;
    for (const char* name :
         {"C0510213_july.wav", "C0510213_June.wav", "c0510213a.WAV", "CC0510213a.wav", "C0510214.wav", "C0510214.mp3",
          "C051021.wav", "*0510213a.wav", "C1510213x.wav", "Ærø0510213.wav", "ÆRØ0510214.wav", "..0510213a.wav"})
        folder.recording(QString::fromUtf8(name));
    age(folder.audio);
    AudioIndex index;
    int lookups = 0;
    for (const char* computer : {"C", "c", "CC", "*", "?", "", "Ærø", "ærø", "..", "../X", "C0"}) {
        for (const char* key : {"0510213", "0510214", "1510213", "0510215"}) {
            SCOPED_TRACE(std::string(computer) + " " + key);
            const QString c = QString::fromUtf8(computer), k = QString::fromLatin1(key);
            EXPECT_EQ(index.find(folder.data, c, k), find_audio_file(folder.data, c, k));
            ++lookups;
        }
    }
    EXPECT_EQ(index.find(folder.data, QStringLiteral("c"), QStringLiteral("0510213")),
              folder.audio + QStringLiteral("C0510213_June.wav"));
    EXPECT_EQ(index.find(folder.data, QStringLiteral("ÆRØ"), QStringLiteral("0510214")),
              folder.audio + QStringLiteral("ÆRØ0510214.wav"));
    EXPECT_GT(lookups, 40);
    EXPECT_EQ(index.listings(), 1);
}

// A recording copied in later, a recording removed and another data folder
// are seen at the next lookup.
TEST(AudioIndex, ListsAgainWhenTheFolderOrItsContentChanges) {
    DataFolder folder;
    const QString key = QStringLiteral("0510213");
    const QString june = folder.recording(QStringLiteral("C0510213_june.wav"));
    age(folder.audio);
    AudioIndex index;
    EXPECT_EQ(index.find(folder.data, QStringLiteral("C"), key), june);
    EXPECT_EQ(index.find(folder.data, QStringLiteral("C"), key), june);
    EXPECT_EQ(index.listings(), 1);

    const QString aug = folder.recording(QStringLiteral("C0510213_aug.wav"));
    EXPECT_EQ(index.find(folder.data, QStringLiteral("C"), key), aug);
    QFile::remove(aug);
    EXPECT_EQ(index.find(folder.data, QStringLiteral("C"), key), june);

    DataFolder other;
    const QString there = other.recording(QStringLiteral("C0510213_other.wav"));
    age(other.audio);
    EXPECT_EQ(index.find(other.data, QStringLiteral("C"), key), there);
    EXPECT_EQ(index.find(folder.data, QStringLiteral("C"), key), june);
    EXPECT_TRUE(index.find(folder.data + QStringLiteral("none/"), QStringLiteral("C"), key).isEmpty());
}

// The window's handling of txtTime2 plays through the index: a replay of a
// minute lists the folder once.
TEST(AudioIndex, ReplayListsTheFolderOnce) {
    DataFolder folder;
    folder.recording(QStringLiteral("C0510213a.wav"));
    folder.recording(QStringLiteral("C0510214a.wav"));
    age(folder.audio);
    AudioIndex index;
    RecordingAudioPlayer player;
    for (int sec = 0; sec < 60; ++sec)
        time2_changed(index, QStringLiteral("05/06/2005"), clock_text(at(5, 10, 21, 0).addSecs(sec)), folder.data,
                      QStringLiteral("C"), false, player);
    EXPECT_EQ(player.played, (QStringList{folder.audio + QStringLiteral("C0510213a.wav"),
                                          folder.audio + QStringLiteral("C0510214a.wav")}));
    EXPECT_EQ(index.listings(), 1);
}

// ---------------------------------------------------------------------------
// Qt Multimedia player

// A mono 16-bit PCM wave file of `samples` samples at 8000 Hz.
QByteArray wave_file(int samples) {
    QByteArray out;
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&out](std::uint16_t v) {
        out.append(static_cast<char>(v & 0xff));
        out.append(static_cast<char>(v >> 8));
    };
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples) * 2;
    out.append("RIFF");
    u32(36 + data_bytes);
    out.append("WAVE");
    out.append("fmt ");
    u32(16);
    u16(1);         // PCM
    u16(1);         // mono
    u32(8000);      // samples per second
    u32(8000 * 2);  // bytes per second
    u16(2);         // block align
    u16(16);        // bits per sample
    out.append("data");
    u32(data_bytes);
    for (int i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 16) * 1000));
    return out;
}

void let_player_work() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(AudioMediaPlayer, PlaysRealFilesAndStaysSilentOnMissingOnes) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    DataFolder folder;
    const QString wav = folder.audio + QStringLiteral("C0510213a.wav");
    const QString wav2 = folder.audio + QStringLiteral("C0510214a.wav");
    for (const QString& path : {wav, wav2}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wave_file(400));
    }
    const QString junk = folder.recording(QStringLiteral("C0510215a.wav"));  // not a wave file

    MediaAudioPlayer player;
    player.play(folder.audio + QStringLiteral("missing.wav"));
    EXPECT_TRUE(player.current().isEmpty());
    let_player_work();

    player.play(wav);
    EXPECT_EQ(player.current(), wav);
    let_player_work();

    // A new recording replaces the playing one.
    player.play(wav2);
    EXPECT_EQ(player.current(), wav2);
    player.play(junk);
    EXPECT_EQ(player.current(), junk);
    let_player_work();

    // Through the window's handling of txtTime2.
    const QString played = time2_changed(QStringLiteral("05/06/2005"), QStringLiteral("10:21:40"), folder.data,
                                         QStringLiteral("C"), false, player);
    EXPECT_EQ(played, wav2);
    EXPECT_EQ(player.current(), wav2);
    let_player_work();
}

TEST(AudioMediaPlayer, DestroyedWhilePlaying) {
    DataFolder folder;
    const QString wav = folder.audio + QStringLiteral("C0510213a.wav");
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wave_file(8000 * 5));  // five seconds
    f.close();
    {
        MediaAudioPlayer player;
        player.play(wav);
        EXPECT_EQ(player.current(), wav);
        QCoreApplication::processEvents();
    }
}

}  // namespace
