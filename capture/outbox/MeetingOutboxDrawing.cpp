// CMeetingOutbox: what the page view's tools draw, told while it is drawn: a stroke's header,
// its points as they come and its end, a partial erase as one batch, a finished shape.

#include "capture/outbox/MeetingOutbox.h"

#include "capture/model/Page.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"
#include "capture/outbox/ObjectRecords.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <algorithm>
#include <cmath>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

// Points of one batch while drawing; the rest follows in the next.
constexpr int kMaxLivePoints = 256;
// Fewer new points than this wait for the next move.
constexpr int kMinLiveBatch = 8;

std::vector<uint8_t> PointMessage(uint8_t type, uint32_t objectId, int pageId, int x, int y)
{
    net::SNetMsgPair4 message;
    message.type = type;
    message.values = { objectId, static_cast<uint32_t>(pageId), static_cast<uint32_t>(x), static_cast<uint32_t>(y) };
    return message.Build();
}

} // namespace

void CMeetingOutbox::OnStrokeStarted(const SChange&, const CWBStroke& stroke, int pageId, const SWBPoint&)
{
    m_livePointsTold[stroke.GetObjectId()] = 1;
    if (!m_road.IsMeetingOpen())
        return;
    // The header carries the stroke's own first point: the window position would give peers a
    // stray first piece.
    const std::vector<uint8_t> header = StrokeHeader(stroke, stroke.GetObjectId(), pageId);
    if (header.empty())
        return;
    Send(header, false);
    net::SNetMsgTriple stamp;
    stamp.type = msg::kObjectTime;
    stamp.values
        = { stroke.GetObjectId(), static_cast<uint32_t>(pageId), static_cast<uint32_t>(stroke.GetTimeStamp()) };
    Send(stamp.Build(), false);
}

void CMeetingOutbox::OnStrokePointsAdded(const SChange&, const CWBStroke& stroke, int pageId, const SNewPoints& added)
{
    SendLivePoints(stroke, pageId, false);
}

void CMeetingOutbox::OnStrokeFinished(const SChange&, const CWBStroke& stroke, int pageId, const SWBPoint&)
{
    SendLivePoints(stroke, pageId, true);
    m_livePointsTold.erase(stroke.GetObjectId());
}

void CMeetingOutbox::SendLivePoints(const CWBStroke& stroke, int pageId, bool final)
{
    if (!m_road.IsMeetingOpen())
        return;
    const uint32_t id = stroke.GetObjectId();
    const CPointArray& points = stroke.GetSourcePoints();
    const int count = points.GetSize();
    if (count == 0)
        return;
    int& told = m_livePointsTold.try_emplace(id, 1).first->second;
    // The points and the end go out as the whole stroke would tell them: the end at the stroke's
    // last point, every point in turn however many came since the last call.
    const POINTF& last = points[count - 1];
    const auto end = [&](uint8_t type) {
        Send(PointMessage(
                 type, id, pageId, static_cast<int>(std::lround(last.x)), static_cast<int>(std::lround(last.y))),
            true);
    };
    if (m_road.GetServerVersion() < IMeetingRoad::kBatchingServerVersion) {
        const SStrokeForm form = StrokeForm(stroke);
        for (; told < count; ++told)
            Send(PointMessage(form.pointType, id, pageId, static_cast<int>(std::lround(points[told].x)),
                     static_cast<int>(std::lround(points[told].y))),
                true);
        if (final)
            end(form.endType);
        return;
    }
    const int unsent = count - told;
    if (!final && unsent < kMinLiveBatch)
        return;
    if (final && unsent <= 0) {
        end(StrokeForm(stroke).endType);
        return;
    }
    while (told < count) {
        const int take = std::min(kMaxLivePoints, count - told);
        net::SNetMsg58 batch;
        batch.objectId = id;
        batch.pageId = static_cast<uint32_t>(pageId);
        batch.lastChunk = final && told + take == count;
        batch.points.reserve(static_cast<size_t>(take));
        for (int i = told; i < told + take; ++i)
            batch.points.emplace_back(
                net::SNetMsg58::RoundCoordinate(points[i].x), net::SNetMsg58::RoundCoordinate(points[i].y));
        Send(batch.Build(), true);
        told += take;
    }
}

void CMeetingOutbox::OnStrokeAbandoned(
    const SChange&, const SObjectRef& stroke, int pageId, int strokeType, const SWBPoint& lastPoint)
{
    m_livePointsTold.erase(stroke.id);
    if (m_road.IsMeetingOpen())
        Send(PointMessage(EndTypeOf(strokeType), stroke.id, pageId, lastPoint.x, lastPoint.y), true);
}

void CMeetingOutbox::OnPartialErase(const SChange&, const CPage& page, std::span<const SObjectRef> removed,
    std::span<const std::pair<uint32_t, uint32_t>> pieces)
{
    if (!m_road.IsMeetingOpen())
        return;
    const int pageId = page.GetPageId();
    net::SNetMsg83 batch;
    batch.pageId = static_cast<uint32_t>(pageId);
    batch.value = 1;
    Send(batch.Build(), true);
    net::SNetMsgObjectsDeleted deleted;
    deleted.pageId = static_cast<uint32_t>(pageId);
    for (const SObjectRef& object : removed)
        deleted.objectIds.push_back(object.id);
    Send(deleted.Build(), true);
    // Lowest first, so that the object each piece is placed above is already there.
    std::vector<uint32_t> inOrder;
    for (const auto& [source, pieceId] : pieces)
        inOrder.push_back(pieceId);
    std::sort(inOrder.begin(), inOrder.end(), [&page](uint32_t a, uint32_t b) {
        return page.GetObjects().FindIndexById(a) < page.GetObjects().FindIndexById(b);
    });
    for (const uint32_t pieceId : inOrder) {
        const auto* piece = dynamic_cast<const CWBStroke*>(page.FindObjectById(pieceId));
        if (!piece)
            continue;
        // A piece is a new object to the others: it goes whole, then its place.
        SendWholeStroke(*piece, pageId);
        Send(PlaceOnLayer(page.GetObjects(), *piece, pageId), false);
    }
    batch.value = 2;
    Send(batch.Build(), true);
}

void CMeetingOutbox::OnShapeAdded(const SChange&, const CWBShape& shape, const CPage& page)
{
    if (!m_road.IsMeetingOpen())
        return;
    Send(SObjectRecords::Shape(shape, msg::kShapeNew, static_cast<uint32_t>(page.GetPageId())), true);
}
