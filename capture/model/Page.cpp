/*
 * Holds a page's ordered object list with its layers, groups, selection and undo history, loads
 * and stores them, answers hit tests and passes changes on to the views. List order is stacking
 * order within a layer: a higher index lies further up. Hit tests and selection stop at a limit
 * taken from m_replay, so objects past it are out of reach. Redraw requests usually pass m_redraw,
 * which decides whether an area goes out now, and then TellArea, which hands it to the document's
 * listener. The selection holds plain pointers into the list, so an object must leave it before
 * being deleted.
 */
#include "capture/model/Page.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/MasterPageObjectIterator.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBObjectEvent.h"
#include "capture/model/WBStroke.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Rgn.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <set>

// The schema number stays 0 because Serialize chooses the record's layout by DocumentLoadVersion,
// not by the schema.
IMPLEMENT_SERIAL(CPage, CObject, 0)

namespace {

// The area of an object's selection marks, in page units.
CRect SelectionArea(const CWBObject* object)
{
    CRect area = object->GetBoundingRect();
    object->InflateForSelection(area);
    return area;
}

// Version gates of the page record.
constexpr int kPageTimeVersion = 512;
// The gates add up: a version 514 record has the page time but no size, and a version 771 record
// has time, size and layers but no groups.
constexpr int kPageSizeVersion = 515;
constexpr int kLayerVersion = 771;
constexpr int kGroupVersion = 773;

// Default of the application setting "ObjectSelectionDistance", in tenths of a unit.
constexpr int kDefaultSelectionDistance = 70;

// Object events the page sends.
constexpr int32_t kEventCurrentPage = 311;
constexpr int32_t kEventReplayStop = 315;

// Pages are made on workers too (a file's later pages are read in the background).
uint64_t NextPageSerial()
{
    // The atomic increment gives two threads making pages at once different serials. The first
    // serial handed out is 1, not 0.
    static std::atomic<uint64_t> last { 0 };
    return ++last;
}

// Sets how the views take the area; false when there is nothing to draw again and nothing to
// show now.
bool ShowsSomething(IModelChangeListener::SArea& area, bool updateNow, bool skipPreviews)
{
    area.previews = !skipPreviews;
    area.updateNow = updateNow;
    return area.kind != IModelChangeListener::SArea::kNothing || updateNow;
}

void SendEvent(CWBObject* object, int32_t code, float third = 0.0f)
{
    // Only the code and the third value are set here; the other fields keep the defaults of
    // SWBObjectEvent.
    SWBObjectEvent event;
    event.code = code;
    event.values[2] = third;
    object->OnObjectEvent(event);
}

} // namespace

// Leaves the page without a document, so AttachToDocument must follow before titles, new ids or
// redraw notices work. The undo manager and m_redraw receive this while the page is still being
// built, so their constructors must not count on members that are initialised later.
CPage::CPage()
    : m_serial(NextPageSerial())
    , m_undo(std::make_unique<CUndoRedoManager>(this))
    , m_redraw(this)
    , m_groupMap(std::make_unique<CGroupMap>())
{
}

CPage::CPage(int pageId, IPageDocumentLink* document, bool contentLoaded)
    : CPage()
{
    // The id and the loaded flag are set first because AttachToDocument ends by refreshing the
    // background, which should find both in their final state.
    m_pageId = pageId;
    m_contentLoaded = contentLoaded;
    AttachToDocument(document);
}

CPage::~CPage()
{
    // Emptied before the objects are deleted, so that it holds no dangling pointers while they go.
    m_selection.clear();
    m_objects.DeleteAll();
}

void CPage::AttachToDocument(IPageDocumentLink* document, bool fromSiblingDocument)
{
    // Only the first attachment counts: a null document or a second call changes nothing, so a
    // page stays with its document for life.
    if (m_document || !document)
        return;
    m_objects.SetOwner(this);
    m_document = document;
    // The default layers must exist before the owner is set, or they would miss the user's id.
    m_layers.EnsureDefaultLayers();
    m_layers.SetOwnerOfAll(document->GetUserId());
    for (CObject* object : m_objects)
        static_cast<CWBObject*>(object)->SetFromSiblingDocument(fromSiblingDocument);
    // Comes last, when the document, the layers and the owner are in place.
    RefreshBackground(false);
}

// Writes what follows the object list. It has no version gates, so the order and width of the
// fields must match what Serialize reads for the newest version.
void CPage::StoreRecordTail(CArchive& ar)
{
    ar << m_pageId << static_cast<DWORD>(static_cast<uint64_t>(m_pageTime)) << m_pageTimeStamp << m_width << m_height;
    // The loader skips as many bytes as this count says, so the field must be written even when
    // there are none.
    ar << int32_t { 0 }; // no extra bytes
    ar << m_activeLayerId;
    m_layers.Serialize(ar);
    m_groupMap->Serialize(ar);
}

void CPage::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        m_objects.Serialize(ar);
        StoreRecordTail(ar);
        return;
    }

    const int version = DocumentLoadVersion;
    // The old pointers are dropped before the list is read anew.
    m_selection.clear();
    m_objects.Serialize(ar);
    // Places the replay at the end of the list, so that the loaded objects all lie within reach of
    // hit tests and selection.
    m_replay.Place(GetObjectCount());
    ar >> m_pageId;
    m_pageTime = 0;
    if (version >= kPageTimeVersion) {
        int32_t pageTimeLow = 0;
        ar >> pageTimeLow;
    }
    m_pageTimeStamp = 0;
    if (version >= kPageSizeVersion) {
        int32_t stamp = 0;
        ar >> stamp >> m_width >> m_height;
        int32_t extra = 0;
        ar >> extra;
        if (extra > 0) {
            // The count comes from the file, so it is checked against the rest of the archive
            // before the loop runs that often. Zero or a negative count reads nothing.
            ar.CheckRemaining(static_cast<ULONGLONG>(extra));
            for (int32_t i = 0; i < extra; ++i) {
                BYTE dropped = 0;
                ar >> dropped;
            }
        }
    }
    // Records older than the layer gate carry no active layer and keep the layers the page already
    // has.
    m_activeLayerId = 0;
    if (version >= kLayerVersion) {
        ar >> m_activeLayerId;
        // Without this the default layers made earlier would stay beside those from the file.
        m_layers.RemoveAll();
        m_layers.Serialize(ar);
    }
    // Catches a stored id that names no layer; the active layer then falls back to id 0.
    if (!m_layers.FindLayer(m_activeLayerId))
        m_activeLayerId = 0;

    m_groupMap->RemoveAll();
    if (version >= kGroupVersion) {
        // The loop check runs only if the map was read in full. A loop among groups would leave
        // GetTopGroup without a top to find.
        const bool consistent = m_groupMap->Serialize(ar) && m_groupMap->CheckLoops();
        for (CObject* item : m_objects) {
            auto* object = static_cast<CWBObject*>(item);
            // An object whose group is not in the map becomes ungrouped. If the map as a whole is
            // unusable, this happens to every object, so objects and map agree afterwards.
            if (!consistent || !m_groupMap->IsGroup(object->GetGroupId()))
                object->SetGroupId(0);
        }
        if (!consistent)
            m_groupMap->RemoveAll();
    }
    // Done once objects and layers are both final, so that no replay index made from the former
    // content survives.
    m_objects.InvalidateReplayIndex();
}

int CPage::GetWidth(bool useBoard) const
{
    // A stored width of 0 means the page has none of its own. With useBoard, a board reaching from
    // 10 to 1034 then gives 1024; without useBoard or a document the result is 0.
    if (!useBoard || m_width != 0 || !m_document)
        return m_width;
    const CRect board = m_document->GetBoardRect();
    return board.right - board.left;
}

// Falls back independently of the width: a page stored as 800 by 0 takes only its height from the
// board.
int CPage::GetHeight(bool useBoard) const
{
    if (!useBoard || m_height != 0 || !m_document)
        return m_height;
    const CRect board = m_document->GetBoardRect();
    return board.bottom - board.top;
}

void CPage::SetPageSize(int width, int height)
{
    // Compared before the fields are overwritten. The background is refreshed even for an equal
    // size, but the redraw below depends on this.
    const bool changed = width != m_width || height != m_height;
    m_width = width;
    m_height = height;
    if (m_document)
        RefreshBackground(true);
    // The document tells its page views of a new size; the thumbnails hear of it only here.
    if (changed)
        FlushRedraw(false, false);
}

CString CPage::GetTitle() const
{
    if (!m_document)
        return CString();
    if (m_pageId == kMasterPageId)
        return m_document->LoadString(kIdsMasterPage);
    // Zero or less means the document gives this page no number, and the title stays empty.
    const int number = m_document->GetPageNumberById(m_pageId);
    if (number <= 0)
        return CString();
    CString format = m_document->LoadString(kIdsPageNumber);
    const CString digits = CString::FromAnsi(std::to_string(number));
    // Replace returns how many places it filled. "Page %1!d!" with 3 becomes "Page 3"; a text
    // without the placeholder gets the digits appended instead.
    if (format.Replace(u"%1!d!", digits.GetString()) == 0)
        format += digits;
    return format;
}

bool CPage::IsEmpty(const CPage* page, bool countBackground)
{
    // A null page counts as empty, so callers need not test for it.
    if (!page || page->GetObjectCount() == 0)
        return true;
    // With exactly one object and a background present, that object is the background, so nothing
    // has been added to the page.
    return !countBackground && page->GetObjectCount() == 1 && page->GetBackground() != nullptr;
}

bool CPage::HasPictureObjects() const
{
    for (CObject* item : m_objects) {
        const int type = static_cast<CWBObject*>(item)->GetType();
        if (type == CWBObject::kTypeBackground || type == CWBObject::kTypeImage || type == CWBObject::kTypeFlash)
            return true;
    }
    return false;
}

bool CPage::HasUnreadablePictures() const
{
    for (CObject* item : m_objects) {
        const auto* picture = dynamic_cast<const CWBBitmapBase*>(static_cast<CWBObject*>(item));
        if (picture && picture->IsPictureUnreadable())
            return true;
    }
    return false;
}

bool CPage::HasUnlockedShownObject() const
{
    // Objects at or past the replay limit are not shown and do not count.
    for (int i = 0; i < m_replay.Limit(); ++i)
        if (!m_objects.GetAt(i)->IsLocked())
            return true;
    return false;
}

bool CPage::HasShownTextObjects() const
{
    for (int i = 0; i < m_replay.Limit(); ++i)
        if (m_objects.GetAt(i)->GetType() == CWBObject::kTypeText)
            return true;
    return false;
}

// --- look-ups and ids

CWBObject* CPage::FindObjectById(uint32_t id) const
{
    const INT_PTR index = m_objects.FindIndexById(id);
    return index < 0 ? nullptr : m_objects.GetAt(index);
}

int32_t CPage::GetNextObjectId(const CWBObject* object) const
{
    // With fewer than two objects nothing can have a successor, so the search is spared. The
    // topmost object and one that is not on the page also give -1.
    if (GetObjectCount() < 2)
        return -1;
    const INT_PTR index = m_objects.IndexOf(object);
    if (index < 0 || index + 1 >= m_objects.GetSize())
        return -1;
    return static_cast<int32_t>(m_objects.GetAt(index + 1)->GetObjectId());
}

int32_t CPage::GetNextObjectIdById(uint32_t id) const { return GetNextObjectId(FindObjectById(id)); }

int32_t CPage::GetPreviousObjectId(uint32_t id) const
{
    const INT_PTR index = m_objects.FindIndexById(id);
    // One test covers two cases: a negative index is an unknown id, and 0 is the bottom object,
    // which has nothing below it.
    if (index <= 0)
        return -1;
    return static_cast<int32_t>(m_objects.GetAt(index - 1)->GetObjectId());
}

uint32_t CPage::GetMaxObjectCounterForUser(uint16_t userId) const
{
    uint32_t highest = 0;
    for (CObject* item : m_objects) {
        const uint32_t id = static_cast<CWBObject*>(item)->GetObjectId();
        // An id holds the user in its upper 16 bits and a counter in the lower 16: 0x00030012 is
        // user 3, counter 18. A user without objects here gives 0.
        if (static_cast<uint16_t>(id >> 16) == userId)
            highest = std::max(highest, id & 0xFFFFu);
    }
    return highest;
}

void CPage::AssignNewObjectIds(bool renumberGroups)
{
    if (!m_document)
        return;
    for (CObject* item : m_objects)
        static_cast<CWBObject*>(item)->SetObjectId(m_document->NewObjectId());
    if (renumberGroups) {
        std::vector<CWBObject*> objects;
        for (CObject* item : m_objects)
            objects.push_back(static_cast<CWBObject*>(item));
        // Group ids live both in the objects and in the map, so both are handed over to be changed
        // together. Without renumberGroups the objects keep their group ids.
        m_groupMap->Renumber(objects, *m_document);
    }
}

// --- layers

bool CPage::FindLayerVisibility(int layerId, bool& visible) const
{
    // When the layer is missing, visible is left untouched, so the caller must look at the return
    // value first.
    const SLayerInfo* layer = m_layers.FindLayer(layerId);
    if (!layer)
        return false;
    visible = layer->visible;
    return true;
}

bool CPage::IsObjectLayerBlocked(const CWBObject* object, bool checkLocked, bool checkHidden) const
{
    const SLayerInfo* layer = m_layers.FindLayer(object->GetLayerId());
    // An object whose layer does not exist is blocked even when both checks are off.
    return !layer || (checkLocked && layer->locked) || (checkHidden && !layer->visible);
}

bool CPage::IsCurrentLayerBlocked(bool checkLocked, bool checkHidden) const
{
    const SLayerInfo* layer = m_layers.FindLayer(m_activeLayerId);
    return !layer || (checkLocked && layer->locked) || (checkHidden && !layer->visible);
}

int CPage::CreateLayer(const CString& name)
{
    m_objects.InvalidateReplayIndex();
    // Without a document the new layer gets owner 0.
    const int id = m_layers.CreateLayer(name, m_document ? m_document->GetUserId() : 0);
    m_replay.AfterObjectsChanged();
    return id;
}

bool CPage::AddLayer(const SLayerInfo& record)
{
    const bool added = m_layers.AddLayer(record);
    m_objects.InvalidateReplayIndex();
    m_replay.AfterObjectsChanged();
    return added;
}

void CPage::RenameLayer(int layerId, const CString& name)
{
    if (SLayerInfo* layer = m_layers.FindLayer(layerId))
        layer->name = name;
}

void CPage::SetLayerLocked(int layerId, bool locked)
{
    SLayerInfo* layer = m_layers.FindLayer(layerId);
    if (!layer)
        return;
    layer->locked = locked;
    // Objects on a locked layer cannot be picked, so none may stay selected. The whole selection
    // goes, whichever layer its objects are on.
    ClearSelection(false);
    FlushRedraw(true, false);
}

bool CPage::SetLayerVisible(int layerId, bool visible)
{
    SLayerInfo* layer = m_layers.FindLayer(layerId);
    if (!layer)
        return false;
    layer->visible = visible;
    ClearSelection(false);
    // Layer visibility matters to the replay, so its index is dropped before m_replay is told to
    // adjust.
    m_objects.InvalidateReplayIndex();
    m_replay.AfterObjectsChanged();
    FlushRedraw(true, false);
    return true;
}

void CPage::MoveLayer(int layerId, bool up)
{
    if (m_layers.MoveLayer(layerId, up))
        FlushRedraw(true, false);
}

void CPage::MoveLayerBefore(int layerId, int targetId)
{
    // The copy serves to find out whether the move changed anything; a move that leaves the order
    // as it was causes no redraw.
    const CLayerList before = m_layers;
    m_layers.MoveLayerBefore(layerId, targetId);
    if (!(before == m_layers))
        FlushRedraw(true, false);
}

void CPage::DeleteLayer(int layerId)
{
    m_objects.InvalidateReplayIndex();
    // The layer's objects go with it; the history that still names them is dropped (only then:
    // the history of the other layers stays).
    bool deleted = false;
    // Runs from the top down so that RemoveAt does not shift objects still to be visited. The
    // background survives even if it lies on this layer.
    for (INT_PTR i = m_objects.GetSize() - 1; i >= 0; --i) {
        CWBObject* object = m_objects.GetAt(i);
        if (object->GetLayerId() != layerId || object->GetType() == CWBObject::kTypeBackground)
            continue;
        // Must come before the delete below, or the selection would keep a dangling pointer.
        RemoveFromSelection(object);
        m_objects.RemoveAt(i);
        delete object;
        deleted = true;
    }
    if (deleted)
        m_undo->Clear();
    m_layers.RemoveLayer(layerId);
    m_replay.AfterObjectsChanged();
    FlushRedraw(true, false);
}

// --- selection

bool CPage::IsSelected(const CWBObject* object) const
{
    return std::find(m_selection.begin(), m_selection.end(), object) != m_selection.end();
}

// Returns the position the object had in the selection, or -1 if it was not selected.
int CPage::RemoveFromSelection(const CWBObject* object)
{
    const auto it = std::find(m_selection.begin(), m_selection.end(), object);
    if (it == m_selection.end())
        return -1;
    const int index = static_cast<int>(it - m_selection.begin());
    m_selection.erase(it);
    return index;
}

void CPage::AddToSelection(CWBObject* object, bool withGroup)
{
    if (!object)
        return;
    if (withGroup && object->GetGroupId() != 0) {
        // Groups can be nested, so members are matched by their outermost group: picking an object
        // of group 5 inside group 2 selects everything under 2. The inner calls pass false for
        // withGroup, which ends the recursion after one level.
        const int32_t top = m_groupMap->GetTopGroup(object->GetGroupId());
        for (CObject* item : m_objects) {
            auto* member = static_cast<CWBObject*>(item);
            if (member->GetGroupId() != 0 && m_groupMap->GetTopGroup(member->GetGroupId()) == top)
                AddToSelection(member, false);
        }
        return;
    }
    // Keeps each object in the selection at most once; the group case relies on this when a member
    // was already selected.
    if (!IsSelected(object))
        m_selection.push_back(object);
}

void CPage::ClearSelection(bool repaint)
{
    if (m_selection.empty())
        return;
    if (!repaint) {
        m_selection.clear();
        return;
    }
    CRect area;
    for (const CWBObject* object : m_selection)
        area |= object->GetDrawnExtent();
    if (m_document)
        m_document->GetChangeListener().OnPageContentReset(*this, &area);
}

// Returns the number of objects that qualify themselves; group members that AddToSelection brings
// along are not counted. With countOnly the selection stays as it is.
int CPage::SelectObjectsInRect(const RECT& rect, int percent, bool countOnly)
{
    if (!countOnly)
        m_selection.clear();
    percent = std::clamp(percent, 0, 100);
    int found = 0;
    const int limit = std::min(GetObjectCount(), m_replay.Position());
    for (int i = 0; i < limit; ++i) {
        CWBObject* object = m_objects.GetAt(i);
        // Skips objects on locked, hidden or missing layers and those that allow no editing at
        // all.
        if (IsObjectLayerBlocked(object, true, true) || object->GetEditCapabilities() == 0)
            continue;
        bool qualifies;
        if (percent == 0) {
            // At 0 percent it is enough that the rectangle touches the object's real outline, not
            // just its bounding box.
            qualifies = RegionMeetsRect(object, rect);
        } else {
            const CRect b = object->GetBoundingRect();
            // Negative when the two lie apart. The difference is taken in 64 bits, so coordinates
            // far from each other cannot overflow.
            const long long overlapX
                = static_cast<long long>(std::min(rect.right, b.right)) - std::max(rect.left, b.left);
            const long long overlapY
                = static_cast<long long>(std::min(rect.bottom, b.bottom)) - std::max(rect.top, b.top);
            // Both directions must reach the share: at 50 percent, an object 200 wide and 80 high
            // needs an overlap of 100 by 40. A vertical line of width 0 needs an overlap of at
            // least 0, so it must lie within the rectangle's sides or on them.
            qualifies = overlapX >= RoundedMulDiv(b.Width(), percent, 100)
                && overlapY >= RoundedMulDiv(b.Height(), percent, 100);
        }
        if (!qualifies)
            continue;
        ++found;
        if (!countOnly)
            AddToSelection(object, true);
    }
    return found;
}

bool CPage::SelectObjectAt(int x, int y, bool clearFirst)
{
    // Happens before the hit test, so a click on empty ground still clears the selection.
    if (clearFirst)
        m_selection.clear();
    CWBObject* object = HitTestObjects(x, y, false, true, -1.0f);
    if (!object)
        return false;
    AddToSelection(object, true);
    return true;
}

void CPage::ToggleSelectionAt(int x, int y)
{
    CWBObject* object = HitTestObjects(x, y, false, true, -1.0f);
    // Taking away removes just the object hit, while adding goes through SelectObjectAt and brings
    // in its whole group.
    if (object && IsSelected(object))
        RemoveFromSelection(object);
    else
        SelectObjectAt(x, y, false);
}

bool CPage::IsSelectedObjectAtPoint(int x, int y) const
{
    const CWBObject* object = HitTestObjects(x, y, false, true, -1.0f);
    return object && IsSelected(object);
}

bool CPage::IsOnSelectedObject(int x, int y) const
{
    // The distance is in tenths of a unit, so the default of 70 becomes a tolerance of 7.0.
    const int distance = m_document ? m_document->GetObjectSelectionDistance() : kDefaultSelectionDistance;
    const float tolerance = static_cast<float>(distance) / 10.0f;
    // Any selected object within reach counts, even one covered by another;
    // IsSelectedObjectAtPoint asks only about the topmost object.
    return std::any_of(m_selection.begin(), m_selection.end(), [&](const CWBObject* object) {
        return object->HitTest(POINT { x, y }, tolerance);
    });
}

bool CPage::HasObjectAtPoint(int x, int y) const { return HitTestObjects(x, y, false, true, -1.0f) != nullptr; }

bool CPage::SortByZOrder(bool descending, std::vector<CWBObject*>& objects) const
{
    if (objects.empty())
        return false;
    std::vector<std::pair<INT_PTR, CWBObject*>> indexed;
    for (CWBObject* object : objects) {
        const INT_PTR index = m_objects.IndexOf(object);
        // An object that is not on this page fails the whole call. The caller's vector is written
        // only after the sort, so it is still unchanged here.
        if (index < 0)
            return false;
        indexed.emplace_back(index, object);
    }
    std::sort(indexed.begin(), indexed.end(),
        [descending](const auto& a, const auto& b) { return descending ? a.first > b.first : a.first < b.first; });
    for (size_t i = 0; i < indexed.size(); ++i)
        objects[i] = indexed[i].second;
    return true;
}

// --- hit tests

bool CPage::RegionContains(const CWBObject* object, POINT point)
{
    CRgn region;
    // An object that yields no region counts as not hit.
    return object->GetRegion(region) && region.PtInRegion(point.x, point.y);
}

bool CPage::RegionMeetsRect(const CWBObject* object, const RECT& rect)
{
    CRgn region;
    return object->GetRegion(region) && region.RectInRegion(&rect);
}

CWBObject* CPage::HitTestObjects(int x, int y, bool includeLocked, bool byHitTest, float tolerance) const
{
    // A negative tolerance, such as the -1 the selection methods pass, asks for the distance from
    // the settings.
    if (tolerance < 0) {
        const int distance = m_document ? m_document->GetObjectSelectionDistance() : kDefaultSelectionDistance;
        tolerance = static_cast<float>(distance) / 10.0f;
    }
    const POINT point { x, y };
    const int limit = std::min(GetObjectCount(), m_replay.Position());
    CWBObject* hit = nullptr;
    // Layers and the objects in them are walked from the bottom up and the last hit stays, so the
    // topmost wins. Layer goes before index: object 2 on the second layer beats object 9 on the
    // first.
    for (int l = 0; l < m_layers.GetCount(); ++l) {
        const SLayerInfo& layer = m_layers.GetAt(l);
        if (!layer.visible || (layer.locked && !includeLocked))
            continue;
        for (int i = 0; i < limit; ++i) {
            CWBObject* object = m_objects.GetAt(i);
            if (object->GetLayerId() != layer.id || object->GetEditCapabilities() == 0)
                continue;
            // Shapes use their own test whatever the caller asks. The region test used for other
            // objects when byHitTest is false ignores the tolerance.
            const bool ownTest = byHitTest || object->GetType() == CWBObject::kTypeShape;
            if (ownTest ? object->HitTest(point, tolerance) : RegionContains(object, point))
                hit = object;
        }
    }
    return hit;
}

// Finds the topmost object whose hyperlink mark lies under the point. Unlike HitTestObjects it
// also looks at locked layers and at objects that allow no editing.
CWBObject* CPage::HitTestObjectAt(int x, int y, CWBDC* viewDc) const
{
    const POINT point { x, y };
    const int limit = std::min(GetObjectCount(), m_replay.Position());
    CWBObject* result = nullptr;
    for (int l = 0; l < m_layers.GetCount(); ++l) {
        const SLayerInfo& layer = m_layers.GetAt(l);
        if (!layer.visible)
            continue;
        for (int i = 0; i < limit; ++i) {
            CWBObject* object = m_objects.GetAt(i);
            if (object->GetLayerId() != layer.id || !RegionContains(object, point))
                continue;
            // A picture covers the marks of what lies below it.
            const int type = object->GetType();
            // Forgets marks found further down before the picture's own mark is tested, so a mark
            // on the picture itself still counts.
            if (type == CWBObject::kTypeImage || type == CWBObject::kTypeFlash)
                result = nullptr;
            if (object->HitTestHyperlinkMark(point, viewDc))
                result = object;
        }
    }
    return result;
}

CWBObject* CPage::HitTestObjectOfType(POINT point, int type) const
{
    // Walks down from the top and takes the first match. List order alone decides here; the layers
    // only rule objects out.
    for (int i = m_replay.Limit() - 1; i >= 0; --i) {
        CWBObject* object = m_objects.GetAt(i);
        if (object->GetType() == type && !IsObjectLayerBlocked(object, true, true) && object->HitTest(point, 0.0f))
            return object;
    }
    return nullptr;
}

// --- objects as a whole

void CPage::NotifyAllObjects(bool current)
{
    for (CObject* item : m_objects)
        SendEvent(static_cast<CWBObject*>(item), kEventCurrentPage, current ? 1.0f : 0.0f);
}

void CPage::SyncFlashObjects(int mode, int replay)
{
    for (CObject* item : m_objects) {
        auto* object = static_cast<CWBObject*>(item);
        if (object->GetType() != CWBObject::kTypeFlash)
            continue;
        // Any mode other than 1 hides every movie; with mode 1 only those of objects not shown are
        // hidden.
        if (mode == 1 && IsObjectShown(object)) {
            SendEvent(object, SWBObjectEvent::kShowMovie);
            SendEvent(object, SWBObjectEvent::kGeometryChanged);
        } else {
            SendEvent(object, SWBObjectEvent::kGeometryChanged);
            if (replay == 1)
                SendEvent(object, kEventReplayStop);
            SendEvent(object, SWBObjectEvent::kHideMovie);
        }
    }
    // One redraw after all events, without the previews.
    FlushRedraw(false, true);
}

// --- drawing

void CPage::Draw(CWBDC& dc, bool drawAll, bool allowAntiAlias, bool noClip, uint32_t flags, int layerFilter,
    bool markSelected, int width, int height, bool textFlag)
{
    // The drawing helper lives for this one call, so no drawing state carries over to the next.
    CPageDrawing(*this).DrawCore(
        dc, drawAll, allowAntiAlias, noClip, flags, layerFilter, markSelected, width, height, textFlag);
}

// --- redraw

void CPage::TellArea(const IModelChangeListener::SArea& area) const
{
    if (m_document)
        m_document->GetChangeListener().OnAreaChanged(*this, area);
}

void CPage::InvalidateRect(const RECT& rect, bool updateNow, bool skipPreviews)
{
    if (!m_contentLoaded)
        return;
    IModelChangeListener::SArea area;
    // If AddRect returns false, the area stays at kNothing, and a notice goes out only when
    // updateNow asks the views to show what is pending.
    if (m_redraw.AddRect(rect)) {
        area.kind = IModelChangeListener::SArea::kRect;
        area.rect = rect;
    }
    if (ShowsSomething(area, updateNow, skipPreviews))
        TellArea(area);
}

void CPage::FlushRedraw(bool updateNow, bool skipPreviews)
{
    if (!m_contentLoaded)
        return;
    IModelChangeListener::SArea area;
    if (m_redraw.InvalidateAll(true))
        area.kind = IModelChangeListener::SArea::kWholePage;
    if (ShowsSomething(area, updateNow, skipPreviews))
        TellArea(area);
}

void CPage::InvalidateObject(const CWBObject* object, int dx, int dy, bool updateNow, bool skipPreviews)
{
    // Objects on hidden or missing layers need no redraw; those on locked layers are still visible
    // and do.
    if (!m_contentLoaded || !object || IsObjectLayerBlocked(object, false, true))
        return;
    CRect area = object->GetDrawnExtent();
    // A negative margin in either direction asks for the selection marks to be covered as well.
    // Otherwise the extent grows by the margin on each side: with dx 2, a span from 10 to 50
    // becomes 8 to 52.
    if (dx < 0 || dy < 0)
        area |= SelectionArea(object);
    else
        area.InflateRect(dx, dy);
    InvalidateRect(area, updateNow, skipPreviews);
}

void CPage::InvalidateObjectArea(const CWBObject* object, const RECT* rect, bool updateNow, bool skipPreviews)
{
    // Without a usable rectangle the whole object is redrawn, selection marks included.
    if (!rect || CRect(*rect).IsRectEmpty()) {
        InvalidateObject(object, -1, -1, updateNow, skipPreviews);
        return;
    }
    if (!m_contentLoaded || !object || IsObjectLayerBlocked(object, false, true))
        return;
    if (object->GetAngle() == 0) {
        InvalidateRect(*rect, updateNow, skipPreviews);
        return;
    }
    // The area is given in the object's unrotated frame: turn it about the frame's origin.
    const CPoint origin = object->GetRect().TopLeft();
    const double angle = object->GetAngleRadians();
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    // The corners are taken relative to the origin, which is added back after turning.
    const double xs[2] = { static_cast<double>(rect->left - origin.x), static_cast<double>(rect->right - origin.x) };
    const double ys[2] = { static_cast<double>(rect->top - origin.y), static_cast<double>(rect->bottom - origin.y) };
    // Starting at the infinities lets the first corner set all four bounds.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double x : xs) {
        for (double y : ys) {
            // At 90 degrees, a corner at (10, 4) from the origin goes to (-4, 10), so an area 10
            // wide and 4 high ends up 4 wide and 10 high, to the left of the origin.
            const double tx = c * x - s * y;
            const double ty = s * x + c * y;
            minX = std::min(minX, tx);
            maxX = std::max(maxX, tx);
            minY = std::min(minY, ty);
            maxY = std::max(maxY, ty);
        }
    }
    // Outward to whole units, ignoring the rounding noise of the sine and cosine.
    constexpr double kNoise = 1e-9;
    // The cosine of 90 degrees comes out near 6e-17 rather than 0, so a right edge at 0 could be
    // computed as 6e-16, which a plain ceil would raise to 1. Taking off the noise first keeps it
    // at 0.
    const CRect turned(static_cast<LONG>(std::floor(minX + kNoise)) + origin.x,
        static_cast<LONG>(std::floor(minY + kNoise)) + origin.y, static_cast<LONG>(std::ceil(maxX - kNoise)) + origin.x,
        static_cast<LONG>(std::ceil(maxY - kNoise)) + origin.y);
    InvalidateRect(turned, updateNow, skipPreviews);
}

void CPage::InvalidateGroup(int32_t groupId, bool skipPreviews, int dx, int dy, bool updateNow)
{
    if (!m_contentLoaded)
        return;
    IModelChangeListener::SArea area;
    // During a batch a group change repaints the whole page when the batch ends, instead of
    // computing the bounds of every member.
    if (m_redraw.InvalidateAll(true)) {
        CRect bounds;
        for (CObject* item : m_objects) {
            const auto* object = static_cast<CWBObject*>(item);
            // Takes in members of nested groups too, not just objects directly in this group.
            if (!m_groupMap->IsInGroup(object->GetGroupId(), groupId))
                continue;
            CRect extent = object->GetDrawnExtent();
            if (dx < 0 || dy < 0)
                extent |= SelectionArea(object);
            else
                extent.InflateRect(dx, dy);
            bounds |= extent;
        }
        area.kind = IModelChangeListener::SArea::kRect;
        area.rect = bounds;
    }
    if (ShowsSomething(area, updateNow, skipPreviews))
        TellArea(area);
}

void CPage::InvalidateRectInViews(const RECT& rect, bool updateNow)
{
    if (!m_contentLoaded)
        return;
    IModelChangeListener::SArea area;
    area.kind = IModelChangeListener::SArea::kRect;
    area.rect = rect;
    area.grown = true;
    area.updateNow = updateNow;
    // Goes straight to the listener without asking m_redraw, so the area is reported even during a
    // batch of edits.
    TellArea(area);
}

void CPage::InvalidateObjectRect(CWBObject*, const RECT& rect, bool withPreviews)
{
    InvalidateRect(rect, false, !withPreviews);
}

void CPage::OnReadyToSend(CWBObject* sender)
{
    // The sender must already be in this page's list; otherwise the listener would hear of an
    // object the page does not have.
    if (m_document && sender && m_objects.IndexOf(sender) >= 0)
        m_document->GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*sender), *sender, *this);
}

void CPage::SetRedrawEnabled(bool loaded)
{
    if (m_contentLoaded == loaded)
        return;
    m_contentLoaded = loaded;
    // The flag is already set here: switching on reports the whole page, while switching off makes
    // FlushRedraw return at once.
    FlushRedraw(false, false);
}

// --- drawing at once into the views

void CPage::DrawObjectNow(CWBObject* object)
{
    if (!m_contentLoaded || !object || !m_document)
        return;
    m_document->GetChangeListener().OnObjectDrawn(*object, *this);
    // Plain text is drawn in full only by a repaint of the page.
    if (object->GetType() == CWBObject::kTypeText)
        FlushRedraw(false, false);
}

void CPage::DrawObjectByIdNow(uint32_t id, bool draw)
{
    // The listener is told even when nothing is to be drawn or the id is unknown.
    if (m_document)
        m_document->GetChangeListener().OnReceivedObjectShown(m_pageId);
    if (draw)
        if (CWBObject* object = FindObjectById(id))
            DrawObjectNow(object);
}

void CPage::DrawReceivedStroke(CWBStroke* stroke, int shownCount, bool complete)
{
    if (!stroke || !m_contentLoaded || !m_document)
        return;
    // An eraser's pieces only mark its way; the whole eraser then shows what stays.
    if (stroke->IsErasing() && complete) {
        DrawObjectNow(stroke);
        return;
    }
    IModelChangeListener::SNewPoints added;
    // shownCount points are already on screen, so it is also the index of the first new one.
    added.firstNew = shownCount;
    added.received = true;
    added.complete = complete;
    m_document->GetChangeListener().OnStrokePointsAdded(
        IModelChangeListener::SChange::Of(*stroke), *stroke, m_pageId, added);
}

void CPage::DrawReceivedStrokeEnd(uint32_t id, bool draw)
{
    if (m_document)
        m_document->GetChangeListener().OnReceivedObjectShown(m_pageId);
    if (!draw)
        return;
    CWBObject* object = FindObjectById(id);
    // Null for an unknown id as well as for objects that are not strokes. An unknown id therefore
    // falls through all the cases below and draws nothing, and other objects are drawn whole by
    // the last one.
    auto* stroke = dynamic_cast<CWBStroke*>(object);
    // A translucent stroke drawn piece by piece is not quite the stroke drawn at once (its
    // pieces are not smoothed at the edges): its area is drawn again.
    if (stroke && (stroke->GetColour() >> 24) != 0 && !stroke->IsErasing())
        InvalidateObject(stroke, 0, 0, false, false);
    // Pieces are drawn only outside a batch of edits; without them the whole stroke is drawn.
    else if (stroke && m_redraw.IsImmediate())
        DrawReceivedStroke(stroke, stroke->GetDisplayPoints().GetSize(), true);
    else if (object)
        DrawObjectNow(object);
}
