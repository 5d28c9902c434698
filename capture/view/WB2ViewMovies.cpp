// CWB2View: movies on the shown page. A movie object gets its player the first time the view
// draws it in sight (a player starts a helper process); the view draws each movie's caption bar
// over the page and inserts movie files.

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBFlashObject.h"
#include "capture/view/FlashSupport.h"
#include "capture/view/WB2View.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"

#include <QPainter>

#include <climits>
#include <optional>

namespace {

// The page's objects are looked at for every piece of stroke drawn: the kind is asked first,
// as a cast through a type name for each of many thousand strokes holds up the pen.
CWBFlashObject* AsMovie(CObject* item)
{
    auto* object = static_cast<CWBObject*>(item);
    return object && object->GetType() == CWBObject::kTypeFlash ? dynamic_cast<CWBFlashObject*>(object) : nullptr;
}

} // namespace

void CWB2View::AttachMovies()
{
    CPage* page = CurrentPage();
    if (!page)
        return;
    CRect client;
    GetClientRect(&client);
    const QRect inSight(client.left, client.top, client.Width(), client.Height());
    for (CObject* item : page->GetObjects()) {
        auto* movie = AsMovie(item);
        if (!movie || movie->GetDynamicImage() || !movie->GetMovie() || !page->IsObjectShown(movie))
            continue;
        // Movies scrolled or zoomed out of sight get theirs when they come into it.
        const RECT rect = movie->GetRect();
        const POINT topLeft = MapPageToClient(POINT { rect.left, rect.top });
        const POINT bottomRight = MapPageToClient(POINT { rect.right, rect.bottom });
        if (!QRect(QPoint(topLeft.x, topLeft.y), QPoint(bottomRight.x, bottomRight.y)).normalized().intersects(inSight))
            continue;
        // Whether it plays shows in its caption: the view repaints when that is known.
        movie->SetDynamicImage(std::make_unique<CFlashSupport>(movie->ShareMovie(), [this] { InvalidateAll(); }), page);
    }
}

void CWB2View::DrawMovieCaptions(QImage& target, const QRect& area)
{
    CPage* page = CurrentPage();
    if (!page)
        return;
    if (m_noMovies.page == page && m_noMovies.objects == page->GetObjectCount())
        return;
    std::optional<QPainter> painter;
    bool unattached = false;
    bool any = false;
    for (CObject* item : page->GetObjects()) {
        auto* movie = AsMovie(item);
        any = any || movie;
        if (!movie || !page->IsObjectShown(movie))
            continue;
        const RECT rect = movie->GetRect();
        const POINT topLeft = MapPageToClient(POINT { rect.left, rect.top });
        const POINT bottomRight = MapPageToClient(POINT { rect.right, rect.bottom });
        const QRect device = QRect(QPoint(topLeft.x, topLeft.y), QPoint(bottomRight.x, bottomRight.y)).normalized();
        if (!device.adjusted(0, -25, 0, 0).intersects(area))
            continue;
        unattached = unattached || (!movie->GetDynamicImage() && movie->GetMovie());
        if (!painter) {
            painter.emplace(&target);
            painter->setClipRect(area);
        }
        movie->DrawCaption(*painter, device);
    }
    m_noMovies = any ? SNoMovies() : SNoMovies { page, page->GetObjectCount() };
    // Players start outside the painting.
    if (unattached && !m_movieAttachPosted && GetWidget()) {
        m_movieAttachPosted = true;
        PostCall([this] {
            m_movieAttachPosted = false;
            AttachMovies();
        });
    }
}

void CWB2View::OnAddFlash()
{
    CPage* page = CurrentPage();
    if (!page || !m_doc || m_doc->IsMasterPageMode() || !GetCommandState().canAnnotate
        || page->IsCurrentLayerBlocked(true, true))
        return;
    CString path;
    if (!CFileDialog::Prompt(this, true, u"Add Flash File",
            u"All Flash Formats (*.swf *.flv);;Flash File (*.swf);;Flash Movie (*.flv);;All Files (*)", CString(), path,
            CFileDialog::kMovies))
        return;
    if (!m_doc->InsertMovieFile(path, INT_MIN, INT_MIN, page->GetPageId()))
        MessageBeep();
}
