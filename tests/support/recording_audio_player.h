// A test double of the review window's audio player.
#pragma once

#include <QString>
#include <QStringList>

#include "review/core/audio.h"

namespace lumbrith::review {

// A player that plays nothing and keeps the files it was asked to play, in
// order (for tests of the window and of the audio handling).
class RecordingAudioPlayer : public AudioPlayer {
public:
    void play(const QString& file) override { played.append(file); }
    QStringList played;
};

}  // namespace lumbrith::review
