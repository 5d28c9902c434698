#pragma once
// Files of a recording: the proposed name, a path that never overwrites an
// earlier recording, free space, and the copy from the temporary place that
// must be verified before the temporary file may go.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kavro::recorder {

// "Recording %Y-%m-%d at %I.%M.%S %p" of the time, at most 128 characters.
QString ProposedRecordingName(const QDateTime& time);
// folder/name.extension, or with " (2)", " (3)" ... before the extension when
// that file exists, so two recordings stopped in the same second never share
// a name.
QString UniqueRecordingPath(const QString& folder, const QString& name, const QString& extension);
// Free megabytes on the file system holding folder (or its nearest existing
// parent); nullopt when it cannot be measured.
std::optional<int64_t> FreeDiskSpaceMB(const QString& folder);
// Whether the file fits on the file system of folder; unknown sizes or space
// are no reason to refuse (the verified copy still catches a full disk).
bool FileFitsInFolder(const QString& file, const QString& folder);
// Low when measurable and below the threshold; unknown is never low.
bool IsLowDiskSpace(std::optional<int64_t> freeMB, int64_t thresholdMB);
// The room a recording has: it is written to the temporary folder and then copied to the save
// folder, so the less free of the two (or the one that can be measured).
std::optional<int64_t> FreeSpaceForRecording(const QString& saveFolder, const QString& temporaryFolder);
// Tests measure free space their own way; null restores the file systems'.
using FreeSpaceMeasure = std::optional<int64_t> (*)(const QString& folder);
FreeSpaceMeasure SetFreeSpaceMeasure(FreeSpaceMeasure measure);

// Whether a recording can be kept in folder: it is a folder where a file can be made, or one
// that can be made below its nearest existing parent. Tried, not read from permission bits, so a
// folder on a read-only disk is refused as one the person may not write to is.
bool FolderIsWritable(const QString& folder);
// Where a recording goes that cannot be kept in the folder refused: the first folder that can be
// written of the recorders' default folder (Documents/My Recordings), the person's Videos,
// Documents and home folders; empty when none can.
QString KeepingFolderInsteadOf(const QString& refused);

// The length of a movie file as the file tells it, in seconds; nullopt when it cannot be read.
std::optional<double> MovieSeconds(const QString& file);
// "HH:mm:ss" of the whole seconds.
QString DurationText(double seconds);

// Copies source to target crash-safe (temporary file beside the target,
// flushed, renamed) and reads the target back to compare it with the source.
// Only a true result allows deleting the source.
bool CopyVerified(const QString& source, const QString& target, QString* error = nullptr);

} // namespace kavro::recorder
