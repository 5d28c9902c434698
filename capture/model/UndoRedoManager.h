#pragma once
// CUndoRedoManager: a page's undo history. Each edit of the page is one action; a step is one
// action or the actions bracketed by BeginGroup and EndGroup. The page owns its manager and
// empties it when its history no longer applies (a layer deleted, the page emptied). The
// action kinds and the undo and redo of whole steps build on this.

#include <list>
#include <memory>

class CPage;
class CUndoRedoManager;

// The base of every undo action.
class CUndoRedoAction {
public:
    explicit CUndoRedoAction(CPage* page) : m_page(page) { }
    virtual ~CUndoRedoAction() = default;
    CUndoRedoAction(const CUndoRedoAction&) = delete;
    CUndoRedoAction& operator=(const CUndoRedoAction&) = delete;

    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
    // The action changes nothing and is not worth keeping.
    virtual bool IsEmpty() const { return false; }

    CPage* GetPage() const { return m_page; }
    CUndoRedoManager* GetManager() const { return m_manager; }
    bool IsStepStart() const { return m_stepStart; }

private:
    friend class CUndoRedoManager;
    CUndoRedoManager* m_manager = nullptr;
    CPage* m_page;
    bool m_stepStart = true; // set on the first action of a step
};

class CUndoRedoManager {
public:
    explicit CUndoRedoManager(CPage* page) : m_page(page) { }
    CUndoRedoManager(const CUndoRedoManager&) = delete;
    CUndoRedoManager& operator=(const CUndoRedoManager&) = delete;

    CPage* GetPage() const { return m_page; }

    // Records an action; it becomes a step of its own unless a group is open. Actions pushed
    // while the manager replays a step, and empty actions, are dropped. Any new action ends
    // what could be redone.
    void Push(std::unique_ptr<CUndoRedoAction> action);
    void BeginGroup();
    void EndGroup();
    bool IsReplaying() const { return m_replayDepth > 0; }
    int GetGroupDepth() const { return m_groupDepth; }

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int GetRedoCount() const { return static_cast<int>(m_redo.size()); }

    // Drops every action of both lists.
    void Clear();

private:
    CPage* m_page;
    int m_replayDepth = 0;
    int m_groupDepth = 0;
    int m_groupCounter = 0; // actions pushed since the outermost group opened
    std::list<std::unique_ptr<CUndoRedoAction>> m_undo; // newest first
    std::list<std::unique_ptr<CUndoRedoAction>> m_redo; // next to redo first
};
