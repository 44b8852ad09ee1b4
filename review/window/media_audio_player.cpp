// Playback of the survey's recordings through Qt Multimedia.
#include "review/window/media_audio_player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace lumbrith::review {

MediaAudioPlayer::MediaAudioPlayer() = default;

MediaAudioPlayer::~MediaAudioPlayer() {
    if (player_) player_->stop();
    // The player refers to its output: it goes first.
    player_.reset();
    output_.reset();
}

void MediaAudioPlayer::play(const QString& file) {
    if (!player_) {
        output_ = std::make_unique<QAudioOutput>();
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
    }
    player_->stop();
    const QFileInfo info(file);
    if (!info.isFile()) {
        current_.clear();
        player_->setSource(QUrl());
        return;
    }
    current_ = file;
    player_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    player_->play();
}

}  // namespace lumbrith::review
