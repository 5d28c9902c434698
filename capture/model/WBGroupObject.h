#pragma once
// CWBGroupObject: a transient object that stands for a group while a page draws or hit-tests the
// group's hyperlink mark. It spans its members and is never stored nor sent.

#include "capture/model/WBObject.h"

#include <map>
#include <memory>

class CGroupMap;
class CWBArray;

class CWBGroupObject : public CWBObject {
public:
    explicit CWBGroupObject(int32_t groupId);

    // The rectangle grows to take the member's bounding rectangle.
    void AddMember(const CWBObject& object);

    void Serialize(CArchive&) override { }
    bool IsStorable(int) const override { return false; }
    bool ApplyReceivedProps(const SWBReceivedProps&) override { return false; }
    bool IsTransformed() const override { return false; }
    int32_t GetType() const override { return kTypeGroup; }
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
};

// Group objects keyed by the id of their topmost member; several groups may share a key.
using CHyperlinkGroupMap = std::multimap<uint32_t, std::unique_ptr<CWBGroupObject>>;
