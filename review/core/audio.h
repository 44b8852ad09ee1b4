// The survey's audio recordings, played as the review window's time moves.
//
// The recordings are wave files in the folder "audio/" of the data folder
// (txtPath, which ends with a path separator). Each belongs to a ten-second
// slot and is named
//
//   <computer><dd><HH><mm><s>...".wav"
//
// with the logging computer's name, the day of the month, hour and minute
// (two digits each, leading zeros) and the tens digit of the second, then any
// characters and ".wav". For computer C, a recording starting on the 5th at
// 10:21:30 is named C0510213....wav. The name holds no month or year.
//
// Every change of txtTime2 (each replay tick, the zoom buttons, the
// circle-back selector, the plot run, a sighting edit, the choice of a day
// and the user's typing) calls time2_changed, which plays the slot's
// recording when the time falls on the start of a slot.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace lumbrith::review {

// Playback of a wave file. play() returns at once; a recording that is still
// playing stops and gives way to the new one. A file that cannot be played is
// silently ignored.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    virtual void play(const QString& file) = 0;
};

// The slot key of a moment: day of the month, hour, minute (two digits each)
// and the tens digit of the second; "0510213" for the 5th at 10:21:35.
// Empty for an invalid moment.
QString audio_slot_key(const QDateTime& t);

// The folder of the recordings: the data folder followed by "audio/".
QString audio_folder(const QString& data_folder);

// The recording of computer `computer` for slot `key`: the first file, by
// name, in audio_folder(data_folder) whose name is `computer` + `key`, then
// any characters, then ".wav". Returns its path (the folder and the name), or
// an empty text when there is none or the folder cannot be read. Lists the
// folder at every call; the window looks up through an AudioIndex instead.
//
// The computer name and the key are plain text, never patterns: '*', '?' and
// '[' in a computer name match only themselves. Only the names of the files
// directly in the folder are compared, so a computer name holding a path
// separator (or "..") matches nothing and never reaches outside the folder.
// Letter case is ignored, as on the logging computers' file systems; among
// several matches (recordings of several months that share a day of the
// month) the name that sorts first (by UTF-16 code units) is chosen.
QString find_audio_file(const QString& data_folder, const QString& computer, const QString& key);

// The recordings of one audio folder, listed once and kept in name order
// folded to one letter case, so that a slot's recording is a binary search
// away instead of a listing of the folder (a season holds tens of thousands
// of recordings, and the replay looks one up every ten seconds).
//
// The folder is listed again when the data folder changes, and when the
// folder itself was modified since it was listed (a recording copied in or
// removed). A listing made while the folder had just been modified is not
// trusted: a file added in the same clock tick would leave its time stamp
// unchanged, so such a listing is repeated at the next lookup.
class AudioIndex {
public:
    // As find_audio_file, from the index of audio_folder(data_folder).
    QString find(const QString& data_folder, const QString& computer, const QString& key);
    // How many times a folder was listed, for tests.
    int listings() const { return listings_; }

private:
    struct Entry {
        QString folded;  // the name folded to one letter case
        QString name;
    };
    void list(const QString& folder);

    QString folder_;
    bool listed_ = false;
    bool trusted_ = false;        // the folder's time stamp can tell a later change
    qint64 modified_ = 0;         // the folder's modification time when listed, ns
    std::vector<Entry> entries_;  // by folded name, then by name
    int listings_ = 0;
};

// Handles a change of txtTime2: reads the moment from `day_text` (cmbDate)
// and `time_text` (txtTime2) and, when its second is a multiple of 10, `newDate`
// is false and the slot's recording exists (find_audio_file), asks `player`
// to play it. A text that is not a time yet (the user still typing) and a
// missing folder or recording do nothing, silently. Returns the file handed
// to the player, or an empty text.
QString time2_changed(const QString& day_text, const QString& time_text, const QString& data_folder,
                      const QString& computer, bool newDate, AudioPlayer& player);
// The same, finding the recording through `index`.
QString time2_changed(AudioIndex& index, const QString& day_text, const QString& time_text, const QString& data_folder,
                      const QString& computer, bool newDate, AudioPlayer& player);

}  // namespace lumbrith::review
