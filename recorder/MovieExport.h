#pragma once
// Converting a native recording into another kind (AVI, Windows Movie, Flash)
// with FFmpeg's libraries, and playing a recording with the desktop's player.

#include "platform/media/MovieWriter.h"

#include <QString>

namespace kavro::recorder {

// Decodes source and encodes it as kind at target (crash-safe: a temporary
// file renamed into place). False with a reason when anything fails.
bool ConvertMovie(const QString& source, const QString& target, const media::SMovieKind& kind, QString* error);
// Opens the file with the desktop's default program ("xdg-open", argument
// vector, detached). False when it could not be started.
bool OpenWithDefaultPlayer(const QString& file);

} // namespace kavro::recorder
