// Playback of the survey's recordings through Qt Multimedia.
#pragma once

#include "review/core/audio.h"

#include <QString>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace lumbrith::review {

// Plays wave files asynchronously on the default audio output. A new
// recording stops the one still playing. Nothing is reported: a file that
// does not exist is not handed to the media player at all (the playing
// recording still stops), and a file that cannot be decoded, or a machine
// without a sound device, stays silent.
//
// Needs a QCoreApplication (or a GUI application) and the thread that runs
// its event loop; the media player is made at the first play().
class MediaAudioPlayer : public AudioPlayer {
public:
    MediaAudioPlayer();
    ~MediaAudioPlayer() override;
    MediaAudioPlayer(const MediaAudioPlayer&) = delete;
    MediaAudioPlayer& operator=(const MediaAudioPlayer&) = delete;

    void play(const QString& file) override;

    // The file handed to the media player by the last play(); empty when the
    // last file did not exist or nothing was played yet.
    QString current() const { return current_; }

private:
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
    QString current_;
};

}  // namespace lumbrith::review
