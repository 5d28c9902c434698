#pragma once
// CAtomicFile: writes a file the user cares about crash-safe. The bytes go to a temporary file
// in the target's folder; Commit flushes them to disk and renames the temporary over the
// target, so the target is always either the old file or the complete new one. Without a
// Commit (an error, an exception, a crash) the temporary is removed and the old file stays.

#include "platform/base/File.h"

#include <sys/types.h>

#include <functional>
#include <optional>

class CAtomicFile : public CFile {
public:
    CAtomicFile() = default;
    ~CAtomicFile() override;

    // The mode the new file has from its creation on, in place of the replaced file's (or, for
    // a new one, the umask's): files only the user may read are never readable by others, not
    // even while they are written. Set before Open.
    void SetMode(mode_t mode) { m_mode = mode; }

    // Opens a new temporary file next to path for writing; the target is not touched yet.
    // The open flags are ignored apart from the write mode they imply.
    bool Open(const CString& path, UINT openFlags, CFileException* error = nullptr) override;
    // Flushes, closes and renames over the target; raises CFileException when any step fails,
    // in which case the target is unchanged and the temporary removed.
    void Commit();
    // Who lets go of a large file a commit replaced, once the new one is in place: its blocks
    // are freed at that last close, 10-20 ms for a document of 20 MB. By default the committing
    // thread; a saver on a person's thread hands the close to a background thread.
    using ReleaseReplaced = std::function<void(std::function<void()> close)>;
    void SetReleaseReplaced(ReleaseReplaced release) { m_releaseReplaced = std::move(release); }
    // Drops the temporary; the target is unchanged.
    void Abort() override;
    void Close() override { Commit(); }
    // Writes as a file does, and hands every few megabytes to the disk at once, so that the
    // sync of the commit waits for the last of them only.
    void Write(const void* buffer, UINT count) override;

    const CString& GetTargetPath() const noexcept { return m_target; }

private:
    void RemoveTemporary() noexcept;

    CString m_target;
    std::string m_temporary; // native path
    ULONGLONG m_unsynced = 0; // bytes written since the disk was last asked to start
    std::optional<mode_t> m_mode;
    ReleaseReplaced m_releaseReplaced;
};
