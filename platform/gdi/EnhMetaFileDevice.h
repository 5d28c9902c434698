#pragma once
// CEnhMetaFileDevice: a paint device that records what is painted on it as an enhanced metafile,
// the vector picture format other drawing programs and office suites import. Shapes become
// polygons and polylines (curves flattened, text as glyph outlines), pens keep their width and
// round ends, pictures become device-independent bitmaps, clips become clip regions. Coordinates
// are the reference device's pixels, so the header's frame (hundredths of a millimetre) and
// device size say how large the picture is on paper.

#include <QPaintDevice>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CEnhMetaFileEngine;

class CEnhMetaFileDevice : public QPaintDevice {
public:
    // pixelSize: the drawing surface in reference device pixels; millimetres: that device's
    // size on paper; frame: the picture's frame in hundredths of a millimetre; description: the
    // program's name and the picture's caption (stored as the header's description).
    CEnhMetaFileDevice(
        QSize pixelSize, QSize millimetres, QRect frame, const QString& programName, const QString& caption);
    ~CEnhMetaFileDevice() override;

    QPaintEngine* paintEngine() const override;

    // The finished metafile: header, the recorded records and the end record. Painting must have
    // ended; the device can be finished once.
    std::vector<uint8_t> Finish();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_pixelSize;
    QSize m_millimetres;
    QRect m_frame;
    QString m_programName;
    QString m_caption;
    std::unique_ptr<CEnhMetaFileEngine> m_engine;
};
