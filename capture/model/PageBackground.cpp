// CPage: the page's background object.

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBBgrBitmap.h"

#include <algorithm>
#include <span>

namespace {

// Null means either no background object or one of another class; callers that must tell these
// apart also ask GetBackground().
CWBBgrBitmap* BackgroundOf(const CWBArray& objects)
{
    return dynamic_cast<CWBBgrBitmap*>(objects.GetBackgroundObject());
}

} // namespace

bool CPage::HasEmptyBackground() const
{
    const CWBBgrBitmap* background = BackgroundOf(m_objects);
    // A background of another class counts as not empty, since its content can't be read here.
    if (!background)
        return GetBackground() == nullptr;
    const SWBBackgroundProps& settings = background->GetBackgroundProps();
    return !background->GetPicture().HasPicture() && !settings.fillOn && !settings.gridOn;
}

void CPage::RefreshBackground(bool forced)
{
    // The page's own size (the board's for a page without one): a page is attached before it is
    // in its document's list, where its id would find no page or another.
    if (CWBBgrBitmap* background = BackgroundOf(m_objects))
        background->UpdatePlacementRect(CSize(GetWidth(true), GetHeight(true)), forced);
}

CWBImageData* CPage::GetBackgroundImageData() const
{
    CWBBgrBitmap* background = BackgroundOf(m_objects);
    // This is the background's own picture, not a copy, so despite the const method a caller can
    // change the page through it.
    return background ? &background->GetPicture() : nullptr;
}

bool CPage::GetBackgroundProps(SWBBackgroundProps& settings) const
{
    const CWBBgrBitmap* background = BackgroundOf(m_objects);
    // On false, settings keeps whatever the caller put in it.
    if (!background)
        return false;
    settings = background->GetBackgroundProps();
    return true;
}

void CPage::SetBackgroundPicture(CWBImageData* picture, const SWBBackgroundProps& settings, bool replacePicture)
{
    // The object is removed only when a replacement brings no picture, fill or grid. A null
    // picture with gridOn still reaches SetBackground, as does any call with replacePicture false.
    if (!replacePicture || (picture && picture->HasPicture()) || settings.fillOn || settings.gridOn)
        m_objects.SetBackground(m_document, m_pageId, picture, settings, replacePicture);
    else
        m_objects.RemoveBackground();
    // Both branches come here, so the replay catches up with the object list before the listener
    // hears.
    m_replay.AfterObjectsChanged();
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    FlushRedraw(false, false);
}

void CPage::ResetBackground()
{
    CWBBgrBitmap* background = BackgroundOf(m_objects);
    // Fill or grid must outlive the picture: with a picture and a grid only the picture is reset,
    // with a picture alone the whole object goes.
    if (background && (background->GetBackgroundProps().fillOn || background->GetBackgroundProps().gridOn))
        background->GetPicture().Reset(true, true, true);
    else
        m_objects.RemoveBackground();
    m_replay.AfterObjectsChanged();
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    FlushRedraw(false, false);
}

void CPage::CreateDefaultBackground()
{
    // A background of any class stops the default, so repeated calls change nothing.
    if (GetBackground())
        return;
    SWBBackgroundProps settings;
    settings.fillOn = true;
    CWBImageData empty;
    m_objects.SetBackground(m_document, m_pageId, &empty, settings, true);
}
