#pragma once
// CAutoSaveManager: keeps a recovery copy of the open document on disk, so that a crash loses
// at most the last recovery interval of work, and finds the copies a crashed run left behind.
//
// A save copies the document's pages on the user-interface thread, a few pages each turn of the
// event loop so that ink keeps flowing, and makes the file of them and writes it on the job system: the new copy is
// written crash-safe under generation "9", the current copy "0" becomes the previous one "1", and the new one becomes
// "0". The previous copy stays until the next save, so that a current copy found damaged still leaves one to offer.
// The copies live in a folder only the user can read. User-interface thread only; the worker touches nothing but the
// page copies and the files it was given.

#include "capture/app/RecoveryFileName.h"
#include "platform/system/JobSystem.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocumentSnapshot;
class CProfileStore;
class CWBDoc;
class QTimer;
namespace kavro {
class CThreadCallQueue;
}

class CAutoSaveManager {
public:
    // The copies of one document left by an earlier run, best first: the current copy, then
    // the previous one.
    struct SRecoverable {
        SFileParts parts;
        std::vector<std::filesystem::path> copies;
        // The file the document was opened from or last saved to; empty for a document that had none.
        std::u16string documentPath;
    };

    explicit CAutoSaveManager(CProfileStore& settings);
    // Waits for a save that is still being written.
    ~CAutoSaveManager();
    CAutoSaveManager(const CAutoSaveManager&) = delete;
    CAutoSaveManager& operator=(const CAutoSaveManager&) = delete;

    // With the instance slot taken: reads the settings and chooses the folder.
    void Initialize(int slot);
    // Reads "AutoSave" and "AutoSaveInterval" again (after the Options sheet stored them).
    void LoadSettings();
    bool IsEnabled() const { return m_enabled; }
    int GetIntervalMinutes() const { return m_intervalMinutes; }
    int GetSlot() const { return m_slot; }
    const std::filesystem::path& GetConfiguredDirectory() const { return m_configured; }
    const std::filesystem::path& GetEffectiveDirectory() const { return m_effective; }
    // The configured folder is the one in use.
    bool IsDirectoryUsable() const { return !m_effective.empty() && m_configured == m_effective; }

    // Starts a copy of the document: its pages are copied over the next turns of the event
    // loop and the file is made and written on a worker; false when no copy can be written (no
    // usable folder, or a save still running). A change of the document while its pages are
    // copied spoils the copy. The result is told to the saved callback.
    bool SaveRecoveryCopy(CWBDoc& document);
    bool IsSaving() const { return !m_finished; }
    // Copies the rest of the pages at once, waits for the write and takes its result.
    void FinishPendingSave();
    // The longest the user-interface thread spends copying pages in one turn.
    static constexpr std::chrono::microseconds kSnapshotStep { 1000 };
    std::function<void(bool written)> onSaved;

    // The open document has a copy on disk.
    bool HasRecoveryFile() const { return m_hasRecoveryFile; }
    // Deletes the open document's copies (after a clean save or a discard).
    void DeleteRecoveryFile();

    // Copies of the program whose slot is held.
    static int CountRunningInstances();
    // The copies in the configured folder, grouped by slot and name; false without a folder.
    bool EnumerateRecoveryFiles(std::vector<SRecoverable>& list) const;
    static std::u16string GetRecoveryDisplayName(const std::filesystem::path& path);
    // Renames a left-over copy to this copy's slot as its current copy, which the open
    // document then owns; false when the rename failed.
    bool AdoptRecoveryFile(const std::filesystem::path& path);
    // Makes the folder in use the configured one, deleting the copies of the old folder.
    bool ApplyEffectiveDirectory();
    // At a clean exit: every copy of this slot.
    void DeleteOwnRecoveryFiles();

    // Writes the bytes as the current copy of the slot and name (the worker's part).
    static bool WriteGenerations(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& folder, int slot,
        const std::u16string& namePart);
    // Writes the note that names the document's own file beside its copies (the worker's part);
    // a document without a file has none, and an older note goes.
    static bool WriteNote(const std::filesystem::path& folder, int slot, const std::u16string& namePart,
        const std::u16string& documentPath);
    // The file a note names; empty when there is no note or it names nothing this program reads.
    static std::u16string ReadNote(const std::filesystem::path& note);
    // A folder in which a file can be made, written and read back.
    static bool IsWritableDirectory(const std::filesystem::path& folder);

private:
    void ResolveDirectory();
    void StepSnapshot();
    // Gives up a copy whose pages are still being copied (its document is going).
    void DropPendingSave();
    void OnSaveFinished(bool written, const std::u16string& namePart);
    void DeleteMatching(const std::function<bool(const SFileParts&)>& match) const;

    CProfileStore& m_settings;
    int m_slot = -1;
    bool m_enabled = true;
    int m_intervalMinutes = 10;
    std::filesystem::path m_configured;
    std::filesystem::path m_effective;
    bool m_hasRecoveryFile = false;
    std::u16string m_savedName; // the name part of the open document's copies
    std::unique_ptr<CDocumentSnapshot> m_snapshot;
    std::u16string m_snapshotName;
    std::u16string m_snapshotPath; // the document's own file, named in the note beside its copies
    std::unique_ptr<QTimer> m_stepper;
    kavro::CJobSystem::CHandle m_job;
    bool m_finished = true;
    std::unique_ptr<kavro::CThreadCallQueue> m_results;
};
