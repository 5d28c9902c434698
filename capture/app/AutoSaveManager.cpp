/*
 * Turns the open document into recovery files, and later finds, adopts or deletes such files.
 * Initialize comes first with a slot from 0 to 9: saving is refused until the configured and
 * effective folders are equal and not empty. SaveRecoveryCopy starts a timer, StepSnapshot copies
 * pages until the snapshot is complete, and a job then writes the note and the file. Its result
 * returns through m_results to OnSaveFinished, which records the saved name. m_finished stays
 * false along that whole path, so a second save cannot start inside it.
 */
#include "capture/app/AutoSaveManager.h"

#include "capture/app/ProfileStore.h"
#include "capture/document/DocumentSnapshot.h"
#include "capture/document/WBDoc.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Exceptions.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/SystemPaths.h"
#include "platform/system/ThreadCallQueue.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char16_t* const kSettings = u"Settings";
constexpr const char* kSlotMutexName = "Kavro_AutoSaveManager_InstanceMutex";
// Slots run from 0 to 9, and the digit is appended to the mutex name.
constexpr int kSlots = 10;

std::filesystem::path PathOf(const CString& text) { return std::filesystem::path(text.str()); }
CString TextOf(const std::filesystem::path& path) { return CString(path.u16string()); }

// A rename changes only the folder's entries, so the folder itself must be synced for the new
// names to survive a power loss. This is best effort: a folder that cannot be opened is skipped.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CAutoSaveManager::CAutoSaveManager(CProfileStore& settings)
    : m_settings(settings)
    , m_results(std::make_unique<kavro::CThreadCallQueue>())
{
}

CAutoSaveManager::~CAutoSaveManager()
{
    // Pages still being copied are given up here, without a call to onSaved.
    m_snapshot.reset();
    // The worker posts into the queue: it must be done before the queue goes.
    if (m_job.IsValid())
        m_job.Wait();
}

void CAutoSaveManager::Initialize(int slot)
{
    m_slot = slot;
    // With a slot out of range both folders stay empty, so IsDirectoryUsable is false and no save
    // starts.
    if (m_slot < 0 || m_slot >= kSlots)
        return;
    LoadSettings();
    ResolveDirectory();
}

void CAutoSaveManager::LoadSettings()
{
    int enabled = 1;
    m_enabled = m_settings.ReadInt(kSettings, u"AutoSave", enabled) != 0;
    int interval = 10;
    m_settings.ReadInt(kSettings, u"AutoSaveInterval", interval);
    // A stored 0 becomes 1 minute and a stored 45 becomes 30.
    m_intervalMinutes = std::clamp(interval, 1, 30);
}

bool CAutoSaveManager::IsWritableDirectory(const std::filesystem::path& folder)
{
    if (folder.empty())
        return false;
    // mkostemp replaces the six X characters in place, so pattern holds the real file name
    // afterwards and serves for the unlink below.
    std::string pattern = (folder / "Kavro.XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const char probe = 'K';
    char back = 0;
    // Really writing a byte and reading it back also finds a read-only mount, which permission
    // bits alone would not show.
    const bool usable = ::write(fd, &probe, 1) == 1 && ::pread(fd, &back, 1, 0) == 1 && back == probe;
    ::close(fd);
    ::unlink(pattern.c_str());
    return usable;
}

// Keeps the configured folder and the usable one apart. When the configured folder fails the
// probe, m_effective becomes the program's own folder while m_configured keeps the stored value;
// the two then differ, and saving waits for ApplyEffectiveDirectory. If both folders fail,
// m_effective stays empty.
void CAutoSaveManager::ResolveDirectory()
{
    CString configured;
    m_settings.ReadString(kSettings, u"AutoSaveDirectory", configured);
    m_configured = PathOf(configured);
    m_effective.clear();
    if (IsWritableDirectory(m_configured)) {
        m_effective = m_configured;
        return;
    }
    // The program's own folder, private to the user: copies hold the user's work.
    const std::filesystem::path own = kavro::RecoveryDirectory();
    if (kavro::EnsurePrivateDirectory(own) && IsWritableDirectory(own))
        m_effective = own;
}

// Writes the whole file under the writing name first and touches the older generations only after
// Commit has succeeded. A failure before that point therefore leaves the existing copies as they
// were.
bool CAutoSaveManager::WriteGenerations(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& folder,
    int slot, const std::u16string& namePart)
{
    using namespace recovery_names;
    const auto writing = FilePath(folder, slot, kWriting, namePart);
    const auto current = FilePath(folder, slot, kCurrent, namePart);
    const auto previous = FilePath(folder, slot, kPrevious, namePart);
    try {
        CAtomicFile file;
        // The user's work: private from the file's first moment, in a configured folder too.
        file.SetMode(0600);
        if (!file.Open(TextOf(writing), CFile::modeCreate | CFile::modeWrite))
            return false;
        for (size_t done = 0; done < bytes.size();) {
            // Write takes a UINT count, so the data goes in pieces of at most 1 MiB: 2.5 MiB is
            // written as 1, 1 and 0.5.
            const UINT piece = static_cast<UINT>(std::min<size_t>(bytes.size() - done, 1u << 20));
            file.Write(bytes.data() + done, piece);
            done += piece;
        }
        file.Commit();
    } catch (const CException&) {
        std::error_code ignored;
        std::filesystem::remove(writing, ignored);
        return false;
    }
    // A crash between the renames leaves the previous copy, which is offered then.
    std::error_code error;
    // The rename replaces an older previous copy. On the first save there is no current copy, and
    // this step is skipped.
    if (std::filesystem::exists(current, error))
        std::filesystem::rename(current, previous, error);
    // Failing to keep the previous copy does not fail the save; only the rename that puts the new
    // copy in place decides the result.
    error.clear();
    std::filesystem::rename(writing, current, error);
    SyncFolder(folder);
    return !error;
}

bool CAutoSaveManager::WriteNote(
    const std::filesystem::path& folder, int slot, const std::u16string& namePart, const std::u16string& documentPath)
{
    const auto note = recovery_names::NotePath(folder, slot, namePart);
    std::error_code error;
    // Without a path the call succeeds whether or not an old note was there to remove.
    if (documentPath.empty()) {
        std::filesystem::remove(note, error);
        return true;
    }
    const std::string bytes = CString(documentPath).ToUtf8();
    try {
        CAtomicFile file;
        file.SetMode(0600);
        if (!file.Open(TextOf(note), CFile::modeCreate | CFile::modeWrite))
            return false;
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Commit();
    } catch (const CException&) {
        return false;
    }
    return true;
}

std::u16string CAutoSaveManager::ReadNote(const std::filesystem::path& note)
{
    std::error_code error;
    // Read no further than a note can be long: whatever else lies there is no note.
    constexpr std::uintmax_t kMaxNoteBytes = 4096;
    const std::uintmax_t size = std::filesystem::file_size(note, error);
    // A note of 4096 bytes is still read; one of 4097 counts as no note.
    if (error || size == 0 || size > kMaxNoteBytes)
        return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    std::FILE* file = std::fopen(note.c_str(), "rb");
    if (!file)
        return {};
    const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // The file may have shrunk since its size was taken, so only the bytes really read are kept.
    bytes.resize(read);
    return recovery_names::PathOfNote(bytes);
}

bool CAutoSaveManager::SaveRecoveryCopy(CWBDoc& document)
{
    if (!IsDirectoryUsable() || IsSaving())
        return false;
    // The last save has reported its result, but its job handle is still held; this releases it
    // before a new job takes its place.
    if (m_job.IsValid())
        FinishPendingSave();
    m_finished = false;
    m_snapshot = std::make_unique<CDocumentSnapshot>(document);
    // Name and path are taken together with the snapshot, so a later change of title cannot mix
    // into this save.
    m_snapshotName = recovery_names::NamePartOfTitle(document.GetTitle().view());
    m_snapshotPath = document.GetPathName().str();
    // The snapshot is taken a step each turn of the event loop, between the person's input.
    if (!m_stepper) {
        m_stepper = std::make_unique<QTimer>();
        // An interval of 0 fires once the window system's waiting events have been handled.
        m_stepper->setInterval(0);
        QObject::connect(m_stepper.get(), &QTimer::timeout, [this] { StepSnapshot(); });
    }
    m_stepper->start();
    return true;
}

void CAutoSaveManager::StepSnapshot()
{
    if (!m_snapshot)
        return;
    const auto state = m_snapshot->Step(kSnapshotStep);
    if (state == CDocumentSnapshot::EState::kCopying)
        return;
    m_stepper->stop();
    if (state == CDocumentSnapshot::EState::kSpoiled) {
        // The snapshot goes before the callback runs: m_finished is true by then, so onSaved may
        // already start the next save, whose snapshot must not be lost.
        m_snapshot.reset();
        OnSaveFinished(false, m_snapshotName);
        return;
    }
    // A title changed since the last copy leaves no copy under the old name behind.
    if (m_hasRecoveryFile && m_snapshotName != m_savedName) {
        // Copies of the members, so that the match does not depend on them while files are being
        // deleted.
        const std::u16string old = m_savedName;
        const int slot = m_slot;
        DeleteMatching([&](const SFileParts& parts) { return parts.slot == slot && parts.name == old; });
        m_hasRecoveryFile = false;
    }
    auto* results = m_results.get();
    // The worker owns the copies from here: the document may change or go meanwhile.
    std::shared_ptr<CDocumentSnapshot> snapshot = std::move(m_snapshot);
    // Folder, slot, name and path are captured by value, so the worker reads no member of the
    // manager. It only passes this on to the posted call.
    m_job = kavro::CJobSystem::Shared().Submit(kavro::EJobKind::kRecoverySave,
        [this, results, snapshot, folder = m_effective, slot = m_slot, namePart = m_snapshotName,
            documentPath = m_snapshotPath](const kavro::CJobControl&) {
            const std::vector<std::uint8_t> bytes = snapshot->WriteFile();
            // The note first: a copy is never found without the file it stands for.
            const bool written = !bytes.empty() && WriteNote(folder, slot, namePart, documentPath)
                && WriteGenerations(bytes, folder, slot, namePart);
            results->Post([this, written, namePart] { OnSaveFinished(written, namePart); });
        });
}

void CAutoSaveManager::OnSaveFinished(bool written, const std::u16string& namePart)
{
    // A save that was already closed is not reported again.
    if (m_finished)
        return;
    m_finished = true;
    if (written) {
        m_hasRecoveryFile = true;
        m_savedName = namePart;
    }
    if (onSaved)
        onSaved(written);
}

// Steps the snapshot in a tight loop instead of waiting for the timer. The loop ends because
// StepSnapshot gives up m_snapshot both when the pages are complete, which submits the job, and
// when they are spoiled, which leaves no job to wait for.
void CAutoSaveManager::FinishPendingSave()
{
    while (m_snapshot)
        StepSnapshot();
    if (!m_job.IsValid())
        return;
    m_job.Wait();
    // Waiting alone does not take the result: the worker has only posted it. Running the queue
    // here sets m_hasRecoveryFile and m_savedName before the caller goes on, which
    // DeleteRecoveryFile relies on.
    m_results->RunPending();
    m_job = {};
}

void CAutoSaveManager::DropPendingSave()
{
    // While pages are still being copied nothing has been written, so the save can simply be
    // forgotten. Once the job has been submitted it cannot be dropped and is waited for below.
    if (m_snapshot) {
        m_stepper->stop();
        m_snapshot.reset();
        m_finished = true;
    }
    FinishPendingSave();
}

// Deletes the copies and notes in the configured folder whose parsed slot and name satisfy match.
// Files whose names do not parse are left alone.
void CAutoSaveManager::DeleteMatching(const std::function<bool(const SFileParts&)>& match) const
{
    if (m_configured.empty())
        return;
    // Paths are collected first, because removing files during a directory iteration leaves it
    // unspecified whether the iterator notices.
    std::vector<std::filesystem::path> doomed;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_configured, error)) {
        const std::u16string name = entry.path().filename().u16string();
        // Copies being written (generation "9") count as well.
        std::u16string asCurrent = name;
        // The generation is the second character after the prefix. Swapping the writing mark for
        // the current one lets Parse read the name; the path that is deleted keeps its real name.
        if (asCurrent.size() > recovery_names::kPrefix.size() + 1
            && asCurrent[recovery_names::kPrefix.size() + 1] == recovery_names::kWriting)
            asCurrent[recovery_names::kPrefix.size() + 1] = recovery_names::kCurrent;
        if (auto parts = recovery_names::Parse(asCurrent); parts && match(*parts))
            doomed.push_back(entry.path());
        else if (auto note = recovery_names::ParseNote(name); note && match(*note))
            doomed.push_back(entry.path());
    }
    for (const auto& path : doomed)
        std::filesystem::remove(path, error);
}

void CAutoSaveManager::DeleteRecoveryFile()
{
    // This comes before the test below, since a write that was still running may only now have set
    // m_hasRecoveryFile.
    DropPendingSave();
    if (!m_hasRecoveryFile)
        return;
    const std::u16string name = m_savedName;
    const int slot = m_slot;
    DeleteMatching([&](const SFileParts& parts) { return parts.slot == slot && parts.name == name; });
    m_hasRecoveryFile = false;
    m_savedName.clear();
}

// Counts the slots whose mutex exists, including this program's own slot when it is held.
int CAutoSaveManager::CountRunningInstances()
{
    int running = 0;
    for (int slot = 0; slot < kSlots; ++slot)
        if (kavro::CNamedMutex::Exists(kSlotMutexName + std::to_string(slot)))
            ++running;
    return running;
}

bool CAutoSaveManager::EnumerateRecoveryFiles(std::vector<SRecoverable>& list) const
{
    list.clear();
    if (m_configured.empty())
        return false;
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_configured, error))
        if (entry.is_regular_file(error) && recovery_names::Parse(entry.path().filename().u16string()))
            paths.push_back(entry.path());
    // A steady order: by name, so the current copy comes before the previous one.
    std::sort(paths.begin(), paths.end());
    // Maps slot and name to an index in list. The first copy of slot 2 named A enters at index 0
    // and adds an item; its previous copy finds that entry and joins the same item.
    std::map<std::pair<int, std::u16string>, size_t> groups;
    for (const auto& path : paths) {
        // The filter above kept only names that parse, so the result can be dereferenced.
        const SFileParts parts = *recovery_names::Parse(path.filename().u16string());
        auto [place, added] = groups.try_emplace({ parts.slot, parts.name }, list.size());
        if (added)
            list.push_back({ parts, {} });
        list[place->second].copies.push_back(path);
    }
    for (SRecoverable& item : list)
        item.documentPath = ReadNote(recovery_names::NotePath(m_configured, item.parts.slot, item.parts.name));
    return true;
}

std::u16string CAutoSaveManager::GetRecoveryDisplayName(const std::filesystem::path& path)
{
    auto parts = recovery_names::Parse(path.filename().u16string());
    return parts ? parts->name : std::u16string();
}

// Makes a left-over copy the open document's own. A previous copy of slot 3 adopted by slot 0
// becomes the current copy of slot 0 under the same name. From then on DeleteRecoveryFile, or a
// save under another title, removes it.
bool CAutoSaveManager::AdoptRecoveryFile(const std::filesystem::path& path)
{
    auto parts = recovery_names::Parse(path.filename().u16string());
    if (!parts || m_slot < 0)
        return false;
    const auto adopted = recovery_names::FilePath(path.parent_path(), m_slot, recovery_names::kCurrent, parts->name);
    std::error_code error;
    if (adopted != path)
        std::filesystem::rename(path, adopted, error);
    if (error)
        return false;
    // The note goes with the copy; a note of this slot and name from before goes.
    const auto note = recovery_names::NotePath(path.parent_path(), parts->slot, parts->name);
    const auto adoptedNote = recovery_names::NotePath(path.parent_path(), m_slot, parts->name);
    std::error_code ignored;
    // Within one slot the note already has the right name. Otherwise an old note left under the
    // new name would point to the wrong file. Trouble with the note does not undo the adoption.
    if (note != adoptedNote) {
        if (std::filesystem::exists(note, ignored))
            std::filesystem::rename(note, adoptedNote, ignored);
        else
            std::filesystem::remove(adoptedNote, ignored);
    }
    m_hasRecoveryFile = true;
    m_savedName = parts->name;
    return true;
}

bool CAutoSaveManager::ApplyEffectiveDirectory()
{
    if (m_configured == m_effective)
        return true;
    if (m_effective.empty())
        return false;
    // Only one copy of the program runs now: the old folder's copies belong to no one.
    DeleteMatching([](const SFileParts&) { return true; });
    // Only now, because DeleteMatching works on m_configured and had to see the old folder.
    m_configured = m_effective;
    m_settings.WriteString(kSettings, u"AutoSaveDirectory", m_effective.u16string().c_str());
    return true;
}

// Matches by slot alone, whatever the name, and does not ask m_hasRecoveryFile. Dropping the
// running save first keeps the worker from writing a file after the deletion.
void CAutoSaveManager::DeleteOwnRecoveryFiles()
{
    DropPendingSave();
    const int slot = m_slot;
    DeleteMatching([slot](const SFileParts& parts) { return parts.slot == slot; });
    m_hasRecoveryFile = false;
    m_savedName.clear();
}
