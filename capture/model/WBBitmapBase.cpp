/*
 * Keeps a picture object's crop, see-through colours and opacity together with the image they
 * apply to, and saves and loads them. The image holds a bitmap, a metafile or both; the methods
 * that change colours or opacity pass the new values to its UpdateAdjustments, apart from
 * AddTransparentColor, which leaves that to its caller. Crop edits are worked out on local values
 * and stored after IsStorableCrop accepts them. Serialize writes one layout but reads several,
 * chosen by the version of the document being loaded. Draw hands the image, crop, angle and
 * opacity to the drawing context.
 */
#include "capture/model/WBBitmapBase.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBDocument.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"

#include <cmath>
#include <cstring>

IMPLEMENT_SERIAL(CWBBitmapBase, CWBObject, 0)

namespace {

constexpr int kCropScale = 10000; // the record's crop precision
// The piece size sets how often a save looks for an interruption: a block of 40000 bytes goes out
// as 16384, 16384 and 7232.
constexpr UINT kPiece = 16384;

// Writes a block in pieces, asking between them whether the user interrupts the save.
void WriteBlock(CArchive& ar, const std::vector<uint8_t>& bytes, IWBDocument* document)
{
    // The full length goes first, even for an empty block. After an interruption fewer bytes
    // follow than it promises, so the archive cannot be read on from there.
    ar << static_cast<DWORD>(bytes.size());
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        if (document && document->IsUserInterrupting())
            return;
        ar.Write(bytes.data() + at, static_cast<UINT>(std::min<size_t>(kPiece, bytes.size() - at)));
    }
}

std::vector<uint8_t> ReadBlock(CArchive& ar)
{
    DWORD count;
    ar >> count;
    // A count beyond the bytes left is a damaged record, found before anything is allocated.
    ar.CheckRemaining(count);
    std::vector<uint8_t> bytes(count);
    // An empty vector may have a null data pointer, so a block of length zero reads nothing.
    if (count)
        ar.EnsureRead(bytes.data(), count);
    return bytes;
}

} // namespace

// Props of another type are unequal. Colours are compared in order and by their low 24 bits, so
// 0xFF112233 equals 0x00112233, while the same colours in a different order count as a change.
bool SWBBitmapBaseObjectProps::IsEqual(const SWBObjectProps& other) const
{
    const auto* o = dynamic_cast<const SWBBitmapBaseObjectProps*>(&other);
    if (!o || !SWBObjectProps::IsEqual(other) || transparency != o->transparency || opacity != o->opacity
        || colours.size() != o->colours.size())
        return false;
    for (size_t i = 0; i < colours.size(); ++i)
        if ((colours[i] & 0xFFFFFF) != (o->colours[i] & 0xFFFFFF))
            return false;
    return true;
}

CWBBitmapBase::CWBBitmapBase() = default;

CWBBitmapBase::CWBBitmapBase(uint32_t objectId, IWBDocument* document, CWBImageData* take)
    : CWBObject(objectId, 0, 0, 0)
    , m_document(document)
{
    if (take)
        m_picture.TakeFrom(*take);
}

CWBBitmapBase::CWBBitmapBase(uint32_t newObjectId, const CWBBitmapBase& source)
    : CWBObject(newObjectId, source)
    , m_pictureSize(source.m_pictureSize)
    , m_document(source.m_document)
    , m_opacity(source.m_opacity)
{
    // The copy may fail, and a constructor has no result to say so; whoever clones has to ask the
    // picture's CopyFailed, as CWBBgrBitmap::Clone does.
    m_picture.CopyFrom(source.m_picture);
}

CWBBitmapBase::~CWBBitmapBase() = default;

// The order of the fields is the file format: both branches must name them in the same order, and
// a new field needs a version test in the reading branch. The base class's part comes first.
void CWBBitmapBase::Serialize(CArchive& ar)
{
    CWBObject::Serialize(ar);
    if (ar.IsStoring()) {
        // The third value merely tells stretch from the other placements. The exact placement
        // follows further down; records before version 771 have this flag alone.
        ar << static_cast<int>(m_pictureSize.cx) << static_cast<int>(m_pictureSize.cy)
           << static_cast<DWORD>(m_background.placement != SWBBackgroundProps::kStretch ? 1 : 0);
        // Blocks that did not decode go back as they were read: another reader may still make
        // them out, and a save must not lose them.
        const CWBImageData::SUnreadBlocks* unread = m_picture.GetUnreadBlocks();
        // A bitmap rasterised from a metafile and set aside is not written: the metafile is.
        std::vector<uint8_t> bitmap;
        if (!unread && !m_picture.HasKeptAsideMetafile() && m_picture.HasDisplayBitmap()
            && !m_picture.SaveBitmap(bitmap))
            bitmap.clear();
        WriteBlock(ar, unread ? unread->bitmap : bitmap, m_document);
        // An interrupted save leaves the record cut short, so there is no point in preparing the
        // metafile.
        if (m_document && m_document->IsUserInterrupting())
            return;
        std::vector<uint8_t> metafile;
        if (!unread && m_picture.HasMetafile()) {
            const auto interrupted = [this] { return m_document && m_document->IsUserInterrupting(); };
            // If the bits cannot be had, an empty block is written in their place, which keeps the
            // fields after it where the reader expects them.
            if (!m_picture.GetMetafileBits(metafile, m_document && m_document->IsQuickSave() ? 1 : -1, interrupted))
                metafile.clear();
        }
        WriteBlock(ar, unread ? unread->metafile : metafile, m_document);
        ar << static_cast<int>(m_timeStamp);
        const SWBBackgroundProps& b = m_background;
        ar << static_cast<BYTE>(m_picture.GetKind()) << static_cast<BYTE>(b.pictureOpacity)
           << static_cast<BYTE>(b.placement) << static_cast<BYTE>(b.fillOn ? 1 : 0)
           << static_cast<BYTE>(b.gridOn ? 1 : 0) << static_cast<BYTE>(b.fillKind) << static_cast<DWORD>(b.fillColour)
           << static_cast<DWORD>(b.gradientTopColour) << static_cast<DWORD>(b.gradientBottomColour)
           << static_cast<BYTE>(b.gridStyle) << static_cast<DWORD>(b.gridColour) << static_cast<WORD>(b.gridLineWidth)
           << static_cast<BYTE>(b.gridOpacity);
        ar << m_hyperlink;
        ar << static_cast<BYTE>(m_transparency ? 1 : 0);
        // The count goes ahead of the colours, and the reading branch takes it back with the
        // matching ReadCount.
        ar.WriteCount(m_colours.size());
        for (uint32_t colour : m_colours)
            ar << static_cast<DWORD>(colour);
        ar << static_cast<BYTE>(m_opacity);
        return;
    }

    // The version is shared state belonging to the document being loaded, so it has to be set
    // before its objects are read.
    const int version = DocumentLoadVersion;
    int width, height;
    DWORD fit;
    ar >> width >> height >> fit;
    m_pictureSize = CSize(width, height);
    m_picture.Reset(true, true, true);
    std::vector<uint8_t> bitmap = ReadBlock(ar);
    // An empty block just means that the record has no bitmap; it does not count as unreadable.
    bool unreadable = !bitmap.empty() && !m_picture.LoadFromBytes(bitmap.data(), bitmap.size());
    std::vector<uint8_t> metafile = ReadBlock(ar);
    if (!metafile.empty() && !m_picture.SetMetafileFromBytes(metafile.data(), metafile.size()))
        unreadable = true;
    // When one block fails, both are kept, since a save takes both from the kept pair and would
    // otherwise drop the one that did decode.
    if (unreadable)
        m_picture.KeepUnreadBlocks(std::move(bitmap), std::move(metafile));
    // The stamp is read to move the archive past it; the object itself starts again from 0.
    if (version >= 515) {
        int stamp;
        ar >> stamp;
    }
    m_timeStamp = 0;
    // Defaults come first, so that an older record, which sets the placement alone, leaves no
    // setting over from before.
    m_background.SetDefaults();
    if (version >= 771) {
        BYTE kind, opacity, placement, fillOn, gridOn, fillKind, gridStyle, gridOpacity;
        DWORD fillColour, top, bottom, gridColour;
        WORD gridWidth;
        ar >> kind >> opacity >> placement >> fillOn >> gridOn >> fillKind >> fillColour >> top >> bottom >> gridStyle
            >> gridColour >> gridWidth >> gridOpacity;
        SWBBackgroundProps& b = m_background;
        // Numbers from a file are brought into the range the drawing code works with: an opacity
        // of 250 becomes 100, an unknown fill kind or grid style becomes 0, and a grid line width
        // of 0 becomes 5, half a page unit.
        b.pictureOpacity = std::min<BYTE>(opacity, 100);
        b.placement = placement;
        b.fillOn = fillOn != 0;
        b.gridOn = gridOn != 0;
        b.fillKind = fillKind <= 1 ? fillKind : 0;
        b.fillColour = fillColour;
        b.gradientTopColour = top;
        b.gradientBottomColour = bottom;
        b.gridStyle = gridStyle <= 3 ? gridStyle : 0;
        b.gridColour = gridColour;
        b.gridLineWidth = std::clamp<int>(gridWidth, 5, 200);
        b.gridOpacity = std::min<BYTE>(gridOpacity, 100);
        // The kind byte in the record is read for its place alone; the picture gets kind 1
        // whatever it held.
        m_picture.SetKind(1);
    } else {
        m_background.placement = fit ? SWBBackgroundProps::kFit : SWBBackgroundProps::kStretch;
    }
    if (version >= 772)
        ar >> m_hyperlink;
    else
        m_hyperlink.Empty();
    m_transparency = false;
    m_colours.clear();
    m_opacity = 100;
    if (version >= 780) {
        BYTE transparency, opacity;
        ar >> transparency;
        const DWORD_PTR count = ar.ReadCount();
        // A colour takes 4 bytes, so a count of 1000 needs 4000 bytes still to come. Testing this
        // before the resize keeps a damaged count from asking for a huge allocation, and the
        // 64-bit product keeps the test itself from wrapping round.
        ar.CheckRemaining(static_cast<ULONGLONG>(count) * 4);
        m_colours.resize(count);
        for (auto& colour : m_colours) {
            DWORD c;
            ar >> c;
            colour = c;
        }
        ar >> opacity;
        m_transparency = transparency != 0;
        m_opacity = std::min<BYTE>(opacity, 100);
    }
    // An adjusted metafile is drawn from pixels of its own: the metafile is set aside even when the
    // record also holds a bitmap, which then gives way to it and is not written again.
    if (!m_picture.GetMetafile().empty() && (m_transparency || m_opacity != 100 || m_crop != SWBRectF { 0, 0, 1, 1 })) {
        if (m_picture.HasDisplayBitmap())
            m_picture.RasterizeAndKeepMetafile(); // sets it aside; the adjustment rasterises it
        m_picture.UpdateAdjustments(m_transparency, m_colours, m_crop, m_opacity);
    } else if (m_transparency && m_picture.HasDisplayBitmap()) {
        // The record holds the pixels unadjusted: the see-through colours are keyed out again
        // here, as nothing else rebuilds a picture read from a file before it is drawn.
        m_picture.UpdateAdjustments(m_transparency, m_colours, m_crop, m_opacity);
    }
}

// The crop's edges are rounded to ten-thousandths, and the right and bottom must still lie beyond
// the left and top. From x 0.5 a width of 0.00004 rounds to 5000 on both sides and is refused; a
// width of 0.0002 gives 5000 and 5002 and passes.
bool CWBBitmapBase::IsStorableCrop(const SWBRectF& crop)
{
    if (!IsValidCropRect(crop))
        return false;
    const auto scaled = [](float v) { return RoundToInt(v * static_cast<float>(kCropScale)); };
    return scaled(crop.x + crop.width) > scaled(crop.x) && scaled(crop.y + crop.height) > scaled(crop.y);
}

bool CWBBitmapBase::SetCrop(
    float x, float y, float width, float height, bool testOnly, const RECT&, const SWBObjectProps*)
{
    const SWBRectF crop { x, y, width, height };
    // The crop is refused when the record could not bring it back on reopening.
    if (!IsStorableCrop(crop))
        return false;
    // A test gives the same answer as the real call but changes nothing and notifies nobody.
    if (testOnly)
        return true;
    m_crop = crop;
    SendGeometryChanged();
    return true;
}

// Moves or resizes the object's frame and shifts the crop by the matching share of the picture, so
// that the picture's scale on the page is kept. Given start props, it works from that earlier
// state instead of the current one, so the amounts then count from the start of the change.
bool CWBBitmapBase::CropBy(int dx, int dy, float fdx, float fdy, float dw, float dh, bool testOnly, const RECT& bounds,
    const SWBObjectProps* startProps)
{
    CRect rect;
    CPoint anchor;
    StartState(startProps, rect, anchor, nullptr);
    SWBRectF crop = startProps ? startProps->crop : m_crop;
    const float w = static_cast<float>(rect.Width());
    const float h = static_cast<float>(rect.Height());
    if (w == 0 || h == 0)
        return false;
    // These are crop fractions per page unit. A frame 200 wide showing half the picture gives
    // 0.0025, so widening it by 20 raises the crop's width from 0.5 to 0.55.
    const float sx = crop.width / w;
    const float sy = crop.height / h;
    const double theta = -GetAngleRadians();
    if (fdx != 0 || fdy != 0) {
        rect.OffsetRect(dx, dy);
        anchor.Offset(dx, dy);
        // The move is given in page directions and the crop runs along the picture's own axes, so
        // the move is turned back by the object's angle first. At 90 degrees a move of (10, 0)
        // becomes (0, -10).
        crop.x += static_cast<float>((fdx * std::cos(theta) - fdy * std::sin(theta)) * sx);
        crop.y += static_cast<float>((fdx * std::sin(theta) + fdy * std::cos(theta)) * sy);
    }
    if (dw != 0 || dh != 0) {
        rect.right += RoundToInt(dw);
        rect.bottom += RoundToInt(dh);
        crop.width += dw * sx;
        crop.height += dh * sy;
    }
    // The bounds matter to a test alone: the real call below checks the crop but not where the
    // frame's centre lands.
    if (testOnly)
        return IsStorableCrop(crop) && IsCentreInside(rect, m_angle, bounds);
    if (!IsStorableCrop(crop))
        return false;
    // The members are written together once nothing can be refused any more, so a failed call
    // leaves the object as it was.
    m_rect = rect;
    m_anchor = anchor;
    m_crop = crop;
    SendGeometryChanged();
    return true;
}

// Without add the new colour replaces the list, otherwise it joins it, and either way transparency
// is switched on. The drawn pixels do not change until RefreshAdjustments or another update runs.
void CWBBitmapBase::AddTransparentColor(uint32_t colour, bool add)
{
    if (!add)
        m_colours.clear();
    m_colours.push_back(colour);
    m_transparency = true;
}

void CWBBitmapBase::RefreshAdjustments() { m_picture.UpdateAdjustments(m_transparency, m_colours, m_crop, m_opacity); }

// Makes the colour under a page point see-through. The point is turned into a pixel of the bitmap,
// that pixel's colour is added to the list or replaces it, and the picture is rebuilt.
bool CWBBitmapBase::SetTransparentColorAt(POINT point, bool add)
{
    const auto pixelAt = [&](int& px, int& py) {
        int pw = 0, ph = 0;
        if (!m_picture.GetBitmapSize(pw, ph) || m_crop.width <= 0 || m_crop.height <= 0)
            return false;
        const double theta = -GetAngleRadians();
        // The point is taken relative to the frame's top left corner and turned back by the
        // object's angle, which gives its distance along the picture's own axes.
        const double rx = point.x - m_rect.left, ry = point.y - m_rect.top;
        const double dx = rx * std::cos(theta) - ry * std::sin(theta);
        const double dy = rx * std::sin(theta) + ry * std::cos(theta);
        // This is the width the uncropped picture would have on the page. A frame of 200 showing
        // half of it gives 400; with the crop starting at 0.25, a point 50 units in and a bitmap
        // 800 pixels wide, the pixel is (100 + 50) * 800 / 400 = 300.
        const double fw = m_rect.Width() / m_crop.width;
        const double fh = m_rect.Height() / m_crop.height;
        if (fw == 0 || fh == 0)
            return false;
        px = static_cast<int>(std::lround((m_crop.x * fw + dx) * pw / fw));
        py = static_cast<int>(std::lround((m_crop.y * fh + dy) * ph / fh));
        return true;
    };
    // The flag is switched on early because the rebuild below passes it on; the old value is kept
    // for a pick that fails.
    const bool wasTransparent = m_transparency;
    m_transparency = true;
    int x = 0, y = 0;
    uint32_t pixel = 0;
    if (!pixelAt(x, y) || !m_picture.GetPixel(x, y, pixel)) {
        // If the present pixels give no answer, the picture is rebuilt at full opacity and asked
        // again. The position is worked out anew because the rebuilt bitmap may have another size.
        m_picture.UpdateAdjustments(m_transparency, m_colours, m_crop, 100);
        if (!pixelAt(x, y) || !m_picture.GetPixel(x, y, pixel)) {
            // A pick beside the picture picks nothing: the picture stays as it was.
            m_transparency = wasTransparent;
            m_picture.UpdateAdjustments(m_transparency, m_colours, m_crop, m_opacity);
            return false;
        }
    }
    // The colour has to be in the list before the rebuild that makes it see-through.
    AddTransparentColor(pixel, add);
    m_picture.UpdateAdjustments(true, m_colours, m_crop, m_opacity);
    return true;
}

// The list of see-through colours is not cleared here, just switched off, so it is still there if
// transparency is turned on again.
void CWBBitmapBase::ResetTransform(const SWBObjectProps* startProps)
{
    m_opacity = 100;
    m_transparency = false;
    m_picture.UpdateAdjustments(false, m_colours, m_crop, 100);
    CWBObject::ResetTransform(startProps);
}

// Listed colours do not count as a change while transparency is off.
bool CWBBitmapBase::IsTransformed() const
{
    return CWBObject::IsTransformed() || m_opacity != 100 || m_transparency || !(m_crop == SWBRectF { 0, 0, 1, 1 });
}

void CWBBitmapBase::Draw(CWBDC* dc, CWBArray*, bool, int, int, bool showLinkMarks, bool, bool, double)
{
    if (!dc)
        return;
    // White goes under the picture, and this call is made even when the visibility test below ends
    // the drawing.
    dc->FillBackground(&m_rect, 0xFFFFFF);
    if (!dc->RectVisible(&m_rect))
        return;
    const float crop[4] = { m_crop.x, m_crop.y, m_crop.width, m_crop.height };
    dc->DrawImage(&m_picture, &m_rect, crop, true, m_angle, 0, showLinkMarks && !m_hyperlink.IsEmpty(), false,
        m_mirrored, false, m_opacity);
}

// The caller owns the result. ApplyProps takes the same three values back after the base class has
// taken its own.
SWBObjectProps* CWBBitmapBase::CreateProps() const
{
    auto props = std::make_unique<SWBBitmapBaseObjectProps>();
    FillProps(*props);
    props->transparency = m_transparency ? 1 : 0;
    props->colours = m_colours;
    props->opacity = m_opacity;
    return props.release();
}

bool CWBBitmapBase::ApplyProps(const SWBObjectProps& props)
{
    // The base class goes first, and if it refuses, nothing of the picture's own state is touched.
    if (!CWBObject::ApplyProps(props))
        return false;
    if (const auto* p = dynamic_cast<const SWBBitmapBaseObjectProps*>(&props)) {
        m_transparency = p->transparency != 0;
        m_colours = p->colours;
        m_opacity = p->opacity;
    }
    // The rebuild runs for plain props too, which carry no colours or opacity.
    m_picture.UpdateAdjustments(m_transparency, m_colours, m_crop, m_opacity);
    return true;
}

// Fields missing from the received props leave the present values alone. Unusable colours refuse
// the whole set before anything is changed; the conditional case looks at the transparency the
// object has now, not the one being received.
bool CWBBitmapBase::ApplyPictureProps(const SWBReceivedProps& props)
{
    if (props.badColoursTransparent || (props.badColoursIfTransparent && m_transparency))
        return false;
    // A missing crop is replaced by the present one. A crop that fails the test is skipped without
    // rejecting the other fields.
    const SWBRectF crop = props.crop.value_or(m_crop);
    // A crop the record could not keep is not taken from a peer either.
    if (IsStorableCrop(crop))
        m_crop = crop;
    m_transparency = props.transparency.value_or(m_transparency);
    if (props.colours)
        m_colours = *props.colours;
    if (props.opacity)
        m_opacity = std::min<uint8_t>(*props.opacity, 100);
    // One rebuild at the end covers whatever mix of fields arrived.
    m_picture.UpdateAdjustments(m_transparency, m_colours, m_crop, m_opacity);
    return true;
}
