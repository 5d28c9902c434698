// CDocumentClipboard: clips of page objects, written for the clipboard, read back and placed
// with new ids and new groups, and copies of a selection onto another page.

#include "capture/document/DocumentClipboard.h"

#include "capture/document/ClipboardDocument.h"
#include "capture/document/ClipboardPayload.h"
#include "capture/document/DocumentStrings.h"
#include "capture/model/Page.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBObject.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <span>

namespace {

int RoundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

SWBPoint Displacement(int dx, int dy) { return SWBPoint { dx, dy, static_cast<float>(dx), static_cast<float>(dy) }; }

const SWBPoint kUnitScale { 1, 1, 1.0f, 1.0f };

// The object moved by (dx, dy) still has its rectangle and anchor inside the coordinate range
// (a clip's offset point comes from outside).
bool MoveStaysInRange(const CWBObject* object, int dx, int dy)
{
    const auto inRange = [](long long value) { return value >= INT_MIN && value <= INT_MAX; };
    const CRect& rect = object->GetRect();
    const CPoint anchor = object->GetAnchor();
    return inRange(static_cast<long long>(rect.left) + dx) && inRange(static_cast<long long>(rect.right) + dx)
        && inRange(static_cast<long long>(rect.top) + dy) && inRange(static_cast<long long>(rect.bottom) + dy)
        && inRange(static_cast<long long>(anchor.x) + dx) && inRange(static_cast<long long>(anchor.y) + dy);
}

// Moves the object by (dx, dy) in test mode within the bounds; true when it may go there.
bool MayMoveBy(CWBObject* object, int dx, int dy, const RECT& bounds)
{
    return MoveStaysInRange(object, dx, dy)
        && object->Resize(Displacement(dx, dy), 0, 0, 0, 0, true, bounds, nullptr, kUnitScale);
}

} // namespace

CDocumentClipboard::CDocumentClipboard(IClipboardDocument& doc)
    : m_doc(doc)
{
}

std::vector<CWBObject*> CDocumentClipboard::GetClipObjects(const CPage& page)
{
    std::vector<CWBObject*> objects;
    for (CWBObject* object : page.GetSelection())
        if (!object->IsLocked())
            objects.push_back(object);
    return objects;
}

bool CDocumentClipboard::Write(CPage* page, CArchive& ar, int offsetX, int offsetY)
{
    if (!page || page->GetSelection().empty())
        return false;
    const std::vector<CWBObject*> objects = GetClipObjects(*page);
    CClipboardPayload::Write(ar, offsetX, offsetY, objects, page->GetGroupMap());
    return true;
}

int CDocumentClipboard::Paste(const uint8_t* data, size_t length, CPage* page, const RECT& target, bool select,
    bool applyOffset, int shiftX, int shiftY)
{
    if (!data || length == 0)
        return -1;
    // The clip's pictures need room; the person is told why nothing comes.
    if (!CWBImageData::IsImageMemoryAvailable(-1)) {
        m_doc.ShowMessage(kIdsInsufficientMemory, LoadDocumentString(kIdsInsufficientMemory));
        return 0;
    }
    CPage* targetPage = page ? page : m_doc.GetCurrentPage();
    if (!targetPage)
        return -1;
    std::optional<SClip> clip = CClipboardPayload::Read(std::span<const uint8_t>(data, length));
    if (!clip)
        return -1;
    const bool master = targetPage->GetPageId() == CPage::kMasterPageId;
    std::vector<std::unique_ptr<CWBObject>> objects;
    for (std::unique_ptr<CWBObject>& object : clip->objects) {
        const int32_t type = object->GetType();
        // A page's background and movies stay where they are. Pictures travel with their bytes in
        // the record: a picture cut, duplicated or copied with other objects would else be lost.
        if (type == CWBObject::kTypeBackground || type == CWBObject::kTypeFlash)
            continue;
        if (master && object->IsExcludedFromMasterPage())
            continue;
        object->SetObjectId(m_doc.NewObjectId());
        if (object->IsBitmap())
            static_cast<CWBBitmapBase*>(object.get())->SetDocument(&m_doc.ObjectDocument());
        objects.push_back(std::move(object));
    }
    const int count = static_cast<int>(objects.size());
    targetPage->BeginUndoGroup();
    const std::vector<CWBObject*> placed = Place(std::move(objects), targetPage, target, select, applyOffset, shiftX,
        shiftY, clip->offsetX, clip->offsetY, !clip->HasOffset());
    ApplyGroupMap(clip->groups, placed, targetPage, select);
    targetPage->EndUndoGroup();
    return count;
}

std::vector<CWBObject*> CDocumentClipboard::Place(std::vector<std::unique_ptr<CWBObject>> objects, CPage* page,
    const RECT& target, bool select, bool applyOffset, int shiftX, int shiftY, int offsetX, int offsetY, bool noOffset)
{
    std::vector<CWBObject*> placed;
    if (!page)
        return placed;
    if (noOffset && !objects.empty()) {
        // Centre the objects, with their frames, in the target rectangle.
        long long minX = LLONG_MAX, minY = LLONG_MAX, maxX = LLONG_MIN, maxY = LLONG_MIN;
        for (const auto& object : objects) {
            const CRect bounds = object->GetBoundingRect();
            CRect logical, device;
            object->GetFrameMargins(logical, device);
            minX = std::min(minX, static_cast<long long>(bounds.left) - logical.left - device.left);
            minY = std::min(minY, static_cast<long long>(bounds.top) - logical.top - device.top);
            maxX = std::max(maxX, static_cast<long long>(bounds.right) + logical.right + device.right);
            maxY = std::max(maxY, static_cast<long long>(bounds.bottom) + logical.bottom + device.bottom);
        }
        const double centreX = (static_cast<double>(target.left) + target.right - minX - maxX) / 2;
        const double centreY = (static_cast<double>(target.top) + target.bottom - minY - maxY) / 2;
        offsetX = RoundHalfAway(std::clamp(centreX + shiftX, -1e9, 1e9));
        offsetY = RoundHalfAway(std::clamp(centreY + shiftY, -1e9, 1e9));
    }
    if (select)
        page->ClearSelection(false);
    const CSize pageSize = m_doc.GetPageSize(page->GetPageId());
    const CRect pageBounds(0, 0, pageSize.cx, pageSize.cy);
    const int activeLayer = page->GetActiveLayerId();
    for (std::unique_ptr<CWBObject>& owned : objects) {
        CWBObject* object = owned.get();
        if (applyOffset) {
            if ((offsetX != 0 || offsetY != 0) && MoveStaysInRange(object, offsetX, offsetY))
                object->Resize(Displacement(offsetX, offsetY), 0, 0, 0, 0, false, pageBounds, nullptr, kUnitScale);
        } else if (MayMoveBy(object, 15, 15, pageBounds)) {
            object->Resize(Displacement(15, 15), 0, 0, 0, 0, false, pageBounds, nullptr, kUnitScale);
        }
        // An object of a layer this page lacks would be hidden: it joins the active layer.
        bool visible = false;
        if (!page->FindLayerVisibility(object->GetLayerId(), visible))
            object->SetLayerId(activeLayer);
        object->SetFromSiblingDocument(m_doc.IsFromSiblingDocument());
        page->AddObject(owned.release(), true, 0, -1);
        if (select)
            page->AddToSelection(object, false);
        placed.push_back(object);
    }
    return placed;
}

void CDocumentClipboard::ApplyGroupMap(
    const CGroupMap& groups, const std::vector<CWBObject*>& objects, CPage* page, bool select)
{
    if (!page)
        return;
    // The clip holds its page's whole group map: only the groups around a pasted object come
    // along. The others would be empty groups, more of them on every paste onto that page.
    std::map<int32_t, int32_t> newIds;
    for (const CWBObject* object : objects)
        for (int32_t g = object->GetGroupId(); g != 0 && groups.IsGroup(g) && !newIds.count(g); g = groups.GetParent(g))
            newIds[g] = 0;
    for (auto& [group, id] : newIds)
        id = static_cast<int32_t>(m_doc.NewObjectId());
    const auto renamed = [&newIds](int32_t group) {
        const auto it = newIds.find(group);
        return it == newIds.end() ? 0 : it->second;
    };
    for (CWBObject* object : objects)
        object->SetGroupId(renamed(object->GetGroupId()));
    // The page tells each group's place as it takes it.
    for (const auto& [group, id] : newIds)
        page->ApplyGroupParent(id, renamed(groups.GetParent(group)), select);
    if (!m_doc.IsInMeeting() || objects.empty())
        return;
    for (CWBObject* object : objects)
        m_doc.GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*object), *object, *page);
    for (const auto& [group, id] : newIds)
        page->SendGroupMembers(id);
}

bool CDocumentClipboard::CopyScaled(int sourcePageId, int targetPageId, int startX, int startY, int dropX, int dropY)
{
    CPage* source = m_doc.GetPageById(sourcePageId);
    CPage* target = m_doc.GetPageById(targetPageId);
    if (!source || !target || source->GetSelection().empty())
        return false;
    // A drop whose point could not be mapped (no device context) keeps the objects in place.
    const bool mapped = dropX != INT_MIN && dropY != INT_MIN && startX != INT_MIN && startY != INT_MIN;
    const long long dx = mapped ? static_cast<long long>(dropX) - startX : 0;
    const long long dy = mapped ? static_cast<long long>(dropY) - startY : 0;
    const CSize targetSize = m_doc.GetPageSize(targetPageId);
    const CRect bounds(0, 0, targetSize.cx, targetSize.cy);
    int offsetX = 0;
    int offsetY = 0;
    for (int n = 20; n >= 1 && (dx != 0 || dy != 0); --n) {
        const long long stepX = std::llround(static_cast<double>(dx) * n / 20);
        const long long stepY = std::llround(static_cast<double>(dy) * n / 20);
        // A step beyond the coordinate range lands on no page.
        if (stepX < INT_MIN || stepX > INT_MAX || stepY < INT_MIN || stepY > INT_MAX)
            continue;
        const int tryX = static_cast<int>(stepX);
        const int tryY = static_cast<int>(stepY);
        bool fits = true;
        for (CWBObject* object : source->GetSelection())
            fits = fits && MayMoveBy(object, tryX, tryY, bounds);
        if (fits) {
            offsetX = tryX;
            offsetY = tryY;
            break;
        }
    }
    const std::vector<uint8_t> clip
        = CClipboardPayload::ToBytes(offsetX, offsetY, GetClipObjects(*source), source->GetGroupMap());
    // The objects land where the drop put them (as far as they fit), not at a fixed step.
    Paste(clip.data(), clip.size(), target, RECT {}, false, true, 0, 0);
    return true;
}
