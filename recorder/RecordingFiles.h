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

// Copies source to target crash-safe (temporary file beside the target,
// flushed, renamed) and reads the target back to compare it with the source.
// Only a true result allows deleting the source.
bool CopyVerified(const QString& source, const QString& target, QString* error = nullptr);

} // namespace kavro::recorder
