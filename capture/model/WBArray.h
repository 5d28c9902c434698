#pragma once
// CWBArray: a page's objects in z-order (index 0 is the bottom, and holds the page background
// when there is one), with a cached replay index and the object-array record of the document
// file. The array owns its objects.

#include "capture/model/WBGroupObject.h"
#include "capture/model/WBObject.h"
#include "platform/base/ObArray.h"

#include <vector>

class CArchive;
class CGroupMap;

// What the array needs of the page that holds it: the replay index takes the objects whose
// layer exists on the page and is visible.
class CWBImageData;
class CWBGroupObject;
class IWBDocument;
struct SWBBackgroundProps;

class IWBArrayOwner {
public:
    virtual ~IWBArrayOwner() = default;
    // False when the page has no layer of this id.
    virtual bool FindLayerVisibility(int layerId, bool& visible) const = 0;
};

class CWBArray : public CObArray {
public:
    CWBArray() = default;
    // Deletes what the array still holds, so that a page or a reader that fails half-way never
    // leaks objects.
    ~CWBArray() override;

    CWBObject* GetAt(INT_PTR index) const { return static_cast<CWBObject*>(CObArray::GetAt(index)); }
    CWBObject* operator[](INT_PTR index) const { return GetAt(index); }

    // Storing writes the storable objects (transient groups are left out); loading reads the
    // objects and turns highlighter strokes into translucent mouse strokes.
    void Serialize(CArchive& ar) override;

    void SetOwner(const IWBArrayOwner* owner)
    {
        m_owner = owner;
        InvalidateReplayIndex();
    }
    const IWBArrayOwner* GetOwner() const { return m_owner; }

    // Element 0 when it is a page background, else null.
    CWBObject* GetBackgroundObject() const;
    INT_PTR IndexOf(const CWBObject* object) const;
    INT_PTR FindIndexById(uint32_t objectId) const;
    // The lowest and highest index of the objects on the layer (backgrounds only when asked);
    // false with both -1 when there is none.
    bool FindLayerRange(int layerId, bool includeBackground, INT_PTR& first, INT_PTR& last) const;
    // The same for the objects whose chain of parent groups contains the group.
    bool FindGroupRange(const CGroupMap& groups, int32_t groupId, INT_PTR& first, INT_PTR& last) const;
    bool HasNonPictureObjects() const;

    void InsertAt(INT_PTR index, CWBObject* object);
    INT_PTR Add(CWBObject* object);
    // Takes the object out without deleting it.
    void RemoveAt(INT_PTR index);
    void DeleteAll();

    void SetBackgroundTimeStamp(int32_t ms);
    void RemoveBackground();
    // Sets the page's background: the settings (and, with replacePicture, the picture taken out
    // of the store) go into the background object, made at index 0 when there is none.
    CWBObject* SetBackground(IWBDocument* document, int pageId, CWBImageData* picture,
        const SWBBackgroundProps& settings, bool replacePicture);
    // Makes a picture object over the picture (taken out of the store), placed as given, and
    // inserts it directly above the topmost object of its layer (-1: the page's active layer).
    // Transient group objects for drawing and hit-testing group links: each keyed by the id of
    // its topmost member and spanning all its members (only groups with a link text when
    // onlyLinked). Walked from the top; backgrounds and erasers take no part.
    void BuildHyperlinkGroups(CHyperlinkGroupMap& out, const CGroupMap& groups, bool onlyLinked) const;
    CWBObject* AddPictureObject(uint32_t objectId, IWBDocument* document, int pageId, CWBImageData& picture,
        POINT anchor, const RECT& rect, int32_t angle, int layerId);

    // The page object classes that object arrays can read by name.
    static const CRuntimeClass* const* StoredClasses(size_t& count);

    void InvalidateReplayIndex();
    int GetReplayCount();
    int GetReplayObjectIndex(int n);
    int GetReplayPosition(int arrayIndex);
    bool ReplayStartsWithBackground();

private:
    bool BuildReplayIndex();
    void ReplaceHighlightStrokes(CArchive& ar);

    const IWBArrayOwner* m_owner = nullptr;
    std::vector<int> m_replayIndex;
    int m_replayCount = 0;
    bool m_startsWithBackground = false;
    bool m_indexValid = false;
};
