// CWBDoc: pictures that arrive from a meeting, and picture files placed on a page.

#include "capture/document/WBDoc.h"

#include "capture/document/MovieSendWait.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/Page.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBFlashObject.h"
#include "capture/model/WBImageObject.h"
#include "platform/base/File.h"
#include "platform/gdi/EnhMetaHeader.h"
#include "platform/media/FlashHeaderReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>

namespace {

// Loads a picture store from received bytes: a picture file image, or the metafile block.
bool LoadPicture(CWBImageData& store, const std::vector<uint8_t>& bytes, bool metafile)
{
    if (bytes.empty())
        return false;
    return metafile ? store.SetMetafileFromBytes(bytes.data(), bytes.size())
                    : store.LoadFromBytes(bytes.data(), bytes.size());
}

// Picture files larger than this are not read for insertion.
constexpr ULONGLONG kMaxPictureFileBytes = CWBImageData::kMaxMetafileBytes;

// Where an inserted picture or movie of this size (page units) goes: brought down to the page's size when
// larger, keeping its shape, and centred on (x, y), or on the page when x or y is INT_MIN.
RECT PlaceOnPage(CSize size, CSize pageSize, int x, int y)
{
    if (pageSize.cx > 0 && pageSize.cy > 0 && (size.cx > pageSize.cx || size.cy > pageSize.cy)) {
        const double scale
            = std::min(static_cast<double>(pageSize.cx) / size.cx, static_cast<double>(pageSize.cy) / size.cy);
        size = CSize(std::max(1, static_cast<int>(size.cx * scale)), std::max(1, static_cast<int>(size.cy * scale)));
    }
    const int cx = x == INT_MIN ? pageSize.cx / 2 : x;
    const int cy = y == INT_MIN ? pageSize.cy / 2 : y;
    return RECT { cx - size.cx / 2, cy - size.cy / 2, cx - size.cx / 2 + size.cx, cy - size.cy / 2 + size.cy };
}

} // namespace

CSize CWBDoc::ShownSize(CSize pixels, int pageId) const
{
    // A calibrated board measures its pages in its receiver's units, often several to a pixel of
    // the screen the page fills: a picture's pixels take as many units, so that it shows at the
    // size a person sees there. On a page no wider than the screen, a unit is a pixel.
    const int screenWidth = m_host ? m_host->GetBoardScreenWidth() : 0;
    const int pageWidth = GetPageSize(pageId).cx;
    if (screenWidth <= 0 || pageWidth <= screenWidth)
        return pixels;
    const double units = static_cast<double>(pageWidth) / screenWidth;
    return CSize(static_cast<int>(std::lround(pixels.cx * units)), static_cast<int>(std::lround(pixels.cy * units)));
}

CWBObject* CWBDoc::CreateReceivedPicture(
    const std::vector<uint8_t>& bytes, bool metafile, bool movie, uint32_t objectId, int)
{
    CWBImageData store;
    if (!LoadPicture(store, bytes, metafile)) {
        if (bytes.empty())
            return nullptr;
        // A sender's picture that did not decode there either: shown empty, and its bytes kept
        // as they came, so that a save here keeps them as the sender's does.
        store.Reset(true, true, true);
        store.KeepUnreadBlocks(metafile ? std::vector<uint8_t> {} : bytes, metafile ? bytes : std::vector<uint8_t> {});
    }
    // A movie arrives as its picture only; without a player that is all it shows anyway.
    if (movie)
        return new CWBFlashObject(objectId, this, store, RECT {}, nullptr);
    return new CWBImageObject(objectId, this, store, RECT {}, 0, true);
}

bool CWBDoc::SetReceivedBackground(CPage& page, const std::vector<uint8_t>& bytes, bool metafile, bool fit)
{
    CWBImageData store;
    if (!LoadPicture(store, bytes, metafile))
        return false;
    SWBBackgroundProps settings;
    settings.placement = fit ? SWBBackgroundProps::kFit : SWBBackgroundProps::kStretch;
    page.SetBackgroundPicture(&store, settings, true);
    return true;
}

uint64_t CWBDoc::GetPendingPictureBytes() const
{
    uint64_t pending = 0;
    for (int i = 0; i < m_pages.GetSize(); ++i)
        pending += m_pages.GetAt(i)->PictureTransfers().GetPendingBytes();
    if (const CPage* master = GetMasterPage())
        pending += master->PictureTransfers().GetPendingBytes();
    return pending;
}

bool CWBDoc::InsertPictureFiles(const std::vector<CString>& paths, int x, int y, int pageId)
{
    bool placed = false;
    for (const CString& path : paths) {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
            continue;
        const ULONGLONG length = file.GetLength();
        if (length == 0 || length >= kMaxPictureFileBytes) {
            file.Abort();
            continue;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        const bool read = file.Read(bytes.data(), static_cast<UINT>(length)) == length;
        file.Abort();
        if (read && InsertPictureBytes(std::move(bytes), x, y, pageId))
            placed = true;
    }
    return placed;
}

bool CWBDoc::InsertMovieFile(const CString& path, int x, int y, int pageId)
{
    if (path.IsEmpty() || !CanPlaceOnPage(pageId))
        return false;
    CPage* page = pageId == -1 ? GetCurrentPage() : GetPageById(pageId);
    if (!page || page == GetMasterPage())
        return false;
    auto movie = CFlashMovieData::CreateFromFile(path, CFlashMovieData::kOther);
    if (!movie)
        return false;
    // The movie's own size when its header tells it, else 640 x 480; placed as pictures are.
    SFlashMovieHeader header;
    const std::span<const uint8_t> bytes(movie->GetBytes());
    const bool measured = ReadFlvHeader(bytes, header) || ReadSwfHeader(bytes, header);
    CSize size(640, 480);
    if (measured && header.width >= 1 && header.height >= 1 && header.width <= 16384 && header.height <= 16384)
        size = CSize(static_cast<int>(std::lround(header.width)), static_cast<int>(std::lround(header.height)));
    const RECT rect = PlaceOnPage(ShownSize(size, page->GetPageId()), GetPageSize(page->GetPageId()), x, y);
    CWBImageData noPicture;
    auto* object = new CWBFlashObject(NewObjectId(), this, noPicture, rect, std::move(movie));
    object->SetLayerId(GetActiveLayerOfPage(page->GetPageId()));
    object->SetTimeStamp(static_cast<int32_t>(GetElapsedMs()));
    // In a meeting the others get it with its first picture, as soon as a view shows it, or
    // with the picture it shows meanwhile when that one is late.
    if (GetMeetingState().inMeeting)
        m_movieSendWait->Hold(*object, page->GetPageId());
    page->AddObject(object, true, 0, -1);
    return true;
}

bool CWBDoc::SetPageBackground(const std::vector<uint8_t>& bytes)
{
    CPage* page = GetCurrentPage();
    if (!page || bytes.empty())
        return false;
    CWBImageData store;
    if (!store.LoadFromBytes(bytes.data(), bytes.size()))
        return false;
    SWBBackgroundProps settings;
    settings.placement = SWBBackgroundProps::kFit;
    page->SetBackgroundPicture(&store, settings, true);
    if (CWBObject* background = page->GetBackground())
        GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*background), *background, *page);
    return true;
}

bool CWBDoc::InsertPictureBytes(std::vector<uint8_t> bytes, int x, int y, int pageId)
{
    CPage* page = pageId == -1 ? GetCurrentPage() : GetPageById(pageId);
    if (!page || bytes.empty() || bytes.size() >= kMaxPictureFileBytes)
        return false;
    CWBImageData store;
    const bool loaded = ReadEnhMetaHeader(bytes.data(), bytes.size()) ? store.AttachMetafile(std::move(bytes), true)
                                                                      : store.LoadFromBytes(bytes.data(), bytes.size());
    const CSize size = store.GetPixelSize();
    if (!loaded || size.cx <= 0 || size.cy <= 0)
        return false;
    const RECT rect = PlaceOnPage(ShownSize(size, page->GetPageId()), GetPageSize(page->GetPageId()), x, y);
    auto* picture = new CWBImageObject(NewObjectId(), this, store, rect, 0, true);
    picture->SetLayerId(GetActiveLayerOfPage(page->GetPageId()));
    picture->SetTimeStamp(static_cast<int32_t>(GetElapsedMs()));
    page->AddObject(picture, true, 0, -1);
    // In a meeting the others get it as they get a pasted one.
    GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*picture), *picture, *page);
    return true;
}
