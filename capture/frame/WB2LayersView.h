#pragma once
// CWB2LayersView: the layers panel. It lists the current page's layers, top layer first: a
// visibility switch, a lock switch, a preview of the layer's own objects and its name, the
// active layer highlighted. A click on a switch flips it, on the rest of a row makes the layer
// active; a double click on the name renames it. Its commands add, delete and move the active
// layer. Every change goes through the layer controller, which checks the user's rights and
// tells a meeting; the panel asks and shows. It draws the rows of its list (CLayersListBox),
// which hands it the clicks; each listed layer has a CLayerPreviewAdapter, a page view of that
// layer alone, so that a change of its objects draws its preview again. Names are asked for in
// CLayerAddRenameDlg; the panel's frame is a CLayersFrameWnd.

#include "capture/frame/LayersListBox.h"
#include "capture/model/LayerList.h"
#include "platform/base/String.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class CLayerController;
class CLayerPreviewAdapter;
class CPage;
class CWBDoc;

class CWB2LayersView : public QWidget {
public:
    enum : unsigned {
        kCmdNewLayer = 1838,
        kCmdRenameLayer = 1839,
        kCmdDeleteLayer = 1840,
        kCmdMoveLayerUp = 1841,
        kCmdMoveLayerDown = 1842,
    };
    static constexpr int kRowHeight = 60;
    // The columns of a row: visibility, lock, then the preview and the name.
    static constexpr int kVisibleLeft = 2, kVisibleRight = 29, kLockLeft = 33, kLockRight = 60, kNameLeft = 64;

    explicit CWB2LayersView(CWBDoc& document, QWidget* parent = nullptr);
    ~CWB2LayersView() override;

    // Brings the list in line with the current page's layers.
    void Refresh();
    // The document goes: the layers leave it and the panel shows nothing more.
    void Close();
    // The caption of the panel's frame: "Layers: " and the page's label.
    QString Caption() const;

    bool CanRun(unsigned command) const;
    void Run(unsigned command);
    // Asks for a layer's new name; the default asks in a small dialog. False: cancelled.
    std::function<bool(CString& name)> askName;
    // The user clicked the row at the point of the list's viewport; double for a double click.
    void ClickAt(QPoint point, bool twice);

    CLayersListBox* List() const { return m_list; }
    // Layer ids as listed, top first.
    std::vector<int> ListedLayers() const;
    int GetActiveLayer() const { return m_activeLayer; }
    // The name a new layer gets: "Layer n" with the first n not taken.
    CString DefaultLayerName() const;
    // The preview of the layer's objects, drawn when missing.
    const QImage* GetLayerPreview(int layerId);
    void DropPreview(int layerId);
    void InvalidateLayerItem(int layerId);
    QSize PreviewSize() const { return m_previewSize; }
    // The name shown for a layer: "Default" and "Private" for the built-in ones.
    CString ShownName(const SLayerInfo& layer) const;
    // Tells the frame's buttons to update.
    std::function<void()> onChanged;

private:
    CPage* Page() const;
    void ResizePreviews(const CPage& page);

    CWBDoc& m_document;
    std::unique_ptr<CLayerController> m_controller;
    QPointer<CLayersListBox> m_list;
    std::map<int, SLayerInfo> m_layers;
    std::map<int, QImage> m_previews;
    std::map<int, std::unique_ptr<CLayerPreviewAdapter>> m_adapters;
    int m_activeLayer = -1;
    int m_shownPage = -1;
    QSize m_previewSize;
    bool m_busy = false;
    bool m_closed = false;
};
