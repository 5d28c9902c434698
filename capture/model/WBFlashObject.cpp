#include "capture/model/WBFlashObject.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBObjectCallbackInterface.h"
#include "capture/model/WBObjectEvent.h"
#include "platform/base/Archive.h"
#include "platform/gdi/Rgn.h"
#include "platform/gdiplus/Bitmap.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>

IMPLEMENT_SERIAL(CWBFlashObject, CWBImageObject, 0)

namespace {

const char16_t kEndTag[] = u"FlashE";

} // namespace

CWBFlashObject::CWBFlashObject(uint32_t objectId, IWBDocument* document, CWBImageData& picture, const RECT& rect,
    std::unique_ptr<CFlashMovieData> movie)
    : CWBImageObject(objectId, document, picture, rect, 0, true)
    , m_movie(std::move(movie))
{
}

CWBFlashObject::CWBFlashObject(uint32_t newObjectId, const CWBFlashObject& source)
    : CWBImageObject(newObjectId, source)
    , m_movie(source.m_movie) // the bytes never change: copies share them
{
}

CWBFlashObject::~CWBFlashObject()
{
    // The player goes first: it must not hand a picture to an object being taken apart.
    m_source.reset();
}

void CWBFlashObject::SetDynamicImage(std::unique_ptr<IBgrImageDynamicImage> source, IWBObjectCallbackInterface* page)
{
    m_source = std::move(source);
    m_page = page;
    m_previewsHaveFrame = false;
    if (m_source)
        m_source->SetCallback(this);
}

void CWBFlashObject::OnFrameChanged(const QImage& frame)
{
    if (frame.isNull())
        return;
    // Shared, not copied, when the frame is already 32-bit ARGB (the player's are).
    m_picture.AttachBitmap(std::make_unique<Gdiplus::Bitmap>(frame, Gdiplus::PixelFormat32bppARGB), true, 0);
    if (m_page) {
        const RECT area { m_rect.left - 2, m_rect.top - 2, m_rect.right + 2, m_rect.bottom + 2 };
        m_page->InvalidateObjectRect(this, area, !m_previewsHaveFrame);
        m_previewsHaveFrame = true;
    }
    SendIfPending();
}

void CWBFlashObject::OnNoPicture() { SendIfPending(); }

void CWBFlashObject::SendIfPending()
{
    if (!m_sendPending || !m_page)
        return;
    m_sendPending = false;
    m_page->OnReadyToSend(this);
}

bool CWBFlashObject::OnObjectEvent(const SWBObjectEvent& event)
{
    if (!m_source)
        return false;
    switch (event.code) {
    case 105:
    case SWBObjectEvent::kShowMovie:
    case SWBObjectEvent::kHideMovie:
    case 316:
        return m_source->HandleEvent(event);
    default:
        if (event.code >= SWBObjectEvent::kFirstMovieCommand && event.code <= 311)
            return m_source->HandleEvent(event);
        return false;
    }
}

CString CWBFlashObject::GetCaption() const
{
    CString caption = m_movie ? m_movie->GetName() : CString();
    const bool cannotPlay = !m_movie || (m_source && !m_source->CanPlay());
    if (cannotPlay)
        caption = caption.IsEmpty() ? CString(u"This movie cannot play here")
                                    : caption + CString(u" \u2014 cannot play here");
    return caption;
}

void CWBFlashObject::DrawCaption(QPainter& painter, const QRect& device) const
{
    // A bar 22 pixels high, 3 above the movie (movies do not turn).
    painter.save();
    painter.translate(device.topLeft());
    const QRectF bar(0, -25, device.width(), 22);
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    fill.setColorAt(0.0, QColor(0xA9, 0xA9, 0xA9));
    fill.setColorAt(0.2, QColor(0x69, 0x69, 0x80));
    fill.setColorAt(0.4, QColor(0xA9, 0xA9, 0xA9));
    fill.setColorAt(0.6, QColor(0xC0, 0xC0, 0xC0));
    fill.setColorAt(1.0, QColor(0xA9, 0xA9, 0xA9));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(bar, fill);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(QColor(0x60, 0x60, 0x80));
    const QRectF text = bar.adjusted(6, 3, -4, 0);
    const QString caption = QString::fromStdU16String(GetCaption().str());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        painter.fontMetrics().elidedText(caption, Qt::ElideRight, int(text.width())));
    painter.restore();
}

CWBObject* CWBFlashObject::Clone(uint32_t newObjectId) const
{
    auto copy = std::make_unique<CWBFlashObject>(newObjectId, *this);
    if (copy->GetPicture().CopyFailed())
        return nullptr;
    copy->SetHyperlink(m_hyperlink);
    return copy.release();
}

void CWBFlashObject::GetFrameMargins(CRect& logicalMargins, CRect& deviceMargins) const
{
    // Room for the caption bar above the movie.
    logicalMargins.SetRectEmpty();
    deviceMargins = CRect(5, 29, 5, 5);
}

void CWBFlashObject::Serialize(CArchive& ar)
{
    CWBObject::Serialize(ar);
    if (ar.IsStoring()) {
        // The movie itself when there are movie bytes: its player shows it again. Without them
        // the object is a placeholder that keeps its last picture (also one whose bytes did not
        // decode, written back as they were) after an empty movie record. A copy within the
        // program keeps the movie's last picture after its bytes, which the reader takes back.
        const bool movie = m_movie && !m_movie->GetBytes().empty();
        const bool picture = m_picture.HasPicture() || m_picture.GetUnreadBlocks();
        const bool placeholder = !movie || (DocumentStoreWithinProgram && picture);
        const bool hasPicture = placeholder && picture;
        ar << static_cast<int>(m_timeStamp) << m_hyperlink << BYTE { 1 } // marker
           << static_cast<BYTE>(placeholder ? 1 : 0) << static_cast<BYTE>(hasPicture ? 1 : 0);
        CFlashMovieData::WriteTo(movie ? m_movie.get() : nullptr, ar);
        if (hasPicture)
            CWBBitmapBase::Serialize(ar);
        ar << CString(kEndTag);
        return;
    }
    const int version = DocumentLoadVersion;
    int time;
    BYTE marker;
    ar >> time >> m_hyperlink >> marker;
    m_timeStamp = 0;
    m_movie.reset();
    m_picture.Reset(true, true, true);
    if (marker == 0)
        return;
    BYTE placeholder = 0, hasPicture = 0;
    if (version >= 783)
        ar >> placeholder >> hasPicture;
    if (version >= 783 || OldFileHasFlashMovies)
        m_movie = CFlashMovieData::ReadFrom(ar);
    // Earlier saves of this program put the picture after the movie bytes too, flagged as a
    // placeholder's: the flags say whether it is there, whatever the movie record held.
    if (placeholder && hasPicture)
        CWBBitmapBase::Serialize(ar);
    // The end tag is read and not checked: a damaged tag costs neither the movie nor the
    // document, and the next record starts right after it.
    if (version >= 783) {
        CString tag;
        ar >> tag;
    }
}

CWBImageData& CWBFlashObject::PlaceholderPicture()
{
    static CWBImageData* placeholder = [] {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(160, 120, Gdiplus::PixelFormat32bppARGB);
        QImage& image = bitmap->QtImage();
        image.fill(QColor(0x69, 0x69, 0x80));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
        painter.drawPolygon(QPolygon({ QPoint(62, 38), QPoint(62, 82), QPoint(102, 60) }));
        painter.end();
        auto* store = new CWBImageData;
        store->AttachBitmap(std::move(bitmap), true, 0);
        return store;
    }();
    return *placeholder;
}

void CWBFlashObject::Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight,
    bool showLinkMarks, bool selected, bool thinPoints, double zoom)
{
    if (m_picture.HasPicture()) {
        CWBImageObject::Draw(dc, pageObjects, plain, pageWidth, pageHeight, showLinkMarks, selected, thinPoints, zoom);
        return;
    }
    if (!dc || !dc->RectVisible(&m_rect))
        return;
    const float crop[4] = { 0, 0, 1, 1 };
    dc->DrawImage(&PlaceholderPicture(), &m_rect, crop, true, m_angle, 0, showLinkMarks && !m_hyperlink.IsEmpty(),
        false, m_mirrored, false, 100);
}
