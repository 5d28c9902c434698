#include "capture/model/UndoRedoManager.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/URAddDeleteObjectAction.h"
#include "capture/model/WBObject.h"

#include <algorithm>
#include <atomic>
#include <utility>

std::uint64_t NextEditStamp()
{
    static std::atomic<std::uint64_t> counter { 0 };
    return ++counter;
}

void CUndoRedoAction::RenewForeignId(CWBObject& object)
{
    IPageDocumentLink* document = m_page ? m_page->GetDocument() : nullptr;
    if (!document || (object.GetObjectId() >> 16) == document->GetUserId())
        return;
    const uint32_t old = object.GetObjectId();
    object.SetObjectId(document->NewObjectId());
    // The other actions of the history name it by its id: the places of the objects brought
    // back with it in one step are told above it.
    if (m_manager)
        m_manager->RenameObject(old, object.GetObjectId());
}

void CUndoRedoManager::Push(std::unique_ptr<CUndoRedoAction> action)
{
    if (!action || m_replayDepth > 0 || action->IsEmpty())
        return;
    action->m_manager = this;
    action->m_stamp = NextEditStamp();
    action->m_stepStart = m_groupDepth == 0 || m_groupCounter == 0;
    if (m_groupDepth > 0)
        ++m_groupCounter;
    m_undo.push_front(std::move(action));
    m_redo.clear();
}

void CUndoRedoManager::BeginGroup()
{
    if (m_groupDepth++ == 0)
        m_groupCounter = 0;
}

void CUndoRedoManager::EndGroup()
{
    if (m_groupDepth <= 0)
        return;
    if (--m_groupDepth == 0)
        MergeGroup();
}

void CUndoRedoManager::BeginAside()
{
    if (m_aside.depth++ > 0 || m_groupDepth == 0)
        return;
    // The open step's actions are the newest, down to its first (marked) one.
    if (m_groupCounter > 0) {
        auto end = std::find_if(m_undo.begin(), m_undo.end(), [](const auto& a) { return a->m_stepStart; });
        if (end != m_undo.end())
            ++end;
        m_aside.actions.splice(m_aside.actions.begin(), m_undo, m_undo.begin(), end);
    }
    m_aside.groupDepth = std::exchange(m_groupDepth, 0);
    m_aside.groupCounter = std::exchange(m_groupCounter, 0);
}

void CUndoRedoManager::EndAside()
{
    if (m_aside.depth <= 0 || --m_aside.depth > 0 || m_aside.groupDepth == 0)
        return;
    // Whatever the peer's change opened is closed by now; the open step goes back on top.
    m_undo.splice(m_undo.begin(), m_aside.actions);
    m_groupDepth = std::exchange(m_aside.groupDepth, 0);
    m_groupCounter = std::exchange(m_aside.groupCounter, 0);
}

void CUndoRedoManager::MergeGroup()
{
    if (m_groupCounter == 0)
        return; // nothing was pushed: the step before must not be touched
    const auto marked = std::find_if(m_undo.begin(), m_undo.end(), [](const auto& a) { return a->m_stepStart; });
    if (marked == m_undo.end())
        return;
    const auto stepEnd = std::next(marked);
    for (auto it = m_undo.begin(); it != stepEnd;) {
        if ((*it)->MergeWith(m_undo, std::next(it), stepEnd))
            it = m_undo.erase(it);
        else
            ++it;
    }
    // A merge may have removed the step's first action: the oldest action of the step that is
    // left takes its mark, or the step would silently join the one before it.
    if (m_undo.begin() != stepEnd) {
        auto oldest = m_undo.begin();
        for (auto it = m_undo.begin(); it != stepEnd; ++it)
            oldest = it;
        (*oldest)->m_stepStart = true;
    }
}

void CUndoRedoManager::RenameObject(uint32_t from, uint32_t to)
{
    for (const auto& action : m_undo)
        action->OnObjectIdChanged(from, to);
    for (const auto& action : m_redo)
        action->OnObjectIdChanged(from, to);
}

IModelChangeListener* CUndoRedoManager::Changes() const
{
    IPageDocumentLink* document = m_page ? m_page->GetDocument() : nullptr;
    return document ? &document->GetChangeListener() : nullptr;
}

bool CUndoRedoManager::Undo()
{
    if (m_undo.empty())
        return false;
    const CChangeOriginScope origin(Changes(), EChangeOrigin::kUndoRedo);
    ++m_replayDepth;
    const bool batch = m_undo.size() >= 2 && !m_undo.front()->m_stepStart;
    if (batch)
        SendBatchMarker(true);
    bool ok = true;
    const std::uint64_t stamp = NextEditStamp();
    while (!m_undo.empty()) {
        m_redo.splice(m_redo.begin(), m_undo, m_undo.begin());
        CUndoRedoAction& action = *m_redo.front();
        action.m_stamp = stamp;
        if (!action.Undo())
            ok = false;
        if (action.m_stepStart)
            break;
    }
    if (batch)
        SendBatchMarker(false);
    --m_replayDepth;
    return ok;
}

bool CUndoRedoManager::Redo()
{
    if (m_redo.empty())
        return false;
    const CChangeOriginScope origin(Changes(), EChangeOrigin::kUndoRedo);
    ++m_replayDepth;
    const bool batch = m_redo.size() >= 2 && !(*std::next(m_redo.begin()))->m_stepStart;
    if (batch)
        SendBatchMarker(true);
    bool ok = true;
    const std::uint64_t stamp = NextEditStamp();
    do {
        m_undo.splice(m_undo.begin(), m_redo, m_redo.begin());
        m_undo.front()->m_stamp = stamp;
        if (!m_undo.front()->Redo())
            ok = false;
    } while (!m_redo.empty() && !m_redo.front()->m_stepStart);
    if (batch)
        SendBatchMarker(false);
    --m_replayDepth;
    return ok;
}

void CUndoRedoManager::TrimMarks(int n)
{
    if (m_groupDepth > 0)
        return;
    for (auto it = m_undo.begin(); it != m_undo.end() && n > 1; ++it) {
        if ((*it)->m_stepStart) {
            (*it)->m_stepStart = false;
            --n;
        }
    }
}

void CUndoRedoManager::SendBatchMarker(bool begin)
{
    const int code = begin ? 1 : 2;
    if (!m_page)
        return;
    m_page->GetRedrawState().ChangeBatch(code);
    if (IPageDocumentLink* document = m_page->GetDocument())
        document->GetChangeListener().OnUndoBatch(IModelChangeListener::SChange::OfPage(), m_page->GetPageId(), code);
}

int CUndoRedoManager::GetUndoStepCount() const
{
    return static_cast<int>(std::count_if(m_undo.begin(), m_undo.end(), [](const auto& a) { return a->m_stepStart; }));
}

int CUndoRedoManager::GetRedoStepCount() const
{
    return static_cast<int>(std::count_if(m_redo.begin(), m_redo.end(), [](const auto& a) { return a->m_stepStart; }));
}

void CUndoRedoManager::MarkPeerDeletions(const std::vector<uint32_t>& ids)
{
    for (const auto& action : m_undo) {
        if (CURAddDeleteObjectAction* info = action->GetAddDeleteInfo();
            info && !info->IsAdd() && std::find(ids.begin(), ids.end(), info->GetObject()->GetObjectId()) != ids.end())
            info->MarkFromPeer();
        if (action->m_stepStart)
            break;
    }
}

CURAddDeleteObjectAction* CUndoRedoManager::FindPeerDeletion(uint32_t id) const
{
    // Only a step of that deletion alone: taking one action out of a larger step would leave
    // the rest of the step undoing half of what was done together. The new header follows the
    // deletion at once, so a few of the newest actions are looked at: every stroke received
    // asks, and a received stroke is a step of its own.
    constexpr int kLookedAt = 8;
    int looked = 0;
    for (auto it = m_undo.begin(); it != m_undo.end() && looked++ < kLookedAt; ++it) {
        const bool alone = (*it)->m_stepStart && (it == m_undo.begin() || (*std::prev(it))->m_stepStart);
        CURAddDeleteObjectAction* info = (*it)->GetAddDeleteInfo();
        if (alone && info && info->IsPeerDeletion() && info->GetObject()->GetObjectId() == id)
            return info;
    }
    return nullptr;
}

CWBObject* CUndoRedoManager::ReturnPeerDeletion(CURAddDeleteObjectAction& deletion)
{
    const auto it = std::find_if(m_undo.begin(), m_undo.end(), [&](const auto& a) { return a.get() == &deletion; });
    if (it == m_undo.end())
        return nullptr;
    // Put back as an undo would, so that the page records nothing of it.
    ++m_replayDepth;
    CWBObject* object = deletion.ReturnToPage();
    --m_replayDepth;
    m_undo.erase(it);
    return object;
}

void CUndoRedoManager::Clear()
{
    m_undo.clear();
    m_redo.clear();
    m_aside.actions.clear();
    // A step still open holds nothing from here on: what it records next begins it.
    m_groupCounter = 0;
    m_aside.groupCounter = 0;
}
