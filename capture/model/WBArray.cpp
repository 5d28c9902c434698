#include "capture/model/WBArray.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/GroupMap.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBDocument.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBFlashObject.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "platform/base/Archive.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// Every page object class a document may name. Referencing their class records keeps them in
// any program that reads object arrays, so the archive can create them by name.
const CRuntimeClass* const kStoredClasses[] = {
    RUNTIME_CLASS(CWBObject),
    RUNTIME_CLASS(CWBBitmapBase),
    RUNTIME_CLASS(CWBImageObject),
    RUNTIME_CLASS(CWBBgrBitmap),
    RUNTIME_CLASS(CWBFlashObject),
    RUNTIME_CLASS(CWBStroke),
    RUNTIME_CLASS(CWBBoardStroke),
    RUNTIME_CLASS(CWBMouseStroke),
    RUNTIME_CLASS(CWBHighlightStroke),
    RUNTIME_CLASS(CWBEraserStroke),
    RUNTIME_CLASS(CWBShape),
    RUNTIME_CLASS(CWBText),
};

} // namespace

const CRuntimeClass* const* CWBArray::StoredClasses(size_t& count)
{
    count = std::size(kStoredClasses);
    return kStoredClasses;
}

CWBArray::~CWBArray() { DeleteAll(); }

void CWBArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        DWORD storable = 0;
        for (CObject* object : *this) {
            if (static_cast<CWBObject*>(object)->IsStorable(DocumentStoreVersion))
                ++storable;
        }
        ar.WriteCount(storable);
        for (CObject* object : *this) {
            if (static_cast<CWBObject*>(object)->IsStorable(DocumentStoreVersion))
                ar.WriteObject(object);
        }
        return;
    }

    size_t classCount;
    StoredClasses(classCount);
    const DWORD_PTR count = ar.ReadCount();
    // Every reference takes at least two bytes: a count beyond that is a cut or forged stream.
    ar.CheckRemaining(2ull * count);
    // Room for them at once rather than a step at a time; a forged count gets no more than that.
    constexpr DWORD_PTR kMostReserved = 1u << 16;
    Reserve(static_cast<INT_PTR>(std::min(count, kMostReserved)));
    // Movie objects with neither movie bytes nor a picture show nothing and are left out; they
    // are freed once the whole array is read, as later references may still name them.
    std::vector<std::unique_ptr<CWBObject>> dropped;
    // A second reference to an object already in the array would make the page own it twice.
    // Only a back-reference can name one (a new object is numbered by the archive as it is
    // read), so the objects held are gathered for look-ups from the first back-reference on:
    // a page read from a file seldom has one, and its objects then cost no set.
    std::optional<std::unordered_set<const CWBObject*>> held;
    for (DWORD_PTR i = 0; i < count; ++i) {
        const size_t numbered = ar.GetLoadedCount();
        auto* object = static_cast<CWBObject*>(ar.ReadObject(RUNTIME_CLASS(CWBObject)));
        // A null reference holds no object.
        if (!object)
            continue;
        if (ar.GetLoadedCount() == numbered) {
            if (!held) {
                held.emplace();
                for (CObject* kept : *this)
                    held->insert(static_cast<CWBObject*>(kept));
                for (const auto& kept : dropped)
                    held->insert(kept.get());
            }
            if (!held->insert(object).second)
                continue;
        } else if (held) {
            held->insert(object);
        }
        if (const auto* movie = dynamic_cast<const CWBFlashObject*>(object); movie && movie->IsEmpty())
            dropped.emplace_back(object);
        else
            Add(object);
    }
    if (!dropped.empty()) {
        // The archive still knows the dropped objects: a later reference must not reach a freed one.
        std::unordered_map<const CObject*, CObject*> forgotten;
        for (const auto& object : dropped)
            forgotten.emplace(object.get(), nullptr);
        ar.ReplaceLoadedObjects(forgotten);
    }
    ReplaceHighlightStrokes(ar);
}

CWBObject* CWBArray::GetBackgroundObject() const
{
    if (IsEmpty())
        return nullptr;
    CWBObject* first = GetAt(0);
    return first->GetType() == CWBObject::kTypeBackground ? first : nullptr;
}

INT_PTR CWBArray::IndexOf(const CWBObject* object) const
{
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        if (GetAt(i) == object)
            return i;
    }
    return -1;
}

INT_PTR CWBArray::FindIndexById(uint32_t objectId) const
{
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        if (GetAt(i)->GetObjectId() == objectId)
            return i;
    }
    return -1;
}

bool CWBArray::FindLayerRange(int layerId, bool includeBackground, INT_PTR& first, INT_PTR& last) const
{
    first = last = -1;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const CWBObject* object = GetAt(i);
        if (!includeBackground && object->GetType() == CWBObject::kTypeBackground)
            continue;
        if (object->GetLayerId() != layerId)
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    return first >= 0;
}

bool CWBArray::FindGroupRange(const CGroupMap& groups, int32_t groupId, INT_PTR& first, INT_PTR& last) const
{
    first = last = -1;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        if (!groups.IsInGroup(GetAt(i)->GetGroupId(), groupId))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    return first >= 0;
}

bool CWBArray::HasNonPictureObjects() const
{
    for (CObject* object : *this) {
        const int32_t type = static_cast<CWBObject*>(object)->GetType();
        if (type != CWBObject::kTypeBackground && type != CWBObject::kTypeImage && type != CWBObject::kTypeFlash)
            return true;
    }
    return false;
}

void CWBArray::InsertAt(INT_PTR index, CWBObject* object)
{
    CObArray::InsertAt(index, object);
    InvalidateReplayIndex();
}

INT_PTR CWBArray::Add(CWBObject* object)
{
    const INT_PTR index = CObArray::Add(object);
    InvalidateReplayIndex();
    return index;
}

void CWBArray::RemoveAt(INT_PTR index)
{
    CObArray::RemoveAt(index);
    InvalidateReplayIndex();
}

void CWBArray::DeleteAll()
{
    DeleteArrayElements(*this);
    InvalidateReplayIndex();
}

void CWBArray::SetBackgroundTimeStamp(int32_t ms)
{
    if (CWBObject* background = GetBackgroundObject())
        background->SetTimeStamp(ms);
}

void CWBArray::RemoveBackground()
{
    if (CWBObject* background = GetBackgroundObject()) {
        CObArray::RemoveAt(0);
        delete background;
        InvalidateReplayIndex();
    }
}

CWBObject* CWBArray::SetBackground(
    IWBDocument* document, int pageId, CWBImageData* picture, const SWBBackgroundProps& settings, bool replacePicture)
{
    auto* background = dynamic_cast<CWBBgrBitmap*>(GetBackgroundObject());
    if (background) {
        background->SetBackgroundProps(settings);
        if (replacePicture && picture)
            background->GetPicture().TakeFrom(*picture);
        background->UpdatePlacementRect(document, pageId, true);
    } else {
        background = new CWBBgrBitmap(document, pageId, replacePicture ? picture : nullptr, settings, true);
        CObArray::InsertAt(0, background);
    }
    if (document)
        background->SetTimeStamp(static_cast<int32_t>(document->GetElapsedMs()));
    InvalidateReplayIndex();
    return background;
}

CWBObject* CWBArray::AddPictureObject(uint32_t objectId, IWBDocument* document, int pageId, CWBImageData& picture,
    POINT anchor, const RECT& rect, int32_t angle, int layerId)
{
    auto* object = new CWBImageObject(objectId, document, picture, rect, angle, true);
    object->SetAnchor(anchor);
    if (layerId == -1)
        layerId = document ? document->GetActiveLayerOfPage(pageId) : 0;
    object->SetLayerId(layerId);
    if (document)
        object->SetTimeStamp(static_cast<int32_t>(document->GetElapsedMs()));
    INT_PTR first = -1, last = -1;
    const INT_PTR at = FindLayerRange(layerId, false, first, last) ? last + 1 : GetSize();
    CObArray::InsertAt(at, object);
    InvalidateReplayIndex();
    return object;
}

void CWBArray::InvalidateReplayIndex()
{
    m_replayIndex.clear();
    m_replayCount = 0;
    m_indexValid = false;
}

bool CWBArray::BuildReplayIndex()
{
    if (m_indexValid)
        return true;
    if (!m_owner)
        return false;
    m_replayIndex.clear();
    m_startsWithBackground = !IsEmpty() && GetAt(0)->GetType() == CWBObject::kTypeBackground;
    bool haveDecision = false;
    int lastLayer = 0;
    bool lastTaken = false;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const int layer = GetAt(i)->GetLayerId();
        // Consecutive objects mostly share a layer: reuse the last answer.
        if (!haveDecision || layer != lastLayer) {
            bool visible = false;
            lastTaken = m_owner->FindLayerVisibility(layer, visible) && visible;
            lastLayer = layer;
            haveDecision = true;
        }
        if (lastTaken)
            m_replayIndex.push_back(static_cast<int>(i));
    }
    m_replayCount = static_cast<int>(m_replayIndex.size());
    m_indexValid = true;
    return true;
}

int CWBArray::GetReplayCount() { return BuildReplayIndex() ? m_replayCount : -1; }

int CWBArray::GetReplayObjectIndex(int n)
{
    if (!BuildReplayIndex() || n < 0 || n >= m_replayCount)
        return -1;
    return m_replayIndex[static_cast<size_t>(n)];
}

int CWBArray::GetReplayPosition(int arrayIndex)
{
    if (!BuildReplayIndex())
        return -1;
    // The entries ascend: the position of the index itself, else of the last entry below it.
    auto it = std::upper_bound(m_replayIndex.begin(), m_replayIndex.end(), arrayIndex);
    return it == m_replayIndex.begin() ? -1 : static_cast<int>(it - m_replayIndex.begin()) - 1;
}

bool CWBArray::ReplayStartsWithBackground() { return BuildReplayIndex() && GetBackgroundObject() != nullptr; }

void CWBArray::ReplaceHighlightStrokes(CArchive& ar)
{
    std::unordered_map<const CObject*, CObject*> replaced;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        CWBObject* old = GetAt(i);
        if (old->GetType() != CWBObject::kTypeHighlightStroke)
            continue;
        const auto* highlight = static_cast<const CWBStroke*>(old);
        auto* replacement = new CWBMouseStroke(*highlight, highlight->GetObjectId());
        replacement->SetColour((highlight->GetColour() & 0x00FFFFFF) | CWBStroke::kHighlighterAlpha);
        // The stroke copy starts a fresh link and lock; the file's own must not be lost.
        replacement->SetHyperlink(highlight->GetHyperlink());
        replacement->SetLocked(highlight->IsLocked());
        CObArray::SetAt(i, replacement);
        replaced.emplace(old, replacement);
    }
    // The archive still knows the old objects; a later reference must not reach a deleted one.
    ar.ReplaceLoadedObjects(replaced);
    for (auto& [old, replacement] : replaced)
        delete old;
}
