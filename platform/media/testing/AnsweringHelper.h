#pragma once
// A stand-in for the movie helper in tests: a script that gives a fixed answer (the stream's
// description, pictures, its end) as the helper would, then ends, or with stay keeps running as
// a helper that has more to give does.

#include <QFile>
#include <QString>

#include <string>

namespace kavro::media::testing {

// Writes the answer and the script beside it in folder under name; returns the script's path,
// or an empty one when a file could not be written.
inline QString WriteAnsweringHelper(
    const QString& folder, const QString& name, const std::string& answer, bool stay = false)
{
    const QString answerPath = folder + "/" + name + ".answer";
    QFile answerFile(answerPath);
    if (!answerFile.open(QIODevice::WriteOnly)
        || answerFile.write(answer.data(), qint64(answer.size())) != qint64(answer.size()))
        return {};
    answerFile.close();
    const QString scriptPath = folder + "/" + name;
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    const QString body = stay ? "#!/bin/sh\n/bin/cat '" + answerPath + "'\nexec sleep 600\n"
                              : "#!/bin/sh\nexec /bin/cat '" + answerPath + "'\n";
    script.write(body.toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return scriptPath;
}

} // namespace kavro::media::testing
