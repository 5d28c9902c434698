#pragma once
// Converting a native recording into another kind (AVI, Windows Movie, Flash)
// with FFmpeg's libraries, and playing a recording with the desktop's player.

#include "platform/media/MovieWriter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kavro::recorder {

// Decodes source and encodes it as kind at target (crash-safe: a temporary
// file renamed into place). False with a reason when anything fails.
bool ConvertMovie(const QString& source, const QString& target, const media::SMovieKind& kind, QString* error);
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
