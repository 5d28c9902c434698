#pragma once
// Converting a native recording into another kind (AVI, Windows Movie, Flash)
// with FFmpeg's libraries, and playing a recording with the desktop's player.

#include "platform/media/MovieWriter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace kavro::recorder {

// How a conversion is followed and stopped from another thread.
struct SConversionControl {
    // On the converting thread, after each picture: the share of the movie done, 0 to 1.
    std::function<void(double done)> progress;
    // Set from any thread to stop at the next picture: the partial file goes.
    const std::atomic<bool>* cancel = nullptr;
};

// Decodes source and encodes it as kind at target (crash-safe: a temporary
// file renamed into place). False with a reason when anything fails; a stop asked for through
// control ends it with false and *cancelled set.
bool ConvertMovie(const QString& source, const QString& target, const media::SMovieKind& kind, QString* error,
    const SConversionControl& control = {}, bool* cancelled = nullptr);
// Tests: called on the converting thread before each picture is written (index); null: none.
void SetConversionPictureHook(std::function<void(int64_t index)> hook);
struct SPlayerCommand {
    QString program;
    QStringList arguments;
};
// The program that plays file: the desktop's handler ("xdg-open"), else FFmpeg's player, which
// comes with the FFmpeg the recorder converts with; none when neither is found by find (a
// program name -> its path, empty when missing).
std::optional<SPlayerCommand> PlayerCommandFor(const QString& file, const std::function<QString(const QString&)>& find);
// Starts that program, detached. False when there is none or it could not be started.
bool OpenWithDefaultPlayer(const QString& file);

} // namespace kavro::recorder
