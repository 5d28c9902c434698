/*
 * Places a stored picture on a page as an object with rectangle, angle, crop and opacity. The
 * constructor takes the picture over or copies it, Draw passes it to the device if it is visible,
 * and Clone duplicates it with its hyperlink.
 */
#include "capture/model/WBImageObject.h"

#include "capture/model/WBDC.h"
#include "capture/model/WBDocument.h"
#include "platform/base/Archive.h"
#include "platform/gdi/Rgn.h"

IMPLEMENT_SERIAL(CWBImageObject, CWBBitmapBase, 0)

CWBImageObject::CWBImageObject(
    uint32_t objectId, IWBDocument* document, CWBImageData& picture, const RECT& rect, int32_t angle, bool take)
    : CWBBitmapBase(objectId, document, take ? &picture : nullptr)
{
    if (!take)
        m_picture.CopyFrom(picture);
    m_rect = rect;
    m_anchor = CPoint(rect.left, rect.top);
    m_angle = angle;
    m_initialSize = CSize(m_rect.Width(), m_rect.Height());
}

CWBImageObject::CWBImageObject(uint32_t newObjectId, const CWBImageObject& source)
    : CWBBitmapBase(newObjectId, source)
{
}

void CWBImageObject::Serialize(CArchive& ar) { CWBBitmapBase::Serialize(ar); }

void CWBImageObject::Draw(CWBDC* dc, CWBArray*, bool, int, int, bool showLinkMarks, bool, bool, double)
{
    if (!dc)
        return;
    // A rotated picture can reach beyond m_rect, so its region is tested against the clip instead
    // of the rectangle.
    if (m_angle != 0) {
        CRgn region;
        if (!GetRegion(region) || !dc->ClipIntersectsRegion(&region))
            return;
    } else if (!dc->RectVisible(&m_rect)) {
        return;
    }
    const float crop[4] = { m_crop.x, m_crop.y, m_crop.width, m_crop.height };
    dc->DrawImage(&m_picture, &m_rect, crop, false, m_angle, 0, showLinkMarks && !m_hyperlink.IsEmpty(), false,
        m_mirrored, false, m_opacity);
}

bool CWBImageObject::ApplyReceivedProps(const SWBReceivedProps& props)
{
    if (!CWBObject::ApplyReceivedProps(props))
        return false;
    return ApplyPictureProps(props);
}

CWBObject* CWBImageObject::Clone(uint32_t newObjectId) const
{
    auto copy = std::make_unique<CWBImageObject>(newObjectId, *this);
    // A constructor returns nothing, so the flag set by CopyFrom tells of a failed copy; the
    // incomplete object is freed and the caller gets null.
    if (copy->GetPicture().CopyFailed())
        return nullptr;
    copy->SetHyperlink(m_hyperlink);
    return copy.release();
}
