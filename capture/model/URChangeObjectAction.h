#pragma once
// CURChangeObjectAction: a change of an object's state, kept as snapshots before and after.

#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBObjectProps.h"

#include <memory>

class CWBObject;

class CURChangeObjectAction : public CUndoRedoAction {
public:
    CURChangeObjectAction(
        CPage* page, CWBObject* object, std::unique_ptr<SWBObjectProps> before, std::unique_ptr<SWBObjectProps> after);

    bool Undo() override { return Apply(m_before.get()); }
    bool Redo() override { return Apply(m_after.get()); }
    // Nothing changed, or a snapshot is missing.
    bool IsEmpty() const override;

private:
    bool Apply(const SWBObjectProps* props);

    CWBObject* m_object;
    std::unique_ptr<SWBObjectProps> m_before;
    std::unique_ptr<SWBObjectProps> m_after;
};
