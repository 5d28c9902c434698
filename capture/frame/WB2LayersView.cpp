/*
 * Lists the layers of the current page as rows with an eye, a padlock, a preview and a name, and
 * turns clicks and commands into changes of the document. Refresh is the centre: it compares the
 * page's layers with the copies in m_layers, drops outdated previews and rebuilds the rows when
 * their order differs. The row delegate paints from those copies, and a missing preview is drawn
 * when a row first asks for it. Changes go through CLayerController, followed by Refresh so that
 * the copies catch up. After Close there is no page any more, and refreshing, clicks and commands
 * do nothing.
 */
#include "capture/frame/WB2LayersView.h"

#include "capture/document/WBDoc.h"
#include "capture/frame/LayerAddRenameDlg.h"
#include "capture/frame/LayerPreviewAdapter.h"
#include "capture/frame/LayersListBox.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/PageDrawing.h"
#include "capture/render/WBDCWin.h"
#include "platform/base/QtString.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum : unsigned {
    kIdsDefaultLayer = 13001,
    kIdsPrivateLayer = 13002,
    kIdsLayersCaption = 13003,
    kIdsDeleteLayerQuestion = 13006,
    kIdsDuplicateLayerName = 13008,
    kIdsNewLayerName = 13009,
    kIdsMasterPage = 11350,
    kIdsPageNumber = 11351,
};
constexpr int kLayerIdRole = Qt::UserRole;
// The box a preview must fit in. ResizePreviews narrows it to the shape of the page.
constexpr QSize kLargestPreview(90, 48);

CString LayerText(unsigned id) { return CStringTable::Instance().Get(id); }

// "Layer %1!d!" and "Page %1!d!" with the number.
CString LayerTextWithNumber(unsigned id, int number)
{
    CString text = LayerText(id);
    // The placeholder is replaced as plain text, so number 3 turns "Layer %1!d!" into "Layer 3".
    text.Replace(u"%1!d!", CString(QString::number(number).toStdU16String()));
    return text;
}

// The eye: open when the layer shows. Grey when the switch may not be used.
void DrawEye(QPainter& painter, const QRect& cell, bool enabled)
{
    const QColor ink = enabled ? Qt::black : Qt::gray;
    painter.setPen(QPen(ink, 1.5));
    QPainterPath eye;
    const QPointF c = QRectF(cell).center();
    eye.moveTo(c.x() - 9, c.y());
    // A quadratic curve reaches half the height of its control point, so the 8 pixel offsets give
    // lids 4 pixels above and below the centre, on an eye 18 pixels wide.
    eye.quadTo(c.x(), c.y() - 8, c.x() + 9, c.y());
    eye.quadTo(c.x(), c.y() + 8, c.x() - 9, c.y());
    painter.drawPath(eye);
    painter.setBrush(ink);
    painter.drawEllipse(c, 2.5, 2.5);
    painter.setBrush(Qt::NoBrush);
}

void DrawPadlock(QPainter& painter, const QRect& cell, bool enabled)
{
    const QColor ink = enabled ? Qt::black : Qt::gray;
    const QPointF c = QRectF(cell).center();
    painter.setPen(QPen(ink, 1.5));
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse.
    // Its middle lies at y - 4, where the two straight sides start; they end at y - 1, the top of
    // the body.
    painter.drawArc(QRectF(c.x() - 5, c.y() - 10, 10, 12), 0, 180 * 16);
    painter.drawLine(QPointF(c.x() - 5, c.y() - 4), QPointF(c.x() - 5, c.y() - 1));
    painter.drawLine(QPointF(c.x() + 5, c.y() - 4), QPointF(c.x() + 5, c.y() - 1));
    painter.fillRect(QRectF(c.x() - 7, c.y() - 1, 14, 10), ink);
}

// Draws a row: the switches, the preview in its frame and the name.
class CLayerRowDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps references to the view, its controller and its layer copies, so it must
    // not outlive the view.
    CLayerRowDelegate(CWB2LayersView& view, CLayerController& controller, const std::map<int, SLayerInfo>& layers)
        : m_view(view)
        , m_controller(controller)
        , m_layers(layers)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(200, CWB2LayersView::kRowHeight);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int id = index.data(kLayerIdRole).toInt();
        auto found = m_layers.find(id);
        // A row can still be listed when its layer has left the copies, as in Close, which empties
        // the map before the list. Such a row is left unpainted.
        if (found == m_layers.end())
            return;
        const SLayerInfo& layer = found->second;
        const QRect r = option.rect;
        const QPalette& palette = option.palette;
        painter->save();
        painter->fillRect(r, palette.color(QPalette::Base));
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        // The lines at 31 and 62 bound the switch columns: the eye's cell covers 1 to 30, the
        // padlock's 32 to 61. ClickAt tests its own column limits, so change both together.
        painter->drawLine(r.left() + 31, r.top(), r.left() + 31, r.bottom());
        painter->drawLine(r.left() + 62, r.top(), r.left() + 62, r.bottom());
        const bool active = id == m_view.GetActiveLayer();
        if (active)
            painter->fillRect(QRect(QPoint(r.left() + 66, r.top() + 2), QPoint(r.right() - 3, r.bottom() - 3)),
                palette.color(QPalette::Highlight));
        painter->setRenderHint(QPainter::Antialiasing);
        // The layer's state decides whether the eye is drawn at all, and the controller's answer
        // only whether it is black or grey. The padlock works the same way.
        if (layer.visible)
            DrawEye(*painter, QRect(r.left() + 1, r.top() + 2, 30, 23), m_controller.CanShowLayer(id, -1));
        if (layer.locked)
            DrawPadlock(*painter, QRect(r.left() + 32, r.top() + 2, 30, 23), m_controller.CanLockLayer(id, -1));
        painter->setRenderHint(QPainter::Antialiasing, false);
        const QSize preview = m_view.PreviewSize();
        const int top = r.top() + (r.height() - preview.height() - 2) / 2;
        painter->setPen(Qt::black);
        painter->drawRect(QRect(r.left() + 68, top, preview.width() + 2, preview.height() + 2));
        // On a cache miss this draws the page's layer during painting, so the first paint after a
        // preview was dropped costs more.
        if (const QImage* picture = m_view.GetLayerPreview(id))
            painter->drawImage(QPoint(r.left() + 69, top + 1), *picture);
        QFont font = option.font;
        font.setBold(id == CLayerList::kDefaultLayer || id == CLayerList::kPrivateLayer);
        font.setItalic(id == CLayerList::kPrivateLayer);
        painter->setFont(font);
        painter->setPen(palette.color(active ? QPalette::HighlightedText : QPalette::Text));
        // The name starts to the right of the preview. With a preview 90 wide that is 90 + 73 + 4,
        // or 167 pixels from the row's left edge.
        const QRect name
            = QRect(QPoint(r.left() + preview.width() + 73, r.top()), r.bottomRight()).adjusted(4, 4, -4, -4);
        painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            QFontMetrics(font).elidedText(ToQString(m_view.ShownName(layer)), Qt::ElideRight, name.width()));
        painter->restore();
    }

private:
    CWB2LayersView& m_view;
    CLayerController& m_controller;
    const std::map<int, SLayerInfo>& m_layers;
};

} // namespace

CWB2LayersView::CWB2LayersView(CWBDoc& document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_controller(std::make_unique<CLayerController>(&document))
{
    setObjectName(QStringLiteral("layersPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new CLayersListBox(*this, this);
    m_list->setObjectName(QStringLiteral("layersList"));
    auto* rows = new CLayerRowDelegate(*this, *m_controller, m_layers);
    rows->setParent(m_list); // the list does not own its delegate
    m_list->setItemDelegate(rows);
    layout->addWidget(m_list);
    // Run asks for a new name through this hook. Cancelling returns false and leaves the name
    // untouched, and Run then renames nothing.
    askName = [this](CString& name) {
        CLayerAddRenameDlg dialog(name, false, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        name = dialog.Name();
        return true;
    };
    resize(280, 190);
}

CWB2LayersView::~CWB2LayersView()
{
    // The adapters were built with a reference to this view, so they go while its members still
    // exist.
    m_previews.clear();
    m_adapters.clear();
}

// The one place that ties the closed state to the page: code that asks here gets null after Close
// and leaves the document alone.
CPage* CWB2LayersView::Page() const { return m_closed ? nullptr : m_document.GetCurrentPage(); }

void CWB2LayersView::Close()
{
    // Set before the caches are emptied, so that a repaint cannot fill them again from the
    // document.
    m_closed = true;
    m_adapters.clear();
    m_previews.clear();
    m_layers.clear();
    m_list->clear();
}

CString CWB2LayersView::ShownName(const SLayerInfo& layer) const
{
    // The two built-in layers show a text from the string table, whatever name is stored with
    // them.
    if (layer.id == CLayerList::kDefaultLayer)
        return LayerText(kIdsDefaultLayer);
    if (layer.id == CLayerList::kPrivateLayer)
        return LayerText(kIdsPrivateLayer);
    return layer.name;
}

QString CWB2LayersView::Caption() const
{
    CString label;
    if (const CPage* page = Page()) {
        if (CWBDoc::IsMasterPage(page))
            label = LayerText(kIdsMasterPage);
        else if (const int number = m_document.FindPageNumberById(page->GetPageId()); number > 0)
            label = LayerTextWithNumber(kIdsPageNumber, number);
    }
    CString caption = LayerText(kIdsLayersCaption);
    // The label stays empty when there is no page or its number is not found, and the placeholder
    // then simply disappears.
    caption.Replace(u"%1", label);
    return ToQString(caption);
}

void CWB2LayersView::ResizePreviews(const CPage& page)
{
    int cx = kLargestPreview.width(), cy = kLargestPreview.height();
    const CSize size = m_document.GetPageSize(page.GetPageId());
    // A page without a usable size keeps the full box, which also avoids scaling by zero.
    if (size.cx > 0 && size.cy > 0)
        CPageDrawing::ScaleToFit(cx, cy, size.cx, size.cy);
    // At least one pixel each way, so that a very long, narrow page still gets an image.
    const QSize wanted(std::max(cx, 1), std::max(cy, 1));
    if (wanted == m_previewSize)
        return;
    m_previewSize = wanted;
    // Pictures of the old size no longer fit their frames, so they are dropped and drawn again on
    // demand. An unchanged size keeps them.
    m_previews.clear();
    m_list->viewport()->update();
}

void CWB2LayersView::Refresh()
{
    CPage* page = Page();
    if (!page)
        return;
    ResizePreviews(*page);
    const int pageId = page->GetPageId();
    if (page->GetActiveLayerId() != m_activeLayer) {
        // Both rows need a repaint: the old one loses its highlight and the new one gains it.
        InvalidateLayerItem(m_activeLayer);
        m_activeLayer = page->GetActiveLayerId();
        InvalidateLayerItem(m_activeLayer);
    }
    const CLayerList& layers = page->GetLayers();
    bool changed = pageId != m_shownPage;
    // Layers gone from the page leave the list.
    for (auto it = m_layers.begin(); it != m_layers.end();) {
        if (!layers.FindLayer(it->first)) {
            // The adapter and the preview go first, because their key is read from the entry that
            // is erased next.
            m_adapters.erase(it->first);
            m_previews.erase(it->first);
            it = m_layers.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (int i = 0; i < layers.GetCount(); ++i) {
        const SLayerInfo& layer = layers.GetAt(i);
        auto cached = m_layers.find(layer.id);
        if (cached == m_layers.end()) {
            m_layers[layer.id] = layer;
            // The adapter starts on the current page and no picture exists yet, so the page switch
            // handling below is not needed for a new layer.
            m_adapters[layer.id] = std::make_unique<CLayerPreviewAdapter>(*this, m_document, pageId, layer.id);
            changed = true;
            continue;
        }
        // The same layer id can occur on several pages, as the default layer's does. On a page
        // switch such an entry keeps its place, but its adapter must follow the new page and its
        // picture is outdated.
        if (pageId != m_shownPage) {
            m_adapters[layer.id]->SetPage(pageId);
            m_previews.erase(layer.id);
        }
        if (!cached->second.IsEqual(layer)) {
            cached->second = layer;
            InvalidateLayerItem(layer.id);
            changed = true;
        }
    }
    // Stored only after the loop, which still compares against the page shown before.
    m_shownPage = pageId;
    // The rows, top layer first.
    std::vector<int> wanted;
    // The page keeps its layers bottom first, so the order is reversed: ids 1, 2, 5 become rows 5,
    // 2, 1.
    for (int i = layers.GetCount() - 1; i >= 0; --i)
        wanted.push_back(layers.GetAt(i).id);
    // The items are rebuilt only when the ids or their order differ, so a rename or a switched eye
    // keeps them.
    if (wanted != ListedLayers()) {
        m_list->clear();
        for (int id : wanted) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(kLayerIdRole, id);
            item->setSizeHint(QSize(200, kRowHeight));
        }
        changed = true;
    }
    if (changed) {
        m_list->viewport()->update();
        // Called last, when the copies and the rows agree, because the listener may read the view
        // or refresh it again.
        if (onChanged)
            onChanged();
    }
}

std::vector<int> CWB2LayersView::ListedLayers() const
{
    std::vector<int> ids;
    for (int row = 0; row < m_list->count(); ++row)
        ids.push_back(m_list->item(row)->data(kLayerIdRole).toInt());
    return ids;
}

CString CWB2LayersView::DefaultLayerName() const
{
    // The search starts at the number of layers less one and goes up until no layer has the name.
    // With four layers it tries "Layer 3" first, then "Layer 4" if that is taken.
    int n = int(m_layers.size()) - 1;
    for (;;) {
        const CString name = LayerTextWithNumber(kIdsNewLayerName, n);
        if (std::none_of(
                m_layers.begin(), m_layers.end(), [&](const auto& entry) { return entry.second.name == name; }))
            return name;
        ++n;
    }
}

// The pointer leads into the cache, so use it at once: dropping the preview or a change of size
// ends its life.
const QImage* CWB2LayersView::GetLayerPreview(int layerId)
{
    auto found = m_previews.find(layerId);
    if (found != m_previews.end())
        return &found->second;
    CPage* page = Page();
    if (!page || m_previewSize.isEmpty())
        return nullptr;
    QImage image(m_previewSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    if (dc.AttachImage(&image)) {
        const CSize size = m_document.GetPageSize(page->GetPageId());
        // Maps the whole page onto the image, so the page can draw in its own units. With a page
        // 900 units wide and a preview of 90 pixels, x = 450 lands on pixel 45.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowOrg(0, 0);
        dc.SetWindowExt(size.cx, size.cy);
        dc.SetViewportExt(m_previewSize.width(), m_previewSize.height());
        dc.SetViewportOrg(0, 0);
        CWBDCWin drawing(&dc);
        page->Draw(
            drawing, true, true, false, CPage::kDrawFlagsView | CPage::kDrawIgnoreReplay, layerId, false, 0, 0, false);
    }
    // The image is stored even if the device context could not be attached. The row then shows
    // plain white until the preview is dropped.
    return &(m_previews[layerId] = image);
}

void CWB2LayersView::DropPreview(int layerId)
{
    // An id of -1 means all layers. No repaint is requested here, so the rows change when they are
    // next painted.
    if (layerId == -1)
        m_previews.clear();
    else
        m_previews.erase(layerId);
}

void CWB2LayersView::InvalidateLayerItem(int layerId)
{
    // An id without a row, such as a layer just removed, matches nothing and is ignored.
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->data(kLayerIdRole).toInt() == layerId)
            m_list->viewport()->update(m_list->visualItemRect(m_list->item(row)));
}

void CWB2LayersView::ClickAt(QPoint point, bool twice)
{
    QListWidgetItem* item = m_list->itemAt(point);
    // m_busy is set while a double click's rename is running, so further clicks are ignored until
    // it ends.
    if (!item || m_busy || m_closed)
        return;
    const int id = item->data(kLayerIdRole).toInt();
    auto cached = m_layers.find(id);
    if (cached == m_layers.end())
        return;
    const int x = point.x();
    if (x >= kVisibleLeft && x <= kVisibleRight) {
        // The new state is the opposite of the copy in m_layers, which is why each change is
        // followed by Refresh.
        m_controller->SetLayerVisible(id, !cached->second.visible, -1, false);
    } else if (x >= kLockLeft && x <= kLockRight) {
        m_controller->SetLayerLocked(id, !cached->second.locked, -1, false);
    } else if (x >= kNameLeft) {
        if (!m_controller->CanSwitchActiveLayer())
            return;
        m_controller->SetActiveLayer(id, -1, false);
        if (twice && m_controller->CanEditLayer(id, -1)) {
            // Run works on m_activeLayer, which only Refresh updates. Without this call the rename
            // would go to the layer that was active before the click.
            Refresh();
            // Keeps clicks and the new, delete and move commands out while the name dialog runs
            // its own event loop. The rename command does not test the flag, so it still works
            // here.
            m_busy = true;
            Run(kCmdRenameLayer);
            m_busy = false;
        }
    }
    Refresh();
}

bool CWB2LayersView::CanRun(unsigned command) const
{
    if (m_closed)
        return false;
    switch (command) {
    case kCmdNewLayer:
        return m_controller->CanAddLayer(-1);
    case kCmdRenameLayer:
    case kCmdDeleteLayer:
        // The active layer and the page are those of the last Refresh, not read afresh from the
        // document.
        return m_controller->CanEditLayer(m_activeLayer, m_shownPage);
    case kCmdMoveLayerUp:
    case kCmdMoveLayerDown:
        return m_controller->CanMoveLayer(m_activeLayer, command == kCmdMoveLayerUp, m_shownPage);
    default:
        return false;
    }
}

void CWB2LayersView::Run(unsigned command)
{
    if (!CanRun(command))
        return;
    // Copied because a Refresh during one of the dialogs below may change m_activeLayer. The
    // command stays with the layer it began on.
    const int layer = m_activeLayer;
    switch (command) {
    case kCmdNewLayer:
        if (!m_busy)
            m_controller->AddLayer(-1, DefaultLayerName());
        break;
    case kCmdRenameLayer: {
        auto cached = m_layers.find(layer);
        if (cached == m_layers.end())
            break;
        CString name = cached->second.name;
        // The order matters: the layer is looked up again after the dialog has closed, since it
        // may have left the page meanwhile. An empty name counts as cancelling.
        if (!askName || !askName(name) || name.IsEmpty() || !m_layers.count(layer))
            break;
        // Another layer of that exact name refuses it; the layer's own name is fine.
        for (const auto& [id, other] : m_layers)
            if (id != layer && other.name == name) {
                AfxMessageBox(LayerText(kIdsDuplicateLayerName), MB_OK | MB_ICONWARNING);
                return;
            }
        m_controller->RenameLayer(layer, m_shownPage, name, false);
        break;
    }
    case kCmdDeleteLayer: {
        if (m_busy || !m_layers.count(layer))
            break;
        CString question = LayerText(kIdsDeleteLayerQuestion);
        question.Replace(u"%1", m_layers[layer].name);
        // No is the default button. The layer is checked once more after the answer, because it
        // may have gone while the question was open.
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES && m_layers.count(layer))
            m_controller->DeleteLayer(layer, m_shownPage, false);
        break;
    }
    case kCmdMoveLayerUp:
    case kCmdMoveLayerDown:
        if (!m_busy)
            m_controller->MoveLayer(layer, command == kCmdMoveLayerUp, m_shownPage, false);
        break;
    default:
        break;
    }
    Refresh();
}
