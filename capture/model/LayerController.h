#pragma once
// CLayerController: the one way in for layer commands of the user interface and for layer
// messages received from a meeting. It finds the page, checks what the own participant may do,
// changes the page, tells the views and tells the change as a local one is told. Changes from
// the network skip the permission test and record no step of the history; they are told from a
// peer, so the meeting's entry does not tell them back, as it tells nothing of the private layer
// 4080; the meeting's inbound guard keeps peers off that layer.

#include "platform/base/String.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

class CPage;
class IPageDocumentLink;
struct SLayerInfo;

// What the layer commands need of the document beyond a page's link: the page shown as
// current, for commands that name page -1, and every page, for a meeting's start.
class ILayerPages {
public:
    virtual ~ILayerPages() = default;
    // The id of the page shown as current (the master page in master page mode); -1 without one.
    virtual int GetCurrentPageId() const = 0;
    // Every page of the document in order (the master page not included).
    virtual std::vector<CPage*> GetAllPages() = 0;
};

class CLayerController {
public:
    // View update hints.
    enum : int { kHintActiveLayer = 128, kHintLayers = 129 };
    // Flags of CanChangeLayer.
    enum : unsigned {
        kRoomForOneMore = 1,
        kMayAnnotate = 2,
        kOwnLayer = 4,
        kNotFixedLayer = 8,
        kCanMoveDown = 16,
        kCanMoveUp = 32,
    };
    // Layers a page may hold through the user interface, the fixed ones included.
    static constexpr int kMaxLayers = 20;

    // Without the document's pages, page -1 names no page and a meeting's start resends the
    // master page's layers only: enough for the undo of a layer change on its own page.
    explicit CLayerController(IPageDocumentLink* document)
        : m_document(document)
    {
    }
    template <class TDocument>
    requires std::is_base_of_v<IPageDocumentLink, TDocument> && std::is_base_of_v<ILayerPages, TDocument>
    explicit CLayerController(TDocument* document)
        : m_document(document)
        , m_pages(document)
    {
    }

    // The page with this id; -1 is the current page, -32 the master page.
    CPage* GetPage(int pageId) const;

    bool CanSwitchActiveLayer() const;
    bool CanLockLayer(int layerId, int pageId) const;
    bool CanShowLayer(int layerId, int pageId) const;
    bool CanChangeLayer(int layerId, int pageId, unsigned flags) const;
    bool CanAddLayer(int pageId) const { return CanChangeLayer(-1, pageId, kRoomForOneMore | kMayAnnotate); }
    bool CanEditLayer(int layerId, int pageId) const
    {
        return CanChangeLayer(layerId, pageId, kMayAnnotate | kOwnLayer | kNotFixedLayer);
    }
    bool CanMoveLayer(int layerId, bool up, int pageId) const
    {
        return CanChangeLayer(layerId, pageId, kMayAnnotate | kNotFixedLayer | (up ? kCanMoveUp : kCanMoveDown));
    }

    bool AddLayer(int pageId, const CString& name);
    bool RenameLayer(int layerId, int pageId, const CString& name, bool fromNetwork);
    bool DeleteLayer(int layerId, int pageId, bool fromNetwork);
    bool SetLayerLocked(int layerId, bool locked, int pageId, bool fromNetwork);
    bool SetLayerVisible(int layerId, bool visible, int pageId, bool fromNetwork);
    bool SetActiveLayer(int layerId, int pageId, bool fromNetwork);
    bool MoveLayer(int layerId, bool up, int pageId, bool fromNetwork);
    bool MoveLayerBefore(int layerId, int targetId, int pageId);
    // A layer that was taken away comes back as it was, above the layer below it (-1: at the
    // bottom), announced as a new layer; the undo of deleting a layer a person added.
    bool RestoreLayer(const SLayerInfo& layer, int belowId, int pageId);
    // Sends every layer of every page again (synchronising the participants).
    void ResendAllLayers();

    // Layer changes of a peer, as the meeting's inbox reads them. False when they name no page
    // or layer here, or touch what a peer may not change.
    struct SReceivedLayerState {
        std::optional<bool> locked;
        std::optional<bool> visible;
        std::optional<CString> name;
        bool makeActive = false;
    };
    // A peer's new layer (its own id) becomes the page's active layer.
    bool ApplyReceivedLayerAdded(int pageId, const SLayerInfo& layer);
    bool ApplyReceivedLayerDeleted(int pageId, int layerId);
    bool ApplyReceivedLayerState(int pageId, int layerId, const SReceivedLayerState& state);
    // Moves the layer before the target layer.
    bool ApplyReceivedLayerMoved(int pageId, int layerId, int targetId);

    void SendLayerAdd(int layerId, CPage& page);
    void SendLayerState(int layerId, CPage& page, uint16_t flags);

private:
    bool IsParticipant() const;
    bool IsPageSyncOn() const;
    bool IsFollowingPresenter() const;
    void Changed(int hint, int pageId);
    void SendMoved(CPage& page, int layerId);

    IPageDocumentLink* m_document;
    ILayerPages* m_pages = nullptr;
};
