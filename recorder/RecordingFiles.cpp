/*
 * Names recordings, measures and probes the folders they go to, reads a movie's length and copies
 * a recording with a check of the result. The folder questions also work for a folder that does
 * not exist yet, because they climb to its nearest existing parent. An unknown amount of free
 * space is passed on as nullopt and does not count as a shortage. Free space for a recording is
 * read through a replaceable measure, while FileFitsInFolder asks the disk directly.
 */
#include "recorder/RecordingFiles.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/Exceptions.h"
#include "platform/media/MovieReader.h"
#include "recorder/RecorderSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTime>

#include <sys/statvfs.h>

#include <algorithm>
#include <utility>

namespace kavro::recorder {

QString ProposedRecordingName(const QDateTime& time)
{
    // The 24-hour clock, whatever the user's locale: names sort in the order they were made.
    const QLocale c = QLocale::c();
    // The quoted parts are literal text; without quotes, letters such as the "a" of "at" would be
    // read as format codes. Dots stand between the time's parts, so 14:07:09 ends the name with
    // "at 14.07.09".
    return c.toString(time, QStringLiteral("'Recording 'yyyy-MM-dd' at 'HH.mm.ss")).left(128);
}

QString UniqueRecordingPath(const QString& folder, const QString& name, const QString& extension)
{
    const QDir dir(folder);
    QString path = dir.filePath(name + u'.' + extension);
    // Numbering starts at 2, since the plain name counts as the first: "a.avi", then "a (2).avi",
    // then "a (3).avi".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).%3").arg(name).arg(n).arg(extension));
    return path;
}

std::optional<int64_t> FreeDiskSpaceMB(const QString& folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    QFileInfo info(folder);
    QString existing = info.absoluteFilePath();
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        // The root is its own parent, so without this test the climb would not end.
        if (parent == existing)
            return std::nullopt;
        existing = parent;
    }
    struct statvfs fs { };
    if (::statvfs(QFile::encodeName(existing).constData(), &fs) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The 64-bit product
    // avoids overflow on large disks, and the division rounds down to whole megabytes.
    return int64_t(uint64_t(fs.f_bavail) * fs.f_frsize / (1024 * 1024));
}

bool FileFitsInFolder(const QString& file, const QString& folder)
{
    const QFileInfo info(file);
    const std::optional<int64_t> free = FreeDiskSpaceMB(folder);
    // A missing file or an unmeasurable folder answers true, so a failed measurement alone does
    // not turn a folder down.
    if (!info.exists() || !free)
        return true;
    return info.size() / (1024 * 1024) <= *free;
}

// Exactly the threshold is not low: 500 MB free against 500 passes, 499 does not.
bool IsLowDiskSpace(std::optional<int64_t> freeMB, int64_t thresholdMB) { return freeMB && *freeMB < thresholdMB; }

namespace {
    FreeSpaceMeasure& Measure()
    {
        static FreeSpaceMeasure measure = &FreeDiskSpaceMB;
        return measure;
    }
} // namespace

FreeSpaceMeasure SetFreeSpaceMeasure(FreeSpaceMeasure measure)
{
    // An empty measure restores the real one, so the stored function can always be called.
    return std::exchange(Measure(), measure ? measure : &FreeDiskSpaceMB);
}

std::optional<int64_t> FreeSpaceForRecording(const QString& saveFolder, const QString& temporaryFolder)
{
    const std::optional<int64_t> save = Measure()(saveFolder);
    const std::optional<int64_t> temporary = Measure()(temporaryFolder);
    // The tighter folder sets the limit: 800 MB and 300 MB give 300. With one figure known, that
    // one is used.
    if (save && temporary)
        return std::min(*save, *temporary);
    return save ? save : temporary;
}

bool FolderIsWritable(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    QString existing = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return false;
        existing = parent;
    }
    if (!QFileInfo(existing).isDir())
        return false;
    // Creating a real file also catches read-only mounts, which permission bits do not show. The
    // probe is removed when it goes out of scope.
    QTemporaryFile probe(QDir(existing).filePath(QStringLiteral(".kavro-recorder-XXXXXX")));
    return probe.open();
}

QString KeepingFolderInsteadOf(const QString& refused)
{
    const QString refusedPath = QDir::cleanPath(QFileInfo(refused).absoluteFilePath());
    const QString candidates[] = {
        QString::fromStdU16String(DefaultRecorderSettings(kHostScreen).saveFolder),
        QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation),
    };
    // The first writable candidate wins. Both paths are made absolute and cleaned, so a trailing
    // slash cannot let the refused folder back in. An empty result means none was usable.
    for (const QString& candidate : candidates)
        if (!candidate.isEmpty() && QDir::cleanPath(QFileInfo(candidate).absoluteFilePath()) != refusedPath
            && FolderIsWritable(candidate))
            return candidate;
    return QString();
}

std::optional<double> MovieSeconds(const QString& file)
{
    kavro::media::CMovieReader reader;
    reader.SetPicturesOnly(true);
    if (!reader.Open(QFile::encodeName(file).toStdString()) || reader.Info().durationSeconds <= 0)
        return std::nullopt;
    return reader.Info().durationSeconds;
}

// Fractions are cut off and negative lengths count as zero: 3725.9 gives "01:02:05".
QString DurationText(double seconds) { return QTime(0, 0).addSecs(int(std::max(seconds, 0.0))).toString(u"HH:mm:ss"); }

namespace {

    QByteArray HashOf(const QString& path, bool* ok)
    {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        *ok = file.open(QIODevice::ReadOnly) && hash.addData(&file);
        // A file that could not be opened still yields a hash, that of no data, so callers must
        // look at ok before comparing.
        return hash.result();
    }

} // namespace

bool CopyVerified(const QString& source, const QString& target, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(source));
    QDir().mkpath(QFileInfo(target).absolutePath());
    try {
        CAtomicFile out;
        if (!out.Open(CString(target.toStdU16String()), CFile::modeCreate | CFile::modeWrite))
            return fail(QStringLiteral("cannot write in %1").arg(QFileInfo(target).absolutePath()));
        QByteArray block;
        while (!(block = in.read(1 << 20)).isEmpty())
            out.Write(block.constData(), UINT(block.size()));
        // An empty block means either the end of the file or a read error. Testing this before
        // Commit keeps a half-read source from being committed as a full copy.
        if (in.error() != QFileDevice::NoError)
            return fail(QStringLiteral("cannot read %1").arg(source));
        out.Commit();
    } catch (const CException&) {
        return fail(QStringLiteral("cannot write %1").arg(target));
    }
    bool sourceOk = false, targetOk = false;
    // Both files are read again from their paths, so the comparison covers what the target now
    // holds and not just the blocks passed to Write.
    const QByteArray a = HashOf(source, &sourceOk);
    const QByteArray b = HashOf(target, &targetOk);
    if (!sourceOk || !targetOk || a != b)
        return fail(QStringLiteral("the copy at %1 differs from the recording").arg(target));
    return true;
}

} // namespace kavro::recorder
