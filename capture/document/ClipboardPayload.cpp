/*
 * Turns page objects into the bytes of a clip and back. Write stores the offset, the count, the
 * object records and the group map, ToBytes runs it over a memory file, and Read takes the fields
 * in that same order, so a change to one side needs the same change to the other. Both directions
 * depend on process-wide record versions that document loading uses too, and CClipVersionScope
 * swaps them for the length of one call. Read builds its result in a local clip that owns what has
 * been read so far, so giving up at any point frees it.
 */
#include "capture/document/ClipboardPayload.h"

#include "capture/document/VersionLine.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBFlashObject.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The classes a clip may hold: the stored page object kinds. The abstract bases and the
// transient group object never travel.
bool IsClipClass(const CRuntimeClass* cls)
{
    // Classes are compared by the identity of their runtime class, so a class derived from a
    // listed one is refused until it is listed itself. A new stored object kind has to be added
    // here or clips holding it will not be read.
    static const CRuntimeClass* const kClasses[] = {
        RUNTIME_CLASS(CWBStroke),
        RUNTIME_CLASS(CWBBoardStroke),
        RUNTIME_CLASS(CWBMouseStroke),
        RUNTIME_CLASS(CWBHighlightStroke),
        RUNTIME_CLASS(CWBEraserStroke),
        RUNTIME_CLASS(CWBText),
        RUNTIME_CLASS(CWBBgrBitmap),
        RUNTIME_CLASS(CWBImageObject),
        RUNTIME_CLASS(CWBShape),
        RUNTIME_CLASS(CWBFlashObject),
    };
    return std::find(std::begin(kClasses), std::end(kClasses), cls) != std::end(kClasses);
}

// The process-wide record versions, set for one clip and put back afterwards.
class CClipVersionScope {
public:
    // All three values are saved whichever way the clip goes, so the destructor can restore them
    // without knowing the direction.
    explicit CClipVersionScope(bool loading)
        : m_load(DocumentLoadVersion)
        , m_store(DocumentStoreVersion)
        , m_modifier(LastModifierVersion)
    {
        if (loading) {
            // A clip carries no modifier version of its own. A fixed 2.4 takes the place of
            // whatever the last opened document left there, so the same bytes read alike in every
            // document.
            DocumentLoadVersion = CClipboardPayload::kClipVersion;
            LastModifierVersion.major = 2;
            LastModifierVersion.minor = 4;
        } else {
            DocumentStoreVersion = CClipboardPayload::kClipVersion;
        }
    }
    // Runs on early returns and exceptions as well, so a clip that fails halfway cannot leave its
    // versions behind for the next document.
    ~CClipVersionScope()
    {
        DocumentLoadVersion = m_load;
        DocumentStoreVersion = m_store;
        LastModifierVersion = m_modifier;
    }
    CClipVersionScope(const CClipVersionScope&) = delete;
    CClipVersionScope& operator=(const CClipVersionScope&) = delete;

private:
    int m_load;
    int m_store;
    SProgramVersion m_modifier;
};

} // namespace

CString CClipboardPayload::FormatName()
{
    CString name;
    // Four hex digits: 783 is 3 * 256 + 15, or 0x30f, which gives 030f. Raising kClipVersion also
    // changes the name, so clips of different versions are never offered under one format.
    name.Format(u"Kavro Objects v.%04x", kClipVersion);
    return name;
}

void CClipboardPayload::Write(
    CArchive& ar, int32_t offsetX, int32_t offsetY, std::span<CWBObject* const> objects, const CGroupMap& groups)
{
    CClipVersionScope versions(false);
    ar << offsetX << offsetY;
    ar.WriteCount(objects.size());
    for (CWBObject* object : objects) {
        // A pasted text takes no place in the writing order of its source.
        if (object->GetType() == CWBObject::kTypeText) {
            // The stamp is changed on the page's own object, not on a copy, so it must be put back
            // both after the write and when the write throws.
            const int32_t stamp = object->GetTimeStamp();
            object->SetTimeStamp(-1);
            try {
                ar.WriteObject(object);
            } catch (...) {
                object->SetTimeStamp(stamp);
                throw;
            }
            object->SetTimeStamp(stamp);
        } else {
            ar.WriteObject(object);
        }
    }
    // Serialize both reads and writes and so is not const; the caller's map is const and is copied
    // for it.
    CGroupMap record = groups;
    record.Serialize(ar);
}

std::vector<uint8_t> CClipboardPayload::ToBytes(
    int32_t offsetX, int32_t offsetY, std::span<CWBObject* const> objects, const CGroupMap& groups)
{
    CMemFile file(61440);
    CArchive ar(&file, CArchive::store, 61440);
    Write(ar, offsetX, offsetY, objects, groups);
    // The archive holds output in its buffer. Closing it first moves the rest into the file;
    // otherwise Detach could return a clip without its end.
    ar.Close();
    return file.Detach();
}

std::optional<SClip> CClipboardPayload::Read(std::span<const uint8_t> bytes)
{
    // The upper limit also keeps the size within UINT for the cast below.
    if (bytes.empty() || bytes.size() > kMaxBytes)
        return std::nullopt;
    CClipVersionScope versions(true);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    SClip clip;
    try {
        CArchive ar(&file, CArchive::load, 4096);
        ar >> clip.offsetX >> clip.offsetY;
        const DWORD_PTR count = ar.ReadCount();
        if (count > kMaxObjects)
            return std::nullopt;
        // Every reference takes at least two bytes: a count beyond that is a cut or forged clip.
        ar.CheckRemaining(2ull * count);
        // Reserved only after both checks on the count, so a few bytes claiming a huge count
        // cannot ask for much memory. A count of 1000, for example, needs 2000 more bytes to get
        // this far.
        clip.objects.reserve(count);
        std::unordered_set<const CObject*> seen;
        for (DWORD_PTR i = 0; i < count; ++i) {
            CObject* read = ar.ReadObject(RUNTIME_CLASS(CWBObject));
            if (!read)
                return std::nullopt;
            // A back-reference names an object this clip already owns: it would be placed twice.
            if (!seen.insert(read).second)
                return std::nullopt;
            // The clip takes ownership before the class is checked, so an object of a refused
            // class is freed along with the others.
            clip.objects.emplace_back(static_cast<CWBObject*>(read));
            if (!IsClipClass(read->GetRuntimeClass()))
                return std::nullopt;
        }
        // A bad group map costs only the grouping: the objects are still returned, ungrouped. An
        // archive exception while reading it still loses the whole clip.
        if (!clip.groups.Serialize(ar) || !clip.groups.CheckLoops())
            clip.groups.RemoveAll();
    } catch (const CException&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return clip;
}
