#pragma once
// CURAddDeleteObjectAction: an object added to or deleted from a page. While the object is
// off the page the action owns it, so that a deleted object lives on until its action is
// dropped. The kinds below differ only in how they put an object back.

#include "capture/model/UndoRedoManager.h"

#include <cstdint>
#include <memory>

class CWBObject;

class CURAddDeleteObjectAction : public CUndoRedoAction {
public:
    // The action for an object of this kind, or null for kinds whose edits are not undoable
    // (page backgrounds, groups). aboveId is the id of the object directly above it, -1 for
    // the top. A new add action leaves the object to the page; a delete action owns it.
    static std::unique_ptr<CURAddDeleteObjectAction> Create(
        CPage* page, CWBObject* object, int32_t aboveId, bool isAdd);

    ~CURAddDeleteObjectAction() override;

    bool Undo() override { return m_isAdd ? TakeOff() : PutBack(); }
    bool Redo() override { return m_isAdd ? PutBack() : TakeOff(); }
    // A delete cancels itself and the add of the same object within one step.
    bool MergeWith(List& list, List::iterator first, List::iterator last) override;
    CURAddDeleteObjectAction* GetAddDeleteInfo() override { return this; }
    void OnObjectIdChanged(uint32_t from, uint32_t to) override;

    CWBObject* GetObject() const { return m_object; }
    bool IsAdd() const { return m_isAdd; }
    // A deletion a peer made: its object may be told whole again under the same id.
    void MarkFromPeer() { m_fromPeer = true; }
    bool IsPeerDeletion() const { return !m_isAdd && m_fromPeer && m_ownsObject; }
    // Puts the object back in its place without telling anyone and leaves it to the page; the
    // action is spent.
    CWBObject* ReturnToPage();
    bool OwnsObject() const { return m_ownsObject; }
    int32_t GetAboveId() const { return m_aboveId; }

    // What an object put back and told whole still owes the others: sent whole it lands on
    // top of their page in no group, so its place follows, and the groups it is back in (which
    // may have gone there with their last member).
    static void TellPlaceAndGroups(CPage& page, const CWBObject& object);

protected:
    CURAddDeleteObjectAction(CPage* page, CWBObject* object, int32_t aboveId, bool isAdd);
    // Inserts the object into the page at its z-position.
    virtual void OnObjectRestored();

private:
    bool TakeOff();
    bool PutBack();

    CWBObject* m_object;
    int32_t m_aboveId;
    bool m_isAdd;
    bool m_ownsObject;
    bool m_fromPeer = false;
};

// Strokes of every kind, texts and shapes.
class CURAddDeleteStrokeObjectAction : public CURAddDeleteObjectAction {
public:
    CURAddDeleteStrokeObjectAction(CPage* page, CWBObject* object, int32_t aboveId, bool isAdd)
        : CURAddDeleteObjectAction(page, object, aboveId, isAdd)
    {
    }
};

// Pictures and movies.
class CURAddDeleteImageObjectAction : public CURAddDeleteObjectAction {
public:
    CURAddDeleteImageObjectAction(CPage* page, CWBObject* object, int32_t aboveId, bool isAdd)
        : CURAddDeleteObjectAction(page, object, aboveId, isAdd)
    {
    }
};
