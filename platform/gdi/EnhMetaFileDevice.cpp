/*
 * Presents a picture frame to QPainter as a paint device and assembles the finished metafile from
 * what was painted. The metrics are derived from the reference device's pixel and millimetre
 * sizes, so painting happens in that device's pixels. The engine owned here collects the records
 * while painting; Finish then puts a header in front of them and an end record behind, taking the
 * bounds and the record count from the engine.
 */
#include "platform/gdi/EnhMetaFileDevice.h"

#include "platform/gdi/EnhMetaFileEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

void PutHeader32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutHeaderI32(std::vector<uint8_t>& out, int32_t value) { PutHeader32(out, static_cast<uint32_t>(value)); }

constexpr uint32_t kHeaderRecord = 1;
constexpr uint32_t kEndRecord = 14;
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t kHeaderFixedSize = 108; // with both header extensions

} // namespace

// Both sizes are raised to at least 1 by 1, because metric divides by the millimetres.
CEnhMetaFileDevice::CEnhMetaFileDevice(
    QSize pixelSize, QSize millimetres, QRect frame, const QString& programName, const QString& caption)
    : m_pixelSize(pixelSize.expandedTo(QSize(1, 1)))
    , m_millimetres(millimetres.expandedTo(QSize(1, 1)))
    , m_frame(frame)
    , m_programName(programName)
    , m_caption(caption)
    , m_engine(std::make_unique<CEnhMetaFileEngine>())
{
}

// Defined here, where CEnhMetaFileEngine is a complete type, as the unique_ptr needs that to
// delete it.
CEnhMetaFileDevice::~CEnhMetaFileDevice() = default;

QPaintEngine* CEnhMetaFileDevice::paintEngine() const { return m_engine.get(); }

int CEnhMetaFileDevice::metric(PaintDeviceMetric metric) const
{
    // For example, 1000 pixels over 250 mm give 101.6 dots per inch, reported as 102; a frame 5000
    // wide is 50 mm and so 200 pixels.
    const double dpiX = m_pixelSize.width() * 25.4 / m_millimetres.width();
    const double dpiY = m_pixelSize.height() * 25.4 / m_millimetres.height();
    // The drawing surface is the frame in this device's pixels.
    const int width
        = static_cast<int>(std::lround(m_frame.width() / 100.0 * m_pixelSize.width() / m_millimetres.width()));
    const int height
        = static_cast<int>(std::lround(m_frame.height() / 100.0 * m_pixelSize.height() / m_millimetres.height()));
    switch (metric) {
    case PdmWidth:
        // An empty or tiny frame still reports one pixel.
        return std::max(width, 1);
    case PdmHeight:
        return std::max(height, 1);
    case PdmWidthMM:
        return std::max(m_frame.width() / 100, 1);
    case PdmHeightMM:
        return std::max(m_frame.height() / 100, 1);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 24;
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return static_cast<int>(std::lround(dpiX));
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return static_cast<int>(std::lround(dpiY));
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

std::vector<uint8_t> CEnhMetaFileDevice::Finish()
{
    std::vector<uint8_t> description;
    auto putText = [&description](const QString& text) {
        for (QChar c : text) {
            description.push_back(static_cast<uint8_t>(c.unicode()));
            description.push_back(static_cast<uint8_t>(c.unicode() >> 8));
        }
        description.push_back(0);
        description.push_back(0);
    };
    putText(m_programName);
    putText(m_caption);
    description.push_back(0);
    description.push_back(0);
    // Counted in 16-bit units before padding, with the terminators included. The texts "A" and "B"
    // give A 0 B 0 0, so 5 units; the 10 bytes are then padded to 12 and the header becomes 120
    // bytes long.
    const uint32_t descriptionChars = static_cast<uint32_t>(description.size() / 2);
    while (description.size() % 4)
        description.push_back(0);

    const std::vector<uint8_t>& records = m_engine->Records();
    const uint32_t headerSize = kHeaderFixedSize + static_cast<uint32_t>(description.size());
    // The 20 bytes are the end record written last; the total must match the bytes really put out.
    const uint32_t total = headerSize + static_cast<uint32_t>(records.size()) + 20;
    // With nothing drawn this writes 0, 0, -1, -1: the edges are inclusive, so that rectangle
    // holds no pixel.
    const QRect bounds = m_engine->Bounds().isNull() ? QRect(0, 0, 0, 0) : m_engine->Bounds();

    std::vector<uint8_t> out;
    out.reserve(total);
    PutHeader32(out, kHeaderRecord);
    PutHeader32(out, headerSize);
    for (int v : { bounds.left(), bounds.top(), bounds.right(), bounds.bottom() })
        PutHeaderI32(out, v);
    for (int v : { m_frame.left(), m_frame.top(), m_frame.left() + m_frame.width(), m_frame.top() + m_frame.height() })
        PutHeaderI32(out, v);
    PutHeader32(out, kEmfSignature);
    PutHeader32(out, 0x10000);
    PutHeader32(out, total);
    // The engine counts just its own records; the header and the end record make two more.
    PutHeader32(out, m_engine->RecordCount() + 2);
    // A 16-bit handle count followed by 16 reserved bits. Only the low byte is filled, so
    // kHandleCount must stay below 256.
    out.push_back(static_cast<uint8_t>(CEnhMetaFileEngine::kHandleCount));
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    PutHeader32(out, descriptionChars);
    PutHeader32(out, kHeaderFixedSize);
    PutHeader32(out, 0); // no palette
    PutHeaderI32(out, m_pixelSize.width());
    PutHeaderI32(out, m_pixelSize.height());
    PutHeaderI32(out, m_millimetres.width());
    PutHeaderI32(out, m_millimetres.height());
    PutHeader32(out, 0); // no pixel format
    PutHeader32(out, 0);
    PutHeader32(out, 0); // not OpenGL
    // The same device size again in micrometres, the last field of the 108-byte fixed part.
    PutHeaderI32(out, m_millimetres.width() * 1000);
    PutHeaderI32(out, m_millimetres.height() * 1000);
    out.insert(out.end(), description.begin(), description.end());
    out.insert(out.end(), records.begin(), records.end());
    PutHeader32(out, kEndRecord);
    PutHeader32(out, 20);
    PutHeader32(out, 0); // no palette entries
    PutHeader32(out, 16);
    // The end record repeats its own size as its last field, so that it can be found from the end
    // of the data.
    PutHeader32(out, 20);
    return out;
}
