#pragma once
// CUndoRedoManager: a page's undo history. Each edit of the page is one action; a step is one
// action or the actions bracketed by BeginGroup and EndGroup. The page owns its manager and
// empties it when its history no longer applies (a layer deleted, the page emptied). Undo and
// redo act through the page's own edit operations; while they run, the page records nothing.

#include "capture/model/ObjectBlock.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class CPage;
class CWBObject;
class CUndoRedoManager;
class IModelChangeListener;
class CURAddDeleteObjectAction;

// A stamp newer than every stamp before it, process-wide: steps of different histories (the
// pages', the page list's) compare by it, so Edit > Undo takes the newest of them.
std::uint64_t NextEditStamp();

// The base of every undo action.
class CUndoRedoAction {
public:
    using List = std::list<std::unique_ptr<CUndoRedoAction>>;

    explicit CUndoRedoAction(CPage* page)
        : m_page(page)
    {
    }
    virtual ~CUndoRedoAction() = default;
    CUndoRedoAction(const CUndoRedoAction&) = delete;
    CUndoRedoAction& operator=(const CUndoRedoAction&) = delete;

    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
    // The action changes nothing and is not worth keeping.
    virtual bool IsEmpty() const { return false; }
    // Called for a newer action of a closing step with the older actions of the same step,
    // [first, last); true when this action cancelled itself against one of them (which it
    // then has removed from the list).
    virtual bool MergeWith(List& list, List::iterator first, List::iterator last)
    {
        (void)list;
        (void)first;
        (void)last;
        return false;
    }
    virtual CURAddDeleteObjectAction* GetAddDeleteInfo() { return nullptr; }
    // An object of the page took a new id: what the action keeps of the old one follows it.
    virtual void OnObjectIdChanged(uint32_t from, uint32_t to)
    {
        (void)from;
        (void)to;
    }
    // An object id an action keeps (-1: none), moved from one id to another.
    static void FollowId(int32_t& id, uint32_t from, uint32_t to)
    {
        if (id != -1 && static_cast<uint32_t>(id) == from)
            id = static_cast<int32_t>(to);
    }

    CPage* GetPage() const { return m_page; }
    CUndoRedoManager* GetManager() const { return m_manager; }
    bool IsStepStart() const { return m_stepStart; }

protected:
    // An object that came from another participant and comes back takes an id of the own user,
    // so that it never collides with what that participant still knows under the old id (nor
    // is taken there for its own echo); the history follows it to its new id.
    void RenewForeignId(CWBObject& object);

private:
    friend class CUndoRedoManager;
    CUndoRedoManager* m_manager = nullptr;
    CPage* m_page;
    bool m_stepStart = true; // set on the first action of a step
    std::uint64_t m_stamp = 0; // when it was done, undone or redone
};

class CUndoRedoManager {
public:
    explicit CUndoRedoManager(CPage* page)
        : m_page(page)
    {
    }
    CUndoRedoManager(const CUndoRedoManager&) = delete;
    // Each page has one, made with the page: a page read in the background takes it from the
    // reading's blocks as it does the page.
    static void* operator new(size_t bytes) { return CObjectBlock::Allocate(bytes); }
    static void operator delete(void* pointer) noexcept { CObjectBlock::Free(pointer); }
    CUndoRedoManager& operator=(const CUndoRedoManager&) = delete;

    CPage* GetPage() const { return m_page; }

    // Records an action; it becomes a step of its own unless a group is open. Actions pushed
    // while the manager replays a step, and empty actions, are dropped. Any new action ends
    // what could be redone.
    void Push(std::unique_ptr<CUndoRedoAction> action);
    void BeginGroup();
    // Closing the outermost group lets the step's actions cancel each other out.
    void EndGroup();
    // What a peer changes while a step of this side is still open (a text box being typed) is
    // recorded as steps of its own, below that step: it is no part of what this side did, and
    // a stroke the peer tells whole again finds its deletion as the step it is. Between these
    // two the open step stands aside; they nest.
    void BeginAside();
    void EndAside();
    bool IsReplaying() const { return m_replayDepth > 0; }
    int GetGroupDepth() const { return m_groupDepth; }

    // Undo or redo one whole step; false when there is none or an action of it failed (the
    // rest of the step is still applied).
    bool Undo();
    bool Redo();
    // Makes the newest n steps one step; nothing while a group is open.
    void TrimMarks(int n);
    // Brackets a step of several actions for the views and the other participants: begin
    // opens, end closes.
    void SendBatchMarker(bool begin);

    // Stamps of the newest step to undo and of the next step to redo; 0 without one.
    std::uint64_t GetUndoStamp() const { return m_undo.empty() ? 0 : m_undo.front()->m_stamp; }
    std::uint64_t GetRedoStamp() const { return m_redo.empty() ? 0 : m_redo.front()->m_stamp; }
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int GetRedoCount() const { return static_cast<int>(m_redo.size()); }
    // Steps on each list.
    int GetUndoStepCount() const;
    int GetRedoStepCount() const;

    // The deletions of these objects in the newest step came from a peer.
    void MarkPeerDeletions(const std::vector<uint32_t>& ids);
    // The newest step that is a peer's deletion of the object with the id alone; null without.
    CURAddDeleteObjectAction* FindPeerDeletion(uint32_t id) const;
    // Puts the object of that step back in its place and forgets the step, as if the deletion
    // had never been: the steps before it act on the same object again.
    CWBObject* ReturnPeerDeletion(CURAddDeleteObjectAction& deletion);

    // Drops every action of both lists (an open step's too).
    void Clear();
    // Every action of both lists hears that an object now goes by another id.
    void RenameObject(uint32_t from, uint32_t to);

private:
    void MergeGroup();
    // Where the page's changes are published, or null for a page of no document.
    IModelChangeListener* Changes() const;

    CPage* m_page;
    int m_replayDepth = 0;
    int m_groupDepth = 0;
    int m_groupCounter = 0; // actions pushed since the outermost group opened
    CUndoRedoAction::List m_undo; // newest first
    CUndoRedoAction::List m_redo; // next to redo first
    // The open step standing aside: its actions (newest first), group depth and counter.
    struct SAside {
        int depth = 0; // BeginAside minus EndAside
        CUndoRedoAction::List actions;
        int groupDepth = 0;
        int groupCounter = 0;
    } m_aside;
};

// A peer's change recorded for the scope's life: a step this side has open stands aside
// (CUndoRedoManager::BeginAside); nothing without a history.
class CUndoAside {
public:
    explicit CUndoAside(CUndoRedoManager* history)
        : m_history(history)
    {
        if (m_history)
            m_history->BeginAside();
    }
    ~CUndoAside()
    {
        if (m_history)
            m_history->EndAside();
    }
    CUndoAside(const CUndoAside&) = delete;
    CUndoAside& operator=(const CUndoAside&) = delete;

private:
    CUndoRedoManager* m_history;
};
