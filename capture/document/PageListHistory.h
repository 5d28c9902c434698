#pragma once
// CPageListHistory: the undo steps of the page list, as Edit > Undo takes them back: pages
// moved, pages taken out (deleted, cut) and pages put in (new, inserted, duplicated, pasted).
// A step that took pages out holds those very pages, so undoing it puts them back with their
// ids, objects and own histories; a step that put pages in names them by id and holds them once
// it is undone, for the redo. Every step carries the edit stamp that orders it against the
// pages' own steps. The history only keeps the steps; the document applies them.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class CPage;

class CPageListHistory {
public:
    // One page of a step: its id, the id of the page it stood before (-1: last) and, while it is
    // out of the document, the page itself.
    struct SSlot {
        int id = -1;
        int beforeId = -1;
        std::unique_ptr<CPage> held;
    };
    struct SStep {
        enum Kind { kMoved, kAdded, kRemoved };
        Kind kind = kMoved;
        // kMoved: the page ids in order before and after the step.
        std::vector<int> orderBefore, orderAfter;
        // kAdded and kRemoved: the pages in the order they were put in or taken out.
        std::vector<SSlot> pages;
        std::uint64_t stamp = 0;
    };

    CPageListHistory();
    ~CPageListHistory();
    CPageListHistory(const CPageListHistory&) = delete;
    CPageListHistory& operator=(const CPageListHistory&) = delete;

    // A new step ends what could be redone. A move that changed nothing is not kept.
    void Record(SStep step);
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // Stamps of the step Undo and Redo would take; 0 without one.
    std::uint64_t UndoStamp() const { return m_undo.empty() ? 0 : m_undo.front().stamp; }
    std::uint64_t RedoStamp() const { return m_redo.empty() ? 0 : m_redo.front().stamp; }
    // The step to undo or redo, taken off its list; the caller applies it and gives it back.
    SStep TakeUndo();
    SStep TakeRedo();
    // An applied step goes on the other list with a fresh stamp.
    void Undone(SStep step);
    void Redone(SStep step);
    // Drops every step and the pages they hold.
    void Clear();

private:
    std::list<SStep> m_undo; // newest first
    std::list<SStep> m_redo; // next to redo first
};
