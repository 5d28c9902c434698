#pragma once
// CEnhMetaFileEngine: the paint engine behind CEnhMetaFileDevice. It turns painting into
// enhanced-metafile records in the device's pixels and keeps the bounds, record count and
// handle count the header needs.

#include <QColor>
#include <QPaintEngine>
#include <QPolygonF>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <vector>

class CEnhMetaFileEngine : public QPaintEngine {
public:
    CEnhMetaFileEngine();

    bool begin(QPaintDevice* device) override;
    bool end() override;
    void updateState(const QPaintEngineState& state) override;
    void drawPath(const QPainterPath& path) override;
    void drawPolygon(const QPointF* points, int pointCount, PolygonDrawMode mode) override;
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override;
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
        Qt::ImageConversionFlags flags = Qt::AutoColor) override;
    Type type() const override { return User; }

    const std::vector<uint8_t>& Records() const { return m_records; }
    uint32_t RecordCount() const { return m_recordCount; }
    // Inclusive device-pixel bounds of everything drawn; empty when nothing was.
    QRect Bounds() const { return m_bounds; }
    // The object table's size: the reserved entry, the pen and the brush.
    static constexpr uint16_t kHandleCount = 3;

private:
    struct SRecord;

    void EmitStartState();
    void EmitClip();
    void SelectPen(uint32_t style, uint32_t width, uint32_t colour);
    void SelectNullPen();
    void SelectBrush(uint32_t colour);
    void SelectNullBrush();
    void SetFillMode(Qt::FillRule rule);
    // The mix a colour is drawn with: the painter's composition, else the mask pen for a
    // translucent colour and a plain copy for an opaque one.
    void SelectMix(const QColor& colour);
    void SetRop2(uint32_t mode);
    void FillPolygons(const QList<QPolygonF>& polygons, Qt::FillRule rule, const QBrush& brush);
    void StrokePolylines(const QList<QPolygonF>& polylines, bool closed);
    void WritePolyRecord(const std::vector<std::vector<QPoint>>& parts, bool polygon);
    void AddBounds(const QRect& rect);
    uint32_t PaperColour(const QColor& colour) const;

    std::vector<uint8_t> m_records;
    uint32_t m_recordCount = 0;
    QRect m_bounds;

    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
    QPainter::CompositionMode m_composition = QPainter::CompositionMode_SourceOver;
    bool m_clipDirty = true;

    // What the records have set last, so unchanged state is not written again.
    std::optional<std::tuple<uint32_t, uint32_t, uint32_t>> m_emittedPen; // style, width, colour
    std::optional<uint32_t> m_emittedBrush;
    std::optional<QRegion> m_emittedClip; // nullopt: no clip
    bool m_clipEmitted = false;
    uint32_t m_emittedFillMode = 0;
    uint32_t m_emittedRop2 = 0;
};
