/*
 * Emulates a GDI device context on Qt: drawing calls in logical coordinates end up in a caller's
 * image, a selected bitmap or the pages of a paint device. Pen, brush, font, clip, colours and
 * mapping live in m_state, which SaveDC copies and ResetState rebuilds. Shapes become a
 * QPainterPath and go through DrawShapeWith, which either uses Paint or mixes pixels by hand;
 * block transfers on 32-bit images write scan lines in BlitPixels. The clip is kept in device
 * pixels, so later mapping changes do not move it. A target must be attached or created first, and
 * a paged device needs a successful StartPage before it accepts painting.
 */
#include "platform/gdi/DC.h"

#include "platform/gdi/DibReader.h"
#include "platform/gdi/PathRegion.h"
#include "platform/gdi/RasterOp.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// Tells whether a pixel is one 32-bit word with 8 bits a channel. Code that casts scan lines to
// QRgb depends on this; other formats have to go through QPainter or ReadableCopy.
bool IsPixelFormat32(const QImage& image)
{
    const auto f = image.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// Converting NaN or infinity to an integer is undefined, so bounds are tested here before they are
// rounded or used to size a layer.
bool IsFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Device coordinates beyond this are far outside any surface; clamping them
// keeps Qt's rasteriser away from overflow on hostile input.
constexpr double kCoordinateLimit = 1.0e7;

// Rounds outwards so that partly covered pixels count: x from 2.3 to 5.1 becomes pixels 2 to 5.
// The limit is applied while the values are still doubles, because toAlignedRect converts to int.
// Non-finite input gives an empty rectangle.
QRect ClampToSurface(const QRectF& r, const QSize& surface)
{
    if (!IsFinite(r))
        return {};
    const QRectF limited
        = r.intersected(QRectF(-kCoordinateLimit, -kCoordinateLimit, 2 * kCoordinateLimit, 2 * kCoordinateLimit));
    return limited.toAlignedRect().intersected(QRect(QPoint(0, 0), surface));
}

// Expects a path already in device coordinates. The box grows by a pixel on each side before
// clamping, so rounding at the edges does not cut the area handed to the rasteriser, and the
// surface bounds its size however large the path is.
QRegion RegionFromPath(const QPainterPath& devicePath, const QSize& surface)
{
    return RasterisePathToRegion(devicePath, ClampToSurface(devicePath.boundingRect().adjusted(-1, -1, 1, 1), surface));
}

// The square root of the determinant's magnitude, that is the geometric mean of the two scales: 2
// across and 8 down give sqrt(16) = 4. A pure rotation gives 1, and a flipped axis does not make
// the result negative.
double MeanScale(const QTransform& t) { return std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21())); }

Qt::FillRule FillRuleOf(int polyFillMode) { return polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill; }

// A geometric pen's width is in logical units: it grows and shrinks with the mapping.
QPen ScaledToDevice(QPen pen, const CMapping& mapping)
{
    // A cosmetic pen is already measured in device pixels and must not be scaled again. The others
    // need it when a finished path, stored in device coordinates, is stroked without the mapping
    // transform.
    if (!pen.isCosmetic())
        pen.setWidthF(pen.widthF() * MeanScale(mapping.DeviceTransform()));
    return pen;
}

// The device corners of a logical rectangle, the far one summed wide so that no extent overflows.
std::pair<POINT, POINT> DeviceCorners(const CMapping& mapping, int x, int y, int width, int height)
{
    return { mapping.LPtoDP(POINT { x, y }),
        mapping.LPtoDP(POINT { static_cast<LONG>(static_cast<long long>(x) + width),
            static_cast<LONG>(static_cast<long long>(y) + height) }) };
}

QRect DeviceRect(const CMapping& mapping, int x, int y, int width, int height)
{
    // StretchBlt calls DeviceCorners itself instead of this, because it compares the order of the
    // raw corners to detect mirroring.
    const auto [a, b] = DeviceCorners(mapping, x, y, width, height);
    return RectFromCorners(a.x, a.y, b.x, b.y);
}

// Selects a pen, brush or font: its data becomes the state's and the object selected before comes back.
template <typename Object, typename Data>
Object* SelectInto(Object* object, std::shared_ptr<const Data>& data, Object*& selected)
{
    // An object without data is refused and the current selection stays. The state shares
    // ownership of the data but holds the object by plain pointer, so the caller must keep the
    // object alive for as long as it can be handed back as the previous selection.
    if (!object || !object->IsCreated())
        return nullptr;
    Object* previous = selected;
    data = object->Data();
    selected = object;
    return previous;
}

// PS_ENDCAP_ROUND and unknown values both fall to the round cap, which is GDI's default.
Qt::PenCapStyle CapOf(int endCap)
{
    switch (endCap) {
    case PS_ENDCAP_SQUARE:
        return Qt::SquareCap;
    case PS_ENDCAP_FLAT:
        return Qt::FlatCap;
    default:
        return Qt::RoundCap;
    }
}

Qt::PenJoinStyle JoinOf(int join)
{
    switch (join) {
    case PS_JOIN_BEVEL:
        return Qt::BevelJoin;
    case PS_JOIN_MITER:
        return Qt::MiterJoin;
    default:
        return Qt::RoundJoin;
    }
}

// A 32-bit image comes back sharing its pixels, since QImage copies on write. Other formats, such
// as a monochrome bitmap, are converted so that their scan lines can be read as QRgb.
QImage ReadableCopy(const QImage& image)
{
    if (IsPixelFormat32(image))
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// The stock objects are built once and owned by the context, so ResetState can select them without
// allocating. They must exist before ResetState runs, as it reads their data. Array slots follow
// GDI's numbering, offset by WHITE_PEN for pens and by WHITE_BRUSH for brushes.
CDC::CDC()
{
    for (int i = 0; i < 3; ++i) {
        m_stockPens[i] = std::make_unique<CPen>();
        m_stockPens[i]->CreateStockPen(WHITE_PEN + i);
    }
    for (int i = 0; i < 6; ++i) {
        m_stockBrushes[i] = std::make_unique<CBrush>();
        m_stockBrushes[i]->CreateStockBrush(WHITE_BRUSH + i);
    }
    m_stockFont = std::make_unique<CFont>();
    LOGFONTW lf;
    // A negative height in LOGFONT asks for the character height, without internal leading, rather
    // than the cell height.
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    m_stockFont->CreateFontIndirect(&lf);
    ResetState();
}

CDC::~CDC()
{
    // The painter has to end while its device still exists. A device passed to CreateDeviceDC is
    // not owned, so it must outlive this context or be released through DeleteDC first.
    if (m_kind == Kind::Printer)
        EndDoc();
}

// Also discards the save stack and any path in progress, so levels returned by SaveDC before this
// call are no longer valid. The target fields are left alone; callers set them first, because the
// last step derives the mapping's metrics from the surface size and resolution.
void CDC::ResetState()
{
    m_state = State {};
    m_state.pen = m_stockPens[BLACK_PEN - WHITE_PEN]->Data();
    m_state.penObject = m_stockPens[BLACK_PEN - WHITE_PEN].get();
    m_state.brush = m_stockBrushes[WHITE_BRUSH]->Data();
    m_state.brushObject = m_stockBrushes[WHITE_BRUSH].get();
    m_state.font = m_stockFont->Data();
    m_state.fontObject = m_stockFont.get();
    m_saved.clear();
    m_pathState = PathState::None;
    m_path = QPainterPath();
    UpdateDeviceMetrics();
}

// Derives the physical size from the resolution: 1920 pixels at 96 dpi are 1920 * 25.4 / 96 = 508
// mm. The metrics are part of the state's mapping, so this has to run again whenever the surface
// changes, as it does when a bitmap is selected.
void CDC::UpdateDeviceMetrics()
{
    const QSize size = SurfaceSize();
    const int dpi = m_logPixels > 0 ? m_logPixels : 96;
    m_state.mapping.SetDeviceMetrics(size.width(), size.height(),
        static_cast<int>(std::lround(size.width() * 25.4 / dpi)),
        static_cast<int>(std::lround(size.height() * 25.4 / dpi)));
}

// --- Targets -------------------------------------------------------------------

bool CDC::AttachImage(QImage* image, int logPixels)
{
    // A context on a paged device must be released with DeleteDC before it can take an image.
    if (m_kind == Kind::Printer)
        return false;
    if (!image || image->isNull())
        return false;
    m_kind = Kind::Image;
    // The image is borrowed: the caller keeps it alive until DetachImage, DeleteDC or another
    // attach. Attaching resets the drawing state, so earlier selections and clipping are lost.
    m_image = image;
    m_bitmap.reset();
    m_bitmapObject = nullptr;
    m_logPixels = logPixels > 0 ? logPixels : 96;
    ResetState();
    return true;
}

void CDC::DetachImage()
{
    // Other kinds of context are left untouched. After detaching, TargetImage returns null and
    // painting fails until a new target is set; the drawing state stays as it was until then.
    if (m_kind != Kind::Image)
        return;
    m_image = nullptr;
    m_kind = Kind::None;
}

// Takes nothing but the resolution from the other context, with 96 when there is none. As in GDI,
// a memory context starts with a 1 by 1 monochrome bitmap, owned here, so it has a surface at once
// and the first bitmap selection has a previous object to return. A context that already has a
// target is refused.
bool CDC::CreateCompatibleDC(CDC* other)
{
    if (m_kind != Kind::None)
        return false;
    m_kind = Kind::Memory;
    m_logPixels = other ? other->m_logPixels : 96;
    m_defaultBitmap = std::make_unique<CBitmap>();
    m_defaultBitmap->CreateBitmap(1, 1, 1, 1, nullptr);
    m_bitmap = m_defaultBitmap->Data();
    m_bitmapObject = m_defaultBitmap.get();
    ResetState();
    return true;
}

bool CDC::CreatePdfPrinterDC(const QString& pdfPath, double paperWidthMm, double paperHeightMm, int dotsPerInch)
{
    // The negated comparisons reject NaN as well, which a test for less than or equal to zero
    // would let through.
    if (m_kind != Kind::None || pdfPath.isEmpty() || !(paperWidthMm > 0) || !(paperHeightMm > 0) || dotsPerInch <= 0)
        return false;
    m_pdf = std::make_unique<QPdfWriter>(pdfPath);
    m_pdf->setResolution(dotsPerInch);
    // With zero margins the surface is the full page, which agrees with GetDeviceCaps reporting
    // both physical offsets as 0.
    m_pdf->setPageLayout(QPageLayout(QPageSize(QSizeF(paperWidthMm, paperHeightMm), QPageSize::Millimeter),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // m_pdf owns the writer, while m_device and the page callback merely borrow it. DeleteDC
    // therefore clears all three together.
    QPdfWriter* writer = m_pdf.get();
    m_device = writer;
    m_nextPage = [writer] { return writer->newPage(); };
    m_technology = DT_RASPRINTER;
    m_kind = Kind::Printer;
    m_printing = true;
    m_logPixels = dotsPerInch;
    ResetState();
    return true;
}

bool CDC::CreateDeviceDC(QPaintDevice* device, int dotsPerInch, int technology, std::function<bool()> nextPage)
{
    // The device is borrowed. The callback is asked for the second and later pages; without one, a
    // document is limited to a single page because StartPage fails on the next.
    if (m_kind != Kind::None || !device || dotsPerInch <= 0)
        return false;
    m_device = device;
    m_nextPage = std::move(nextPage);
    m_technology = technology;
    m_kind = Kind::Printer;
    m_logPixels = dotsPerInch;
    ResetState();
    return true;
}

int CDC::StartDoc(const QString& documentName)
{
    // Refused while a painter is active, which is the case from the first StartPage until EndDoc.
    // No painter is created here, so the title is set before output begins.
    if (m_kind != Kind::Printer || m_printerPainter)
        return 0;
    if (m_pdf)
        m_pdf->setTitle(documentName);
    m_pageCount = 0;
    m_pageStarted = false;
    return 1;
}

int CDC::StartPage()
{
    if (m_kind != Kind::Printer || m_pageStarted)
        return 0;
    // A paint device has its first page ready when the painter begins, so a new page is requested
    // from the second call on. The painter stays active across pages. If begin fails it is
    // dropped, so that the next call tries again instead of asking for a page.
    if (!m_printerPainter) {
        m_printerPainter = std::make_unique<QPainter>();
        if (!m_printerPainter->begin(m_device)) {
            m_printerPainter.reset();
            return 0;
        }
    } else if (!m_nextPage || !m_nextPage()) {
        return 0;
    }
    m_pageStarted = true;
    ++m_pageCount;
    // Every page starts from the default state, as a printer context's pages do.
    const int logPixels = m_logPixels;
    ResetState();
    m_logPixels = logPixels;
    return 1;
}

int CDC::EndPage()
{
    // Just clears the flag, which makes Paint refuse further drawing. The device moves on in the
    // next StartPage, so no blank page follows the last one.
    if (m_kind != Kind::Printer || !m_pageStarted)
        return 0;
    m_pageStarted = false;
    return 1;
}

int CDC::EndDoc()
{
    // Closes a page that is still open too. The result is 1 when a painter was active, so a
    // document in which no page was started reports 0.
    if (m_kind != Kind::Printer)
        return 0;
    m_pageStarted = false;
    if (m_printerPainter) {
        m_printerPainter->end();
        m_printerPainter.reset();
        return 1;
    }
    return 0;
}

int CDC::AbortDoc() { return EndDoc() ? 1 : 0; }

bool CDC::DeleteDC()
{
    // The painter ends before the writer it paints on is destroyed. ResetState comes last, once
    // the kind is None, so the metrics are computed for a surface of 0 by 0. The context can then
    // be given a new target.
    if (m_kind == Kind::Printer)
        EndDoc();
    m_pdf.reset();
    m_device = nullptr;
    m_nextPage = nullptr;
    m_technology = DT_RASPRINTER;
    m_image = nullptr;
    m_bitmap.reset();
    m_bitmapObject = nullptr;
    m_defaultBitmap.reset();
    m_kind = Kind::None;
    m_printing = false;
    ResetState();
    return true;
}

bool CDC::IsRasterTarget() const { return m_kind == Kind::Image || m_kind == Kind::Memory; }

DWORD CDC::GetObjectType() const { return m_kind == Kind::Memory ? OBJ_MEMDC : OBJ_DC; }

// The callback runs inside the drawing call, after the pixels have changed, and receives a device
// rectangle cut to the surface. An empty function turns the reports off.
void CDC::SetDamageCallback(std::function<void(const QRect&)> callback) { m_damage = std::move(callback); }

// Null means the pixels cannot be reached directly, and callers then draw through QPainter or give
// up. For a memory context this is the image inside the selected bitmap's data, so drawing changes
// that bitmap rather than a copy.
QImage* CDC::TargetImage() const
{
    switch (m_kind) {
    case Kind::Image:
        return m_image;
    case Kind::Memory:
        return m_bitmap ? &m_bitmap->image : nullptr;
    default:
        return nullptr;
    }
}

QSize CDC::SurfaceSize() const
{
    if (m_kind == Kind::Printer && m_device)
        return QSize(m_device->width(), m_device->height());
    if (const QImage* image = TargetImage())
        return image->size();
    return QSize(0, 0);
}

int CDC::GetDeviceCaps(int index) const
{
    const QSize size = SurfaceSize();
    const int dpi = m_logPixels;
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return m_kind == Kind::Printer ? m_technology : DT_RASDISPLAY;
    // Physical millimetres follow from pixels and resolution: 2480 pixels at 300 dpi are 2480 *
    // 25.4 / 300 = 209.97, reported as 210.
    case HORZSIZE:
        return static_cast<int>(std::lround(size.width() * 25.4 / dpi));
    case VERTSIZE:
        return static_cast<int>(std::lround(size.height() * 25.4 / dpi));
    case HORZRES:
        return size.width();
    case VERTRES:
        return size.height();
    case BITSPIXEL:
        return (m_kind == Kind::Memory && m_bitmap) ? m_bitmap->bitsPixel : 32;
    case PLANES:
        return 1;
    // GDI answers -1 for devices with more than 8 bits per pixel.
    case NUMCOLORS:
        return -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dpi;
    case SIZEPALETTE:
        return 0;
    case PHYSICALWIDTH:
        return m_kind == Kind::Printer ? size.width() : 0;
    case PHYSICALHEIGHT:
        return m_kind == Kind::Printer ? size.height() : 0;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
        return 0;
    case SHADEBLENDCAPS:
        return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default:
        return 0;
    }
}

// --- Objects -------------------------------------------------------------------

CPen* CDC::SelectObject(CPen* pen) { return SelectInto(pen, m_state.pen, m_state.penObject); }

CBrush* CDC::SelectObject(CBrush* brush) { return SelectInto(brush, m_state.brush, m_state.brushObject); }

CFont* CDC::SelectObject(CFont* font) { return SelectInto(font, m_state.font, m_state.fontObject); }

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    // Bitmaps can be selected into memory contexts alone, as in GDI.
    if (m_kind != Kind::Memory || !bitmap || !bitmap->IsCreated())
        return nullptr;
    CBitmap* previous = m_bitmapObject;
    m_bitmap = bitmap->Data();
    m_bitmapObject = bitmap;
    // The new bitmap may differ in size, so the mapping's metrics are renewed. The clip is kept as
    // it is, in device pixels.
    UpdateDeviceMetrics();
    return previous;
}

// The region is copied into the clip rather than held, so the result is the kind of region and not
// a previous object. A null region removes the clip.
int CDC::SelectObject(CRgn* region) { return SelectClipRgn(region, RGN_COPY); }

CGdiObject* CDC::SelectStockObject(int index)
{
    // Brush indices 0 to 5 address their slots directly and pen indices 6 to 8 are shifted by
    // WHITE_PEN, so BLACK_PEN, 7, finds slot 1. The previous object returned is of the same type
    // as the one selected.
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return SelectObject(m_stockBrushes[index].get());
    if (index >= WHITE_PEN && index <= NULL_PEN)
        return SelectObject(m_stockPens[index - WHITE_PEN].get());
    if (index == DEFAULT_GUI_FONT)
        return SelectObject(m_stockFont.get());
    return nullptr;
}

// --- Attributes -------------------------------------------------------------------

int CDC::SetROP2(int mode)
{
    // A mode out of range leaves the state alone and returns 0, which is no valid mode since
    // R2_BLACK is 1. The other mode setters report refusal in the same way.
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return std::exchange(m_state.rop2, mode);
}

int CDC::SetBkMode(int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(m_state.bkMode, mode);
}

// The mask drops the high byte, leaving red, green and blue, so flag bits in a COLORREF do not
// reach the state or the value returned later.
COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(m_state.bkColour, colour & 0xFFFFFF); }

COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(m_state.textColour, colour & 0xFFFFFF); }

UINT CDC::SetTextAlign(UINT flags) { return std::exchange(m_state.textAlign, flags); }

int CDC::SetPolyFillMode(int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return std::exchange(m_state.polyFillMode, mode);
}

int CDC::SetStretchBltMode(int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(m_state.stretchMode, mode);
}

// --- Mapping -------------------------------------------------------------------

int CDC::SetMapMode(int mode) { return m_state.mapping.SetMapMode(mode); }

CPoint CDC::SetWindowOrg(int x, int y)
{
    const CPoint previous = m_state.mapping.GetWindowOrg();
    m_state.mapping.SetWindowOrg(x, y);
    return previous;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint previous = m_state.mapping.GetViewportOrg();
    m_state.mapping.SetViewportOrg(x, y);
    return previous;
}

CPoint CDC::OffsetWindowOrg(int dx, int dy)
{
    const CPoint previous = m_state.mapping.GetWindowOrg();
    m_state.mapping.OffsetWindowOrg(dx, dy);
    return previous;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    const CPoint previous = m_state.mapping.GetViewportOrg();
    m_state.mapping.OffsetViewportOrg(dx, dy);
    return previous;
}

CSize CDC::SetWindowExt(int cx, int cy)
{
    // The old extent is read first because a successful call overwrites it. A size of 0 by 0 tells
    // the caller that the mapping refused the change; the scaling methods follow the same pattern.
    const CSize previous = m_state.mapping.GetWindowExt();
    if (!m_state.mapping.SetWindowExt(cx, cy))
        return CSize(0, 0);
    return previous;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    const CSize previous = m_state.mapping.GetViewportExt();
    if (!m_state.mapping.SetViewportExt(cx, cy))
        return CSize(0, 0);
    return previous;
}

CSize CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom)
{
    const CSize previous = m_state.mapping.GetWindowExt();
    if (!m_state.mapping.ScaleWindowExt(xNum, xDenom, yNum, yDenom))
        return CSize(0, 0);
    return previous;
}

CSize CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom)
{
    const CSize previous = m_state.mapping.GetViewportExt();
    if (!m_state.mapping.ScaleViewportExt(xNum, xDenom, yNum, yDenom))
        return CSize(0, 0);
    return previous;
}

int CDC::SetGraphicsMode(int mode) { return m_state.mapping.SetGraphicsMode(mode); }

bool CDC::SetWorldTransform(const XFORM* xf) { return xf && m_state.mapping.SetWorldTransform(*xf); }

bool CDC::ModifyWorldTransform(const XFORM* xf, DWORD mode) { return m_state.mapping.ModifyWorldTransform(xf, mode); }

bool CDC::GetWorldTransform(XFORM* xf) const
{
    if (!xf)
        return false;
    *xf = m_state.mapping.GetWorldTransform();
    return true;
}

void CDC::LPtoDP(POINT* points, int count) const
{
    // Null points or a count of zero or less do nothing, since both tests sit in the loop
    // condition.
    for (int i = 0; points && i < count; ++i)
        points[i] = m_state.mapping.LPtoDP(points[i]);
}

void CDC::DPtoLP(POINT* points, int count) const
{
    for (int i = 0; points && i < count; ++i)
        points[i] = m_state.mapping.DPtoLP(points[i]);
}

void CDC::LPtoDP(RECT* rect) const
{
    if (!rect)
        return;
    // Maps just two corners and does not sort them. Under a flipped axis top can end up greater
    // than bottom, and under a rotation the result is not the bounding box.
    POINT corners[2] = { { rect->left, rect->top }, { rect->right, rect->bottom } };
    LPtoDP(corners, 2);
    *rect = RECT { corners[0].x, corners[0].y, corners[1].x, corners[1].y };
}

void CDC::DPtoLP(RECT* rect) const
{
    if (!rect)
        return;
    POINT corners[2] = { { rect->left, rect->top }, { rect->right, rect->bottom } };
    DPtoLP(corners, 2);
    *rect = RECT { corners[0].x, corners[0].y, corners[1].x, corners[1].y };
}

void CDC::LPtoDP(SIZE* size) const
{
    if (size)
        *size = m_state.mapping.LPtoDP(*size);
}

void CDC::DPtoLP(SIZE* size) const
{
    if (size)
        *size = m_state.mapping.DPtoLP(*size);
}

// --- State stack ------------------------------------------------------------------

int CDC::SaveDC()
{
    // Copies the whole state, including clip, mapping and selections; a path in progress is not
    // part of it. The level returned is the new depth, counted from 1.
    m_saved.push_back(m_state);
    return static_cast<int>(m_saved.size());
}

bool CDC::RestoreDC(int level)
{
    // Negative levels count back from the top and positive ones are absolute. With three states
    // saved, -1 gives target 2 and level 1 gives target 0. The restored entry and those above it
    // are removed, so each saved level can be restored once.
    const int depth = static_cast<int>(m_saved.size());
    int target;
    if (level < 0)
        target = depth + level; // -1 returns to the last saved state
    else if (level > 0)
        target = level - 1;
    else
        return false;
    if (target < 0 || target >= depth)
        return false;
    m_state = m_saved[static_cast<size_t>(target)];
    m_saved.resize(static_cast<size_t>(target));
    return true;
}

// --- Clipping --------------------------------------------------------------------

QRegion CDC::DeviceRegionOfRect(int left, int top, int right, int bottom) const
{
    const QTransform t = m_state.mapping.DeviceTransform();
    if (t.type() <= QTransform::TxScale) {
        // Axis-aligned: the corners are rounded to pixels as GDI maps them.
        const POINT a = m_state.mapping.LPtoDP(POINT { left, top });
        const POINT b = m_state.mapping.LPtoDP(POINT { right, bottom });
        return QRegion(RectFromCorners(a.x, a.y, b.x, b.y));
    }
    // A rotated or sheared rectangle is no longer a rectangle on the device, so its outline is
    // rasterised into a region within the surface. The axis-aligned case above is not cut to the
    // surface.
    QPainterPath path;
    path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
    return RegionFromPath(t.map(path), SurfaceSize());
}

QRegion CDC::EffectiveDeviceClip() const
{
    // No clip means the whole surface, whereas an empty clip region means nothing is visible. The
    // intersection matters to code that writes scan lines, because a selected region may reach
    // past the image.
    const QRegion surface(QRect(QPoint(0, 0), SurfaceSize()));
    return m_state.clip ? m_state.clip->intersected(surface) : surface;
}

void CDC::CombineClip(const QRegion& region, int mode)
{
    // Without a clip the whole surface is the starting point, so excluding a rectangle leaves the
    // rest of it. After a valid mode m_state.clip holds a value, which callers rely on when they
    // dereference it; an unknown mode changes nothing.
    const QRegion current = m_state.clip ? *m_state.clip : QRegion(QRect(QPoint(0, 0), SurfaceSize()));
    switch (mode) {
    case RGN_AND:
        m_state.clip = current.intersected(region);
        break;
    case RGN_OR:
        m_state.clip = current.united(region);
        break;
    case RGN_XOR:
        m_state.clip = current.xored(region);
        break;
    case RGN_DIFF:
        m_state.clip = current.subtracted(region);
        break;
    case RGN_COPY:
        m_state.clip = region;
        break;
    default:
        break;
    }
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    CombineClip(DeviceRegionOfRect(left, top, right, bottom), RGN_AND);
    return CRgn::KindOf(*m_state.clip);
}

int CDC::IntersectClipRect(const RECT* rect)
{
    return rect ? IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR;
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom)
{
    CombineClip(DeviceRegionOfRect(left, top, right, bottom), RGN_DIFF);
    return CRgn::KindOf(*m_state.clip);
}

int CDC::ExcludeClipRect(const RECT* rect)
{
    return rect ? ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR;
}

int CDC::SelectClipRgn(const CRgn* region, int mode)
{
    if (!region) {
        if (mode != RGN_COPY)
            return RGN_ERROR;
        m_state.clip.reset();
        return SIMPLEREGION;
    }
    // The range test depends on the RGN_ modes being consecutive. It must come before CombineClip,
    // which ignores unknown modes and could leave no clip to dereference below.
    if (mode < RGN_AND || mode > RGN_COPY)
        return RGN_ERROR;
    CombineClip(region->Region(), mode);
    return CRgn::KindOf(*m_state.clip);
}

int CDC::GetClipBox(RECT* out) const
{
    if (!out)
        return RGN_ERROR;
    const QRegion clip = EffectiveDeviceClip();
    const QRect box = clip.boundingRect();
    if (box.isEmpty()) {
        *out = RECT {};
        return NULLREGION;
    }
    // A mapping that flattens the plane has no inverse, so the box cannot be expressed in logical
    // units and the call fails.
    bool invertible = false;
    const QTransform inverse = m_state.mapping.DeviceTransform().inverted(&invertible);
    if (!invertible) {
        *out = RECT {};
        return RGN_ERROR;
    }
    // Converting to QRectF first gives exclusive right and bottom edges, as RECT uses them: pixels
    // 0 to 9 end at 10, where QRect::right() would say 9. Under a rotation the result is the
    // bounding box of the turned rectangle and can be larger than the clip.
    const QRectF logical = inverse.mapRect(QRectF(box));
    *out = RECT { CMapping::RoundCoordinate(logical.left()), CMapping::RoundCoordinate(logical.top()),
        CMapping::RoundCoordinate(logical.right()), CMapping::RoundCoordinate(logical.bottom()) };
    return CRgn::KindOf(clip);
}

int CDC::GetClipRgn(CRgn* out) const
{
    // A result of 0 also means that no clip is set. Otherwise the caller gets a copy in device
    // pixels.
    if (!out || !m_state.clip)
        return 0;
    out->CreateFromQRegion(*m_state.clip);
    return 1;
}

bool CDC::RectVisible(const RECT* rect) const
{
    if (!rect)
        return false;
    return EffectiveDeviceClip().intersects(DeviceRegionOfRect(rect->left, rect->top, rect->right, rect->bottom));
}

bool CDC::PtVisible(int x, int y) const
{
    const POINT d = m_state.mapping.LPtoDP(POINT { x, y });
    return EffectiveDeviceClip().contains(QPoint(d.x, d.y));
}

void CDC::ApplyClip(QPainter& painter) const
{
    // QPainter reads a clip region in its current coordinates, so the transform is reset to
    // identity before the device-pixel region goes in. Called after the mapping was set, this
    // would scale the clip; Paint therefore sets the mapping afterwards.
    if (m_state.clip) {
        painter.setTransform(QTransform());
        painter.setClipRegion(*m_state.clip);
    }
}

// --- Painting core ------------------------------------------------------------------

void CDC::Damage(const QRectF& deviceRect)
{
    if (!m_damage)
        return;
    // An empty rectangle stands for an unknown extent and reports the whole surface. A rectangle
    // that misses the surface is clamped to nothing and reports no damage.
    const QRect rect
        = deviceRect.isEmpty() ? QRect(QPoint(0, 0), SurfaceSize()) : ClampToSurface(deviceRect, SurfaceSize());
    if (!rect.isEmpty())
        m_damage(rect);
}

// Common frame for drawing through QPainter: it sets the clip, then the mapping, runs the callback
// and reports the damage. The page painter lives on between calls, so its state is saved and
// restored; an image gets a painter for this call alone, which leaves its scan lines free for
// direct access afterwards. Returns false without a usable target or outside a page.
bool CDC::Paint(const std::function<void(QPainter&)>& paint, const QRectF& deviceBounds)
{
    QPainter* painter = nullptr;
    std::unique_ptr<QPainter> local;
    if (m_kind == Kind::Printer) {
        if (!m_pageStarted || !m_printerPainter)
            return false;
        painter = m_printerPainter.get();
        painter->save();
    } else {
        QImage* image = TargetImage();
        if (!image || image->isNull())
            return false;
        local = std::make_unique<QPainter>();
        if (!local->begin(image))
            return false;
        painter = local.get();
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setClipping(false);
    ApplyClip(*painter);
    painter->setTransform(m_state.mapping.DeviceTransform());
    // The callback starts with the mapping in force and may replace the transform; the clip
    // already set stays fixed to device pixels.
    paint(*painter);
    if (m_kind == Kind::Printer)
        painter->restore();
    else
        painter->end();
    Damage(deviceBounds);
    return true;
}

// Hands the image and one clip rectangle to code that writes pixels directly. False tells the
// caller to draw another way, because there is no image or the clip consists of several
// rectangles; an empty clip is a success with nothing to do. The callback must handle the image's
// own format and stay inside the clip.
bool CDC::PaintPixels(const std::function<QRect(QImage&, const QRect& clip)>& paint)
{
    QImage* image = TargetImage();
    if (!image || image->isNull())
        return false;
    QRect clip = image->rect();
    if (m_state.clip) {
        if (m_state.clip->rectCount() > 1)
            return false;
        clip &= m_state.clip->boundingRect();
    }
    if (clip.isEmpty())
        return true;
    const QRect changed = paint(*image, clip) & clip;
    if (!changed.isEmpty())
        Damage(QRectF(changed));
    return true;
}

QPen CDC::MakeQPen() const
{
    const PenData* pd = m_state.pen.get();
    if (!pd || pd->style == PS_NULL)
        return QPen(Qt::NoPen);
    QPen pen(QColor(PixelOf(pd->colour)));
    const double scale = MeanScale(m_state.mapping.DeviceTransform());
    // The test is made in device pixels: a width of 3 at scale 0.4 is 1.2 and counts as thin,
    // while at scale 0.5 it reaches 1.5 and keeps its real width.
    const bool thin = pd->width == 0 || pd->width * scale < 1.5;
    if (thin) {
        // One device pixel whatever the mapping, as GDI draws a zero-width pen.
        pen.setCosmetic(true);
        pen.setWidthF(1.0);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        // Stays in logical units because the painter's transform scales it. Code that strokes in
        // device space has to pass the pen through ScaledToDevice.
        pen.setWidthF(pd->width);
        pen.setCapStyle(pd->geometric ? CapOf(pd->endCap) : Qt::RoundCap);
        pen.setJoinStyle(pd->geometric ? JoinOf(pd->join) : Qt::RoundJoin);
    }
    // Dashed styles apply to thin pens only; wider ones draw solid, as GDI's do.
    if (thin || pd->geometric) {
        switch (pd->style) {
        case PS_DASH:
            pen.setStyle(Qt::DashLine);
            break;
        case PS_DOT:
            pen.setStyle(Qt::DotLine);
            break;
        case PS_DASHDOT:
            pen.setStyle(Qt::DashDotLine);
            break;
        case PS_DASHDOTDOT:
            pen.setStyle(Qt::DashDotDotLine);
            break;
        default:
            break;
        }
    }
    return pen;
}

// Builds the Qt brush from the state as it is now, since hatch gaps depend on the background mode
// and the tile's alignment on the mapping. Missing data, a null style or a pattern without pixels
// gives NoBrush, which DrawShapeWith treats as nothing to fill.
QBrush CDC::MakeQBrush(const BrushData* bd) const
{
    if (!bd || bd->style == BS_NULL)
        return QBrush(Qt::NoBrush);
    if (bd->style == BS_SOLID)
        return QBrush(QColor(PixelOf(bd->colour)));
    QImage tile;
    if (bd->style == BS_HATCHED) {
        tile = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
        const QRgb ink = PixelOf(bd->colour);
        // In OPAQUE mode the gaps between hatch lines take the background colour. Otherwise they
        // are 0, fully transparent, and leave the destination visible.
        const QRgb paper = m_state.bkMode == OPAQUE ? PixelOf(m_state.bkColour) : 0u;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile.setPixel(x, y, HatchCellSet(bd->hatch, x, y) ? ink : paper);
    } else if (bd->style == BS_PATTERN && !bd->pattern.isNull()) {
        tile = bd->pattern;
    } else {
        return QBrush(Qt::NoBrush);
    }
    QBrush brush(tile);
    // Patterns are aligned to device pixels, not to logical coordinates.
    bool invertible = false;
    // The painter transforms a texture along with the shape, so the inverse mapping cancels that:
    // at scale 2 the brush is scaled by 0.5 and an 8-pixel tile still covers 8 device pixels.
    const QTransform inverse = m_state.mapping.DeviceTransform().inverted(&invertible);
    if (invertible)
        brush.setTransform(inverse);
    return brush;
}

// Entry point for shapes that use the selected pen and brush. With a path bracket open the outline
// is mapped at once, so a later change of mapping affects the shapes that follow and not those
// already recorded.
bool CDC::DrawShape(const QPainterPath& logicalPath, bool fill, bool stroke)
{
    if (m_pathState == PathState::Open) {
        // A path bracket only records the outline, in device coordinates.
        m_path.addPath(m_state.mapping.DeviceTransform().map(logicalPath));
        return true;
    }
    const QPen pen = stroke ? MakeQPen() : QPen(Qt::NoPen);
    const QBrush brush = fill ? MakeQBrush(m_state.brush.get()) : QBrush(Qt::NoBrush);
    return DrawShapeWith(logicalPath, pen, brush);
}

// Chooses between QPainter and mixing by hand. Passing false for honourRop suits fills that ignore
// SetROP2, such as FillRect; deviceSpace says that the path and pen width are already in device
// pixels, as with finished path brackets and regions. Having nothing to draw counts as success,
// bounds that are not finite as failure.
bool CDC::DrawShapeWith(
    const QPainterPath& path, const QPen& pen, const QBrush& brush, bool honourRop, bool deviceSpace)
{
    if (pen.style() == Qt::NoPen && brush.style() == Qt::NoBrush)
        return true;
    const QTransform transform = deviceSpace ? QTransform() : m_state.mapping.DeviceTransform();
    // The bounds grow by the full pen width, not half of it, plus two pixels, which leaves room
    // for caps and rounding. A pen of 4 units at scale 2 adds 4 * 2 + 2 = 10 pixels on each side.
    const double penPixels
        = pen.style() == Qt::NoPen ? 0 : (pen.isCosmetic() ? pen.widthF() : pen.widthF() * MeanScale(transform));
    const QRectF bounds = transform.mapRect(path.controlPointRect())
                              .adjusted(-penPixels - 2, -penPixels - 2, penPixels + 2, penPixels + 2);
    if (!IsFinite(bounds))
        return false;
    const int rop = honourRop ? m_state.rop2 : R2_COPYPEN;
    if (rop == R2_NOP)
        return true;
    QImage* target = TargetImage();
    const QSize surface = SurfaceSize();
    const QRect deviceBounds = ClampToSurface(bounds, surface);
    if (deviceBounds.isEmpty())
        return true;

    // MakeQBrush gave texture brushes the inverse mapping. With no mapping in force there is
    // nothing to cancel, and keeping it would distort the tile.
    QBrush effectiveBrush = brush;
    if (deviceSpace && brush.style() == Qt::TexturePattern)
        effectiveBrush.setTransform(QTransform());
    auto draw = [&](QPainter& p) {
        p.setPen(pen);
        p.setBrush(effectiveBrush);
        p.drawPath(path);
    };

    // QPainter is enough for a plain copy, and it is the way left when the target's pixels cannot
    // be read as 32-bit words.
    if (rop == R2_COPYPEN || !target || !IsPixelFormat32(*target)) {
        return Paint(
            [&](QPainter& p) {
                if (deviceSpace)
                    p.setTransform(QTransform());
                // A printer cannot mix with what is on the page; multiplying is
                // what the mask pen looks like on white paper.
                if (rop == R2_MASKPEN)
                    p.setCompositionMode(QPainter::CompositionMode_Multiply);
                draw(p);
            },
            deviceBounds);
    }

    // Other mix modes: rasterise the shape's coverage and colours, then
    // combine each covered pixel with the destination bit by bit.
    QImage layer(deviceBounds.size(), QImage::Format_ARGB32_Premultiplied);
    // The layer is no larger than the surface, but its allocation can still fail and leave a null
    // image.
    if (layer.isNull())
        return false;
    layer.fill(0);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The layer covers just the shape's bounds, so a shape starting at x = 100 is drawn at 0.
        // The clip moves by the same amount and is set before the transform, because it is in
        // device pixels. In the product below, the mapping applies first and the shift second.
        const QTransform shift = QTransform::fromTranslate(-deviceBounds.left(), -deviceBounds.top());
        if (m_state.clip)
            p.setClipRegion(m_state.clip->translated(-deviceBounds.topLeft()));
        p.setTransform(transform * shift);
        if (brush.style() == Qt::TexturePattern) {
            // Keep the pattern aligned to device pixels inside the shifted layer.
            QBrush shifted = brush;
            // The inverse cancels the mapping but not the shift, which puts the tile's origin at
            // the surface's pixel (0, 0). If the layer begins at x = 13, an 8-pixel tile starts at
            // -13 in it, and the first column shows tile column 5, as 13 mod 8 requires.
            bool invertible = false;
            const QTransform inverse = transform.inverted(&invertible);
            if (invertible)
                shifted.setTransform(inverse);
            p.setPen(pen);
            p.setBrush(shifted);
            p.drawPath(path);
        } else {
            draw(p);
        }
    }
    // On a surface with alpha, a fully transparent pixel is blank paper:
    // it mixes as white, so a mask pen leaves its own colour there.
    const bool surfaceHasAlpha = target->format() != QImage::Format_RGB32;
    for (int y = 0; y < layer.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(target->scanLine(deviceBounds.top() + y)) + deviceBounds.left();
        for (int x = 0; x < layer.width(); ++x) {
            // Uncovered pixels and the clear gaps of a transparent hatch have alpha 0 and must
            // leave the destination as it is. Mixing them would apply the operation with black
            // across the whole bounding box.
            if (qAlpha(src[x]) < 128)
                continue;
            const DWORD destination = surfaceHasAlpha && qAlpha(dst[x]) == 0 ? 0xFFFFFFu : dst[x] & 0xFFFFFF;
            const DWORD mixed = ApplyRop2(rop, src[x] & 0xFFFFFF, destination);
            dst[x] = 0xFF000000u | mixed;
        }
    }
    Damage(deviceBounds);
    return true;
}

// A line whose points coincide has no length to stroke, so its mark is drawn as a filled shape in
// the pen's colour. This paints at once, even inside a path bracket, so callers check for an open
// path first.
void CDC::DrawDot(QPointF logicalPoint)
{
    const QPen pen = MakeQPen();
    if (pen.style() == Qt::NoPen)
        return;
    QPainterPath dot;
    if (pen.isCosmetic()) {
        const QPointF d = m_state.mapping.DeviceTransform().map(logicalPoint);
        // Floor picks the device pixel that contains the point, also left of zero: 10.7 gives 10
        // and -0.3 gives -1, where truncation would give 0.
        dot.addRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1));
        DrawShapeWith(dot, QPen(Qt::NoPen), QBrush(pen.color()), true, true);
        return;
    }
    // A zero-length line with a round pen is a disc of the pen's width.
    const double r = pen.widthF() / 2;
    dot.addEllipse(logicalPoint, r, r);
    DrawShapeWith(dot, QPen(Qt::NoPen), QBrush(pen.color()));
}

// --- Paths ----------------------------------------------------------------------

bool CDC::BeginPath()
{
    // A bracket goes from None to Open here and to Closed in EndPath. The operations that use the
    // path require Closed, and apart from WidenPath they consume it. Starting again discards
    // whatever was recorded, even in an open bracket. m_path is in device coordinates throughout.
    m_path = QPainterPath();
    m_pathState = PathState::Open;
    return true;
}

bool CDC::EndPath()
{
    if (m_pathState != PathState::Open)
        return false;
    m_pathState = PathState::Closed;
    return true;
}

bool CDC::AbortPath()
{
    m_path = QPainterPath();
    m_pathState = PathState::None;
    return true;
}

bool CDC::CloseFigure()
{
    if (m_pathState != PathState::Open)
        return false;
    m_path.closeSubpath();
    return true;
}

bool CDC::WidenPath()
{
    if (m_pathState != PathState::Closed)
        return false;
    const PenData* pd = m_state.pen.get();
    if (!pd || pd->style == PS_NULL)
        return false;
    const double scale = MeanScale(m_state.mapping.DeviceTransform());
    QPainterPathStroker stroker;
    // The path is in device pixels, so the logical width is scaled to match: 5 units at scale 2
    // give 10 pixels. The minimum of 1 lets a zero-width pen still enclose an area.
    stroker.setWidth(std::max(1.0, pd->width * scale));
    stroker.setCapStyle(pd->geometric ? CapOf(pd->endCap) : Qt::RoundCap);
    stroker.setJoinStyle(pd->geometric ? JoinOf(pd->join) : Qt::RoundJoin);
    QPainterPath widened = stroker.createStroke(m_path);
    // A stroke's outline can overlap itself at joins and crossings, and the odd-even rule would
    // leave holes there. SelectClipPath also recognises a widened path by this rule.
    widened.setFillRule(Qt::WindingFill);
    m_path = widened;
    return true;
}

bool CDC::SelectClipPath(int mode)
{
    if (m_pathState != PathState::Closed)
        return false;
    QPainterPath path = m_path;
    if (path.fillRule() != Qt::WindingFill || m_state.polyFillMode == ALTERNATE)
        path.setFillRule(FillRuleOf(m_state.polyFillMode));
    if (m_path.fillRule() == Qt::WindingFill)
        path.setFillRule(Qt::WindingFill); // widened paths are always filled by winding
    CombineClip(RegionFromPath(path, SurfaceSize()), mode);
    AbortPath();
    return true;
}

bool CDC::FillPath()
{
    if (m_pathState != PathState::Closed)
        return false;
    QPainterPath path = m_path;
    // The fill mode in force now decides, not the one set while the shapes were recorded.
    path.setFillRule(FillRuleOf(m_state.polyFillMode));
    // The path was copied out first because this clears it. The bracket is used up even if the
    // drawing then fails.
    AbortPath();
    return DrawShapeWith(path, QPen(Qt::NoPen), MakeQBrush(m_state.brush.get()), true, true);
}

bool CDC::StrokePath()
{
    if (m_pathState != PathState::Closed)
        return false;
    const QPainterPath path = m_path;
    AbortPath();
    // MakeQPen gives a width in logical units, while the path is in device pixels and is drawn
    // without the mapping. A 3-unit pen at scale 4 therefore has to become 12 pixels wide here.
    return DrawShapeWith(path, ScaledToDevice(MakeQPen(), m_state.mapping), QBrush(Qt::NoBrush), true, true);
}

bool CDC::StrokeAndFillPath()
{
    if (m_pathState != PathState::Closed)
        return false;
    QPainterPath path = m_path;
    path.setFillRule(FillRuleOf(m_state.polyFillMode));
    AbortPath();
    return DrawShapeWith(
        path, ScaledToDevice(MakeQPen(), m_state.mapping), MakeQBrush(m_state.brush.get()), true, true);
}

// --- Lines and shapes ---------------------------------------------------------------

CPoint CDC::MoveTo(int x, int y)
{
    // The current position is kept in logical units, even while a path is open. If the mapping
    // changes before LineTo, the start of a painted line follows the new mapping.
    const CPoint previous = m_state.currentPosition;
    m_state.currentPosition = CPoint(x, y);
    if (m_pathState == PathState::Open)
        m_path.moveTo(m_state.mapping.DeviceTransform().map(QPointF(x, y)));
    return previous;
}

bool CDC::LineTo(int x, int y)
{
    const CPoint from = m_state.currentPosition;
    m_state.currentPosition = CPoint(x, y);
    if (m_pathState == PathState::Open) {
        const QTransform t = m_state.mapping.DeviceTransform();
        // When nothing has been recorded yet, the figure starts at the current position, which may
        // have been set before BeginPath. Without this move Qt would start the line at (0, 0).
        if (m_path.elementCount() == 0)
            m_path.moveTo(t.map(QPointF(from.x, from.y)));
        m_path.lineTo(t.map(QPointF(x, y)));
        return true;
    }
    if (from.x == x && from.y == y) {
        DrawDot(QPointF(x, y));
        return true;
    }
    QPainterPath line;
    line.moveTo(from.x, from.y);
    line.lineTo(x, y);
    return DrawShape(line, false, true);
}

bool CDC::Polyline(const POINT* points, int count)
{
    // Unlike LineTo, this neither uses nor moves the current position.
    if (!points || count < 2)
        return false;
    QPainterPath line;
    line.moveTo(points[0].x, points[0].y);
    bool allSame = true;
    for (int i = 1; i < count; ++i) {
        line.lineTo(points[i].x, points[i].y);
        allSame = allSame && points[i].x == points[0].x && points[i].y == points[0].y;
    }
    // DrawDot paints immediately, so it must not run while a path is being recorded; the
    // coinciding points then go into the path as they are.
    if (allSame && m_pathState != PathState::Open) {
        DrawDot(QPointF(points[0].x, points[0].y));
        return true;
    }
    return DrawShape(line, false, true);
}

bool CDC::PolylineF(const POINTF* points, int count)
{
    if (!points || count < 2)
        return false;
    QPainterPath line;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            continue; // malformed points are skipped, not drawn to infinity
        // The first valid point starts the line and later ones extend it, so a gap is bridged: A,
        // NaN, C draws a line from A to C. Fewer than two valid points make the call fail.
        if (kept++ == 0)
            line.moveTo(points[i].x, points[i].y);
        else
            line.lineTo(points[i].x, points[i].y);
    }
    if (kept < 2)
        return false;
    return DrawShape(line, false, true);
}

bool CDC::Polygon(const POINT* points, int count)
{
    if (!points || count < 2)
        return false;
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i)
        polygon << QPointF(points[i].x, points[i].y);
    QPainterPath path;
    path.addPolygon(polygon);
    // addPolygon leaves the figure open if its last point differs from the first. Closing it draws
    // the missing side and gives that corner a join instead of two caps.
    path.closeSubpath();
    path.setFillRule(FillRuleOf(m_state.polyFillMode));
    return DrawShape(path, true, true);
}

bool CDC::PolyPolygon(const POINT* points, const int* counts, int polygonCount)
{
    if (!points || !counts || polygonCount <= 0)
        return false;
    QPainterPath path;
    path.setFillRule(FillRuleOf(m_state.polyFillMode));
    // Runs on across the polygons, whose points lie back to back: counts of 3 and 4 use points 0
    // to 2 and 3 to 6. The point array must hold the sum of the counts. All polygons share one
    // path, so the fill rule works across them and an inner one can cut a hole in ALTERNATE mode.
    int index = 0;
    for (int p = 0; p < polygonCount; ++p) {
        // Drawing happens after the loop, so a bad count means that nothing is painted, not even
        // the polygons before it.
        if (counts[p] < 2)
            return false;
        QPolygonF polygon;
        for (int i = 0; i < counts[p]; ++i, ++index)
            polygon << QPointF(points[index].x, points[index].y);
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    return DrawShape(path, true, true);
}

bool CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (left == right || top == bottom)
        return true; // an empty box draws nothing
    QPainterPath path;
    // The corners may come in either order on both axes; normalized() sorts them.
    path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
    return DrawShape(path, true, true);
}

bool CDC::Rectangle(const RECT* rect) { return rect && Rectangle(rect->left, rect->top, rect->right, rect->bottom); }

bool CDC::Ellipse(int left, int top, int right, int bottom)
{
    if (left == right || top == bottom)
        return true; // an empty box draws nothing
    QPainterPath path;
    path.addEllipse(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
    return DrawShape(path, true, true);
}

bool CDC::Ellipse(const RECT* rect) { return rect && Ellipse(rect->left, rect->top, rect->right, rect->bottom); }

bool CDC::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    if (left == right || top == bottom)
        return true;
    QPainterPath path;
    // GDI passes the full width and height of the corner ellipse and Qt expects radii, so 10 by 6
    // becomes 5 and 3. Negative sizes count by their magnitude.
    path.addRoundedRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized(), std::abs(ellipseWidth) / 2.0,
        std::abs(ellipseHeight) / 2.0);
    return DrawShape(path, true, true);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour)
{
    if (!rect)
        return;
    // The class library fills through the background colour and leaves it set.
    SetBkColor(colour);
    QPainterPath path;
    path.addRect(QRectF(QPointF(rect->left, rect->top), QPointF(rect->right, rect->bottom)).normalized());
    // Goes straight to DrawShapeWith, so the fill ignores the mix mode and paints even while a
    // path bracket is open, instead of being recorded.
    DrawShapeWith(path, QPen(Qt::NoPen), QBrush(QColor(PixelOf(colour))), false);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour)
{
    const RECT rect { x, y, x + cx, y + cy };
    FillSolidRect(&rect, colour);
}

void CDC::FillRect(const RECT* rect, CBrush* brush)
{
    if (!rect || !brush || !brush->IsCreated())
        return;
    QPainterPath path;
    path.addRect(QRectF(QPointF(rect->left, rect->top), QPointF(rect->right, rect->bottom)).normalized());
    // The brush is used for this fill alone and does not replace the selected one.
    DrawShapeWith(path, QPen(Qt::NoPen), MakeQBrush(brush->Data().get()), false);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush)
{
    if (!rect)
        return;
    // The corners are sorted first because each side is built one logical unit inwards from its
    // edge. Right and bottom are exclusive: in a box from 0 to 10 the right side covers 9 to 10.
    // The corners are painted twice, which does not show in an opaque fill since FillRect ignores
    // the mix mode.
    const RECT r { std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
        std::max(rect->left, rect->right), std::max(rect->top, rect->bottom) };
    const RECT sides[4] = { { r.left, r.top, r.right, r.top + 1 }, { r.left, r.bottom - 1, r.right, r.bottom },
        { r.left, r.top, r.left + 1, r.bottom }, { r.right - 1, r.top, r.right, r.bottom } };
    for (const RECT& side : sides)
        FillRect(&side, brush);
}

void CDC::InvertRect(const RECT* rect)
{
    // Inverting reads the pixels already there, so it goes through PatBlt, and a second call
    // restores the picture. On a printer PatBlt refuses the operation and nothing changes.
    if (rect)
        PatBlt(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

bool CDC::FillRgn(const CRgn* region, CBrush* brush)
{
    if (!region || !brush || !brush->IsCreated())
        return false;
    QPainterPath path;
    // The region is taken in device pixels, hence the last argument below: the mapping is not
    // applied to it and a pattern stays aligned to the surface.
    path.addRegion(region->Region());
    return DrawShapeWith(path, QPen(Qt::NoPen), MakeQBrush(brush->Data().get()), false, true);
}

bool CDC::PaintRgn(const CRgn* region)
{
    if (!region)
        return false;
    QPainterPath path;
    path.addRegion(region->Region());
    // In contrast to FillRgn, this uses the selected brush and follows the mix mode.
    return DrawShapeWith(path, QPen(Qt::NoPen), MakeQBrush(m_state.brush.get()), true, true);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour)
{
    QImage* target = TargetImage();
    const POINT d = m_state.mapping.LPtoDP(POINT { x, y });
    // The effective clip lies within the surface, so this test also keeps the coordinates valid
    // for setPixel.
    if (!target || !EffectiveDeviceClip().contains(QPoint(d.x, d.y)))
        return CLR_INVALID;
    target->setPixel(d.x, d.y, PixelOf(colour));
    Damage(QRectF(d.x, d.y, 1, 1));
    return colour & 0xFFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    const QImage* target = TargetImage();
    const POINT d = m_state.mapping.LPtoDP(POINT { x, y });
    // As in GDI, a pixel outside the clip cannot be read either.
    if (!target || !EffectiveDeviceClip().contains(QPoint(d.x, d.y)))
        return CLR_INVALID;
    return ColourOf(target->pixel(d.x, d.y));
}

// --- Text ------------------------------------------------------------------------

QFont CDC::CurrentQFont() const { return m_state.font ? ToQFont(*m_state.font) : QFont(); }

bool CDC::GetTextMetrics(TEXTMETRICW* tm) const
{
    if (!tm)
        return false;
    const QFont font = CurrentQFont();
    const QFontMetricsF metrics(font);
    *tm = TEXTMETRICW {};
    // Ascent and descent are rounded up separately so that the height is exactly their sum: 11.2
    // and 2.6 give 12 + 3 = 15, where rounding the total of 13.8 gives 14. Text extent, drawing
    // and layout round in the same way, so measured and drawn lines agree.
    tm->tmAscent = static_cast<LONG>(std::ceil(metrics.ascent()));
    tm->tmDescent = static_cast<LONG>(std::ceil(metrics.descent()));
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - font.pixelSize());
    tm->tmExternalLeading = std::max<LONG>(0, static_cast<LONG>(std::lround(metrics.leading())));
    tm->tmAveCharWidth = static_cast<LONG>(std::lround(metrics.averageCharWidth()));
    tm->tmMaxCharWidth = static_cast<LONG>(std::lround(metrics.maxWidth()));
    tm->tmWeight = m_state.font ? m_state.font->lfWeight : FW_NORMAL;
    tm->tmItalic = m_state.font ? m_state.font->lfItalic : 0;
    tm->tmUnderlined = m_state.font ? m_state.font->lfUnderline : 0;
    tm->tmStruckOut = m_state.font ? m_state.font->lfStrikeOut : 0;
    tm->tmCharSet = m_state.font ? m_state.font->lfCharSet : 0;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    return true;
}

CSize CDC::GetTextExtent(const QString& text) const
{
    // The font is measured unscaled and its units are taken as logical ones. The height comes from
    // the font and not from the glyphs, so empty text still has one.
    const QFontMetricsF metrics(CurrentQFont());
    return CSize(static_cast<LONG>(std::ceil(metrics.horizontalAdvance(text))),
        static_cast<LONG>(std::ceil(metrics.ascent()) + std::ceil(metrics.descent())));
}

// Draws one line relative to a reference point. Alignment is worked out as offsets in an upright
// text frame, and a separate transform then turns, scales and places that frame on the device, so
// alignment also holds for rotated text.
void CDC::DrawTextRun(QPointF logicalPoint, const QString& text, UINT align, bool honourBkMode)
{
    if (text.isEmpty())
        return;
    const QFont font = CurrentQFont();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const double ascent = std::ceil(metrics.ascent());
    const double descent = std::ceil(metrics.descent());
    double x0 = 0;
    // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The wider values
    // must be compared in full and tested first, or centred text would come out right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        x0 = -width / 2;
    else if (align & TA_RIGHT)
        x0 = -width;
    // The distance from the reference point down to the baseline. With an ascent of 12 and a
    // descent of 3 it is 12 for top, 0 for baseline and -3 for bottom alignment.
    double baseline = ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = 0;
    else if (align & TA_BOTTOM)
        baseline = -descent;

    // The text frame: its origin is the reference point on the device; its
    // axes follow the world transform in GM_ADVANCED and stay upright in
    // GM_COMPATIBLE, where the mapping only scales the glyphs.
    const QTransform full = m_state.mapping.DeviceTransform();
    const QPointF origin = full.map(logicalPoint);
    QTransform linear(full.m11(), full.m12(), full.m21(), full.m22(), 0, 0);
    // Taking the magnitudes keeps glyphs upright and unmirrored in mapping modes whose y axis
    // points up.
    if (m_state.mapping.GetGraphicsMode() != GM_ADVANCED)
        linear = QTransform::fromScale(std::fabs(full.m11()), std::fabs(full.m22()));
    // The escapement is in tenths of a degree, so 900 stands for a quarter turn.
    const double escapement = m_state.font ? m_state.font->lfEscapement / 10.0 : 0;
    QTransform frame;
    frame.rotate(-escapement); // escapement turns counter-clockwise on the screen
    // In Qt the left factor applies first: the text is turned, then scaled, then moved to its
    // origin. With the move placed earlier, the rotation would swing the text around the surface's
    // corner.
    frame = frame * linear * QTransform::fromTranslate(origin.x(), origin.y());
    if (!std::isfinite(origin.x()) || !std::isfinite(origin.y()))
        return;

    const QColor textColour(PixelOf(m_state.textColour));
    const bool opaque = honourBkMode && m_state.bkMode == OPAQUE;
    const QColor background(PixelOf(m_state.bkColour));
    const QRectF cell(x0, baseline - ascent, width, ascent + descent);
    Paint(
        [&](QPainter& p) {
            // Replaces the mapping that Paint has set, because the frame already includes it.
            p.setTransform(frame);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            if (opaque)
                p.fillRect(cell, background);
            p.setFont(font);
            p.setPen(textColour);
            p.drawText(QPointF(x0, baseline), text);
        },
        frame.mapRect(cell).adjusted(-2, -2, 2, 2));
}

bool CDC::TextOut(int x, int y, const QString& text)
{
    DrawTextRun(QPointF(x, y), text, m_state.textAlign, true);
    return true;
}

bool CDC::TextOut(int x, int y, const char16_t* text, int length)
{
    // A negative length has to be refused here, since fromUtf16 takes -1 to mean text that ends at
    // a null character.
    if (!text || length < 0)
        return false;
    return TextOut(x, y, QString::fromUtf16(text, length));
}

int CDC::DrawText(const char16_t* text, int length, RECT* rect, UINT format)
{
    if (!text)
        return 0;
    if (length < 0) {
        length = 0;
        while (text[length])
            ++length;
    }
    return DrawText(QString::fromUtf16(text, length), rect, format);
}

int CDC::DrawText(const QString& text, RECT* rect, UINT format)
{
    if (!rect)
        return 0;
    return DrawTextImpl(text, rect, format);
}

// The stages depend on their order: prefixes are removed, tabs expanded, lines split and wrapped,
// then measured and finally painted. Hidden ampersands go first so that they count neither towards
// tab stops nor towards widths.
int CDC::DrawTextImpl(const QString& input, RECT* rect, UINT format)
{
    const QFont font = CurrentQFont();
    const QFontMetricsF metrics(font);
    const double lineHeight = std::ceil(metrics.ascent()) + std::ceil(metrics.descent());

    QString text = input;
    if (!(format & DT_NOPREFIX)) {
        // "&&" shows one ampersand; a single one marks a mnemonic and is hidden.
        QString plain;
        for (int i = 0; i < text.size(); ++i) {
            // The character after an ampersand is kept whatever it is: "&File" becomes "File" and
            // "a && b" becomes "a & b". A lone ampersand at the very end is dropped.
            if (text[i] == u'&' && i + 1 < text.size()) {
                ++i;
                plain += text[i];
            } else if (text[i] != u'&') {
                plain += text[i];
            }
        }
        text = plain;
    }
    if (format & DT_EXPANDTABS) {
        const int tabWidth = 8;
        QString expanded;
        for (QChar c : text) {
            if (c == u'\t') {
                // The column is counted from the last line break; without one, lastIndexOf returns
                // -1 and the formula gives the full length. After "abc" the column is 3 and 5
                // spaces follow; at column 8 a tab adds a full 8.
                const int spaces
                    = tabWidth - static_cast<int>(expanded.size() - expanded.lastIndexOf(u'\n') - 1) % tabWidth;
                expanded += QString(spaces, u' ');
            } else {
                expanded += c;
            }
        }
        text = expanded;
    }

    QStringList lines;
    if (format & DT_SINGLELINE) {
        QString single = text;
        single.remove(u'\r');
        single.replace(u'\n', u' ');
        lines << single;
    } else {
        QString normalised = text;
        // The pairs must be folded before lone carriage returns are converted, or each pair would
        // turn into two line breaks.
        normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normalised.replace(u'\r', u'\n');
        lines = normalised.split(u'\n');
        // A line break at the end does not add an empty line, so "a" followed by a break is one
        // line high.
        if (lines.size() > 1 && lines.back().isEmpty())
            lines.removeLast();
    }
    const double boxWidth = std::fabs(static_cast<double>(rect->right) - rect->left);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && boxWidth > 0) {
        QStringList wrapped;
        for (const QString& line : lines) {
            QString current;
            const QStringList words = line.split(u' ');
            for (const QString& word : words) {
                const QString candidate = current.isEmpty() ? word : current + u' ' + word;
                // Breaks when the next word would pass the edge; a line that fits exactly stays.
                // The test for an empty line puts a word wider than the box on a line of its own
                // without splitting it, and avoids an empty line before it.
                if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > boxWidth) {
                    wrapped << current;
                    current = word;
                } else {
                    current = candidate;
                }
            }
            wrapped << current;
        }
        lines = wrapped;
    }

    double maxWidth = 0;
    for (const QString& line : lines)
        maxWidth = std::max(maxWidth, metrics.horizontalAdvance(line));
    const int height = static_cast<int>(std::lround(lineHeight * lines.size()));
    // Measuring alone: left and top stay, and right and bottom are moved to fit. The wrapping
    // above has already used the incoming width, so the caller must set it first.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + static_cast<LONG>(std::ceil(maxWidth));
        rect->bottom = rect->top + height;
        return height;
    }

    double y = rect->top;
    // Vertical alignment applies to single lines, as in GDI. A 15-unit line in a box from 0 to 40
    // starts at (40 - 15) / 2 = 12.5.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    const bool clip = !(format & DT_NOCLIP);
    if (clip) {
        // The clip has no undo of its own, so the whole state is saved and restored after the
        // lines are drawn. A return added between the two would leave an extra level on the stack.
        SaveDC();
        IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom);
    }
    for (const QString& line : lines) {
        double x = rect->left;
        const double w = metrics.horizontalAdvance(line);
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        // Alignment is already worked into x, so the flags from SetTextAlign are deliberately not
        // passed on.
        DrawTextRun(QPointF(x, y), line, TA_LEFT | TA_TOP, true);
        y += lineHeight;
    }
    if (clip)
        RestoreDC(-1);
    return height;
}

// --- Block transfers ------------------------------------------------------------------

QImage* CDC::SourceImage() const { return TargetImage(); }

// Writes each visible destination pixel from pattern, source and old value through the raster
// operation. The destination is in device pixels and sourceRect in pixels of the source image;
// source is null for operations that need none. Returns false for a target without 32-bit pixels
// and true when everything is clipped away.
bool CDC::BlitPixels(
    const QRect& destination, const QImage* source, const QRectF& sourceRect, DWORD rop, bool mirrorX, bool mirrorY)
{
    QImage* target = TargetImage();
    if (!target || !IsPixelFormat32(*target) || destination.isEmpty())
        return false;
    const QRegion area = EffectiveDeviceClip().intersected(destination);
    if (area.isEmpty())
        return true;

    QImage scaled;
    const QImage* src = source;
    QRectF srcRect = sourceRect;
    QImage readable;
    if (source) {
        // This copy shares the source's pixels until one side is written. When a context copies
        // within itself, the first scanLine call on the target detaches it, so the loop keeps
        // reading the old picture and overlapping areas come out right.
        readable = ReadableCopy(*source);
        src = &readable;
        // Smooth scaling goes through a scaled copy; a destination far larger
        // than any surface falls back to sampling rather than allocating it.
        const bool copyFits = static_cast<long long>(destination.width()) * destination.height() <= 64LL * 1024 * 1024;
        if (m_state.stretchMode == HALFTONE && copyFits
            && (std::lround(sourceRect.width()) != destination.width()
                || std::lround(sourceRect.height()) != destination.height())) {
            scaled = readable.copy(sourceRect.toAlignedRect())
                         .scaled(destination.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaled = ReadableCopy(scaled);
            src = &scaled;
            // The scaled copy has the destination's size and starts at (0, 0), so both ratios
            // computed below become 1.
            srcRect = QRectF(0, 0, scaled.width(), scaled.height());
        }
    }
    const BrushData* brush = m_state.brush.get();
    // Supplies the brush colour without alpha. Tiles count from device pixel (0, 0), so
    // neighbouring transfers join without a seam; x and y are not negative because the area lies
    // within the surface. Hatch gaps yield the background colour in either background mode, as the
    // operation needs a value for them.
    auto patternAt = [&](int x, int y) -> DWORD {
        if (!brush || brush->style == BS_NULL)
            return 0;
        if (brush->style == BS_SOLID)
            return PixelOf(brush->colour) & 0xFFFFFF;
        if (brush->style == BS_HATCHED)
            return (HatchCellSet(brush->hatch, x, y) ? PixelOf(brush->colour) : PixelOf(m_state.bkColour)) & 0xFFFFFF;
        if (!brush->pattern.isNull())
            return brush->pattern.pixel(x % brush->pattern.width(), y % brush->pattern.height()) & 0xFFFFFF;
        return 0;
    };
    // A plain copy onto a premultiplied surface carries the source's alpha along. Other
    // combinations work on the colour bits and write an opaque pixel.
    const bool keepAlpha = target->format() == QImage::Format_ARGB32_Premultiplied && rop == SRCCOPY;
    const double sx = src ? srcRect.width() / destination.width() : 0;
    const double sy = src ? srcRect.height() / destination.height() : 0;
    for (const QRect& r : area) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(target->scanLine(y));
            int srcY = 0;
            const QRgb* srcLine = nullptr;
            if (src) {
                const int rowInDest = mirrorY ? destination.bottom() - y : y - destination.top();
                // Samples at the pixel's centre. Shrinking 4 rows to 2 gives sy = 2 and reads rows
                // floor(1.0) = 1 and floor(3.0) = 3; at equal size, 0.5 and 1.5 give rows 0 and 1.
                srcY = static_cast<int>(std::floor(srcRect.top() + (rowInDest + 0.5) * sy));
                // Where the source rectangle reaches past its image, the destination keeps its old
                // pixels; columns are treated alike below.
                if (srcY < 0 || srcY >= src->height())
                    continue;
                srcLine = reinterpret_cast<const QRgb*>(src->constScanLine(srcY));
            }
            for (int x = r.left(); x <= r.right(); ++x) {
                QRgb s = 0;
                if (src) {
                    const int colInDest = mirrorX ? destination.right() - x : x - destination.left();
                    const int srcX = static_cast<int>(std::floor(srcRect.left() + (colInDest + 0.5) * sx));
                    if (srcX < 0 || srcX >= src->width())
                        continue;
                    s = srcLine[srcX];
                }
                if (keepAlpha) {
                    line[x] = s;
                    continue;
                }
                const DWORD p = patternAt(x, y);
                line[x] = 0xFF000000u | ApplyRop3(rop, p, s & 0xFFFFFF, line[x] & 0xFFFFFF);
            }
        }
    }
    Damage(destination);
    return true;
}

bool CDC::StretchBlt(
    int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth, int srcHeight, DWORD rop)
{
    // Pixels cannot be recorded as an outline, so transfers are refused while a path is open.
    if (m_pathState == PathState::Open)
        return false;
    const auto [d0, d1] = DeviceCorners(m_state.mapping, x, y, width, height);
    const QRect destination = RectFromCorners(d0.x, d0.y, d1.x, d1.y);
    if (destination.isEmpty())
        return true;
    const bool needsSource = Rop3UsesSource(rop);
    const QImage* srcImage = nullptr;
    QRectF srcRect;
    bool mirrorX = false;
    bool mirrorY = false;
    if (needsSource) {
        if (!source || !(srcImage = source->SourceImage()) || srcImage->isNull())
            return false;
        const auto [s0, s1] = DeviceCorners(source->m_state.mapping, xSrc, ySrc, srcWidth, srcHeight);
        srcRect = QRectF(RectFromCorners(s0.x, s0.y, s1.x, s1.y));
        if (srcRect.isEmpty())
            return false;
        // Mirrored when just one side runs backwards: a destination width of -10 with a source
        // width of 10 flips the image, while two negative widths cancel out.
        mirrorX = (d1.x < d0.x) != (s1.x < s0.x);
        mirrorY = (d1.y < d0.y) != (s1.y < s0.y);
    }
    if (!IsRasterTarget() || !IsPixelFormat32(*TargetImage())) {
        // Printers take the copy; other operations have no meaning on paper.
        if (!srcImage)
            return false;
        QImage piece = srcImage->copy(srcRect.toAlignedRect()).mirrored(mirrorX, mirrorY);
        return Paint(
            [&](QPainter& p) {
                // The destination is already in device pixels, so the mapping set by Paint has to
                // be removed.
                p.setTransform(QTransform());
                p.setRenderHint(QPainter::SmoothPixmapTransform, m_state.stretchMode == HALFTONE);
                p.drawImage(QRectF(destination), piece);
            },
            destination);
    }
    return BlitPixels(destination, srcImage, srcRect, rop, mirrorX, mirrorY);
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop)
{
    // Operations without a source go to PatBlt, so for them the source context may be null.
    if (!Rop3UsesSource(rop))
        return PatBlt(x, y, width, height, rop);
    if (!source)
        return false;
    // The source extent is the destination extent in the source's device units.
    SIZE extent { width, height };
    // Goes through device pixels so that nothing is scaled: 100 units at 2 pixels each are 200
    // pixels, and a source mapped one to one then supplies 200 of its units.
    extent = m_state.mapping.LPtoDP(extent);
    const CSize srcExtent = source->m_state.mapping.DPtoLP(extent);
    return StretchBlt(x, y, width, height, source, xSrc, ySrc, srcExtent.cx, srcExtent.cy, rop);
}

bool CDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    if (Rop3UsesSource(rop))
        return false;
    const QRect destination = DeviceRect(m_state.mapping, x, y, width, height);
    if (destination.isEmpty())
        return true;
    // Off a raster surface the old pixels cannot be read, so just the operations whose result does
    // not depend on them are accepted.
    if (!IsRasterTarget()) {
        if (rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS)
            return false;
        const QBrush brush
            = rop == PATCOPY ? MakeQBrush(m_state.brush.get()) : QBrush(rop == BLACKNESS ? Qt::black : Qt::white);
        QPainterPath path;
        path.addRect(QRectF(destination));
        return DrawShapeWith(path, QPen(Qt::NoPen), brush, false, true);
    }
    return BlitPixels(destination, nullptr, QRectF(), rop, false, false);
}

int CDC::StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
    const void* bits, size_t bitsSize, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (!info || usage != DIB_RGB_COLORS)
        return 0;
    const QImage image = CDibReader::ReadBits(*info, bits, bitsSize);
    if (image.isNull())
        return 0;
    // A bottom-up DIB counts its source rows from the bottom.
    int top = ySrc;
    // The decoded image has its rows from the top, while ySrc counts from the bottom when biHeight
    // is positive. With an image height of 100, ySrc 10 and srcHeight 20, the rows start at 100 -
    // 10 - 20 = 70.
    if (info->bmiHeader.biHeight > 0)
        top = image.height() - ySrc - srcHeight;
    // The image is wrapped in a temporary memory context so that StretchBlt can handle scaling,
    // mirroring and the raster operation. That context starts with the default state, so no
    // mapping set on this one affects the source coordinates.
    CDC memory;
    memory.CreateCompatibleDC(this);
    CBitmap bitmap;
    if (!bitmap.CreateFromImage(image))
        return 0;
    memory.SelectObject(&bitmap);
    if (!StretchBlt(x, y, width, height, &memory, xSrc, top, srcWidth, srcHeight, rop))
        return 0;
    return std::abs(srcHeight);
}

bool CDC::AlphaBlend(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth, int srcHeight,
    BLENDFUNCTION blend)
{
    // Negative extents are refused, so in contrast to StretchBlt there is no mirroring here.
    if (!source || blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0)
        return false;
    const QImage* srcImage = source->SourceImage();
    if (!srcImage || srcImage->isNull())
        return false;
    const QRect destination = DeviceRect(m_state.mapping, x, y, width, height);
    const QRect srcRect = DeviceRect(source->m_state.mapping, xSrc, ySrc, srcWidth, srcHeight);
    // The source rectangle must lie inside the source surface.
    if (!QRect(QPoint(0, 0), srcImage->size()).contains(srcRect) || srcRect.isEmpty())
        return false;
    if (destination.isEmpty())
        return true;
    // Without AC_SRC_ALPHA the source's alpha byte is ignored and the constant alone sets the
    // weight.
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    const int constant = blend.SourceConstantAlpha;
    QImage* target = TargetImage();
    if (!IsRasterTarget() || !target || !IsPixelFormat32(*target)) {
        QImage piece = srcImage->copy(srcRect);
        piece = perPixel ? piece.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                         : piece.convertToFormat(QImage::Format_RGB32);
        return Paint(
            [&](QPainter& p) {
                p.setTransform(QTransform());
                p.setOpacity(constant / 255.0);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(QRectF(destination), piece);
            },
            destination);
    }
    const QImage readable = ReadableCopy(*srcImage);
    const QRegion area = EffectiveDeviceClip().intersected(destination);
    const double sx = static_cast<double>(srcRect.width()) / destination.width();
    const double sy = static_cast<double>(srcRect.height()) / destination.height();
    const bool targetHasAlpha = target->format() != QImage::Format_RGB32;
    // Windows' formula on premultiplied sources:
    //   dst = src * sca + dst * (1 - srcAlpha * sca), sca = constant / 255.
    for (const QRect& r : area) {
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            // Takes the row under the destination pixel's centre, with the minimum keeping the
            // index on the last source row at most. Columns are handled in the same way.
            const int srcY = srcRect.top()
                + std::min(srcRect.height() - 1, static_cast<int>(std::floor((yy - destination.top() + 0.5) * sy)));
            const auto* sLine = reinterpret_cast<const QRgb*>(readable.constScanLine(srcY));
            auto* dLine = reinterpret_cast<QRgb*>(target->scanLine(yy));
            for (int xx = r.left(); xx <= r.right(); ++xx) {
                const int srcX = srcRect.left()
                    + std::min(srcRect.width() - 1, static_cast<int>(std::floor((xx - destination.left() + 0.5) * sx)));
                const QRgb s = sLine[srcX];
                const QRgb d = dLine[xx];
                const double srcAlpha = perPixel ? qAlpha(s) / 255.0 : 1.0;
                const double k = constant / 255.0;
                // Worked through for an opaque source of 200 over 100 with a constant of 128: k is
                // 0.502 and keep 0.498, so 100.4 + 49.8 gives 150. The clamp in mix matters when a
                // source's colours exceed its alpha, which would push the sum past 255.
                const double keep = 1.0 - srcAlpha * k;
                auto mix = [&](int sc, int dc) {
                    const double v = sc * k + dc * keep;
                    return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
                };
                // On a surface with alpha, the alpha channel is blended by the same formula as the
                // colours; an RGB32 surface stays at 255.
                const int a = targetHasAlpha ? mix(perPixel ? qAlpha(s) : 255, qAlpha(d)) : 255;
                dLine[xx] = qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)), a);
            }
        }
    }
    Damage(destination);
    return true;
}

bool CDC::DrawImage(
    const QImage& image, const QRectF& logicalTarget, const QRectF& sourceRect, double opacity, bool smooth)
{
    if (image.isNull() || !IsFinite(logicalTarget) || logicalTarget.isEmpty())
        return false;
    // Needed for the damage report alone. The image itself is drawn in logical coordinates under
    // the mapping, so a rotated world transform turns it, whereas StretchBlt fills an upright
    // device rectangle.
    const QRectF bounds = m_state.mapping.DeviceTransform().mapRect(logicalTarget);
    return Paint(
        [&](QPainter& p) {
            p.setOpacity(std::clamp(opacity, 0.0, 1.0));
            p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            // An empty source rectangle selects the whole image.
            p.drawImage(logicalTarget, image, sourceRect.isEmpty() ? QRectF(image.rect()) : sourceRect);
        },
        bounds);
}
