// The other participants' pointers on the page view: each one an arrow in the participant's
// colour, pointing the way the participant chose from where it points, with the participant's
// name as its tool tip. Only the pointers on the page the view shows, and only in a meeting.

#include "capture/document/DocumentMeeting.h"
#include "capture/view/WB2View.h"

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

// An arrow pointing right whose tip is the point; it reaches kMarkerReach pixels from it.
constexpr QPointF kArrow[] = { { 0, 0 }, { -14, -12 }, { -14, -5 }, { -26, -5 }, { -26, 5 }, { -14, 5 }, { -14, 12 } };
constexpr int kMarkerReach = 28;
constexpr int kAngles[] = { 0, 0, 180, 270, 90 }; // by direction: right, left, up, down

QRect MarkerRect(QPoint at)
{
    return QRect(at.x() - kMarkerReach, at.y() - kMarkerReach, 2 * kMarkerReach + 1, 2 * kMarkerReach + 1);
}

QColor FromColourRef(uint32_t colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Shows the name of the participant whose marker lies under the mouse.
class CMarkerToolTips : public QObject {
public:
    CMarkerToolTips(QWidget* widget, CWB2View* view)
        : QObject(widget)
        , m_view(view)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const CString name = m_view->GetMarkerNameAt(POINT { help->pos().x(), help->pos().y() });
        if (name.IsEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(help->globalPos(), QString::fromStdU16String(name.str()), static_cast<QWidget*>(watched));
        return true;
    }

private:
    CWB2View* m_view;
};

} // namespace

void CWB2View::InstallMarkerToolTips()
{
    if (QWidget* widget = GetWidget())
        widget->installEventFilter(new CMarkerToolTips(widget, this));
}

std::vector<CWB2View::SMarker> CWB2View::VisibleMarkers() const
{
    std::vector<SMarker> markers;
    const CPage* page = CurrentPage();
    if (!m_doc || !page || !InMeeting())
        return markers;
    const uint16_t own = m_doc->GetUserId();
    for (const auto& [userId, pointer] : m_doc->Meeting().GetPointers()) {
        // The own pointer is drawn by the pointer tool while it is in hand.
        if (userId == own && m_tools.GetTool() == kPointer)
            continue;
        if (!pointer.IsShown() || pointer.kind < 1 || pointer.kind > 4 || pointer.pageId != page->GetPageId())
            continue;
        const POINT at = MapPageToClient(POINT { pointer.x, pointer.y });
        markers.push_back({ userId, pointer.kind, QPoint(at.x, at.y) });
    }
    return markers;
}

void CWB2View::DrawParticipantMarkers(QPainter& painter)
{
    const std::vector<SMarker> markers = VisibleMarkers();
    if (markers.empty())
        return;
    const auto& people = m_doc->Meeting().GetParticipants();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const SMarker& marker : markers) {
        m_markerArea |= MarkerRect(marker.at);
        const SParticipant* who = people.Find(marker.userId);
        // The host's pointer has a heavier outline than the others'.
        painter.setPen(QPen(Qt::black, who && who->host ? 2.5 : 1));
        painter.setBrush(FromColourRef(CMeetingParticipants::Colour(marker.userId)));
        painter.translate(marker.at);
        painter.rotate(kAngles[marker.kind]);
        painter.drawPolygon(kArrow, int(std::size(kArrow)));
        painter.resetTransform();
    }
    painter.restore();
}

void CWB2View::InvalidateParticipantMarkers()
{
    // Where the markers were drawn, and where they go.
    QRegion due = m_markerArea;
    m_markerArea = QRegion();
    for (const SMarker& marker : VisibleMarkers())
        due |= MarkerRect(marker.at);
    for (const QRect& rect : due)
        InvalidateClientRect(rect);
}

CString CWB2View::GetMarkerNameAt(POINT client) const
{
    const std::vector<SMarker> markers = VisibleMarkers();
    // The marker drawn last lies on top.
    for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
        if (!MarkerRect(it->at).contains(QPoint(client.x, client.y)))
            continue;
        const SParticipant* who = m_doc->Meeting().GetParticipants().Find(it->userId);
        return who ? who->name : CString();
    }
    return CString();
}
