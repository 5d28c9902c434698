// CWB2View: movies on the shown page. A movie object gets its player the first time the view
// draws it; the view draws each movie's caption bar over the page and inserts movie files.

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBFlashObject.h"
#include "capture/view/FlashSupport.h"
#include "capture/view/WB2View.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"

#include <QPainter>
#include <QTimer>

#include <climits>
#include <optional>

void CWB2View::AttachMovies()
{
    CPage* page = CurrentPage();
    if (!page)
        return;
    for (CObject* item : page->GetObjects()) {
        auto* movie = dynamic_cast<CWBFlashObject*>(item);
        if (!movie || movie->GetDynamicImage() || !movie->GetMovie())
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
    std::optional<QPainter> painter;
    bool unattached = false;
    const CWBArray& objects = page->GetObjects();
    for (INT_PTR i = 0; i < objects.GetSize(); ++i) {
        // Every repaint looks: the type first, which costs far less than a cast on a page of
        // many thousand strokes.
        CWBObject* item = objects.GetAt(i);
        if (!item || item->GetType() != CWBObject::kTypeFlash)
            continue;
        auto* movie = dynamic_cast<CWBFlashObject*>(item);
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
    // Players start outside the painting.
    if (unattached && !m_movieAttachPosted && GetWidget()) {
        m_movieAttachPosted = true;
        QTimer::singleShot(0, GetWidget(), [this] {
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
            u"All Flash Formats (*.swf *.flv);;Flash File (*.swf);;Flash Movie (*.flv);;All Files (*)", CString(),
            path))
        return;
    if (!m_doc->InsertMovieFile(path, INT_MIN, INT_MIN, page->GetPageId()))
        MessageBeep();
}
