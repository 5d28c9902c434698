// CPage: the page's background object.

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBBgrBitmap.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include <algorithm>
#include <span>

namespace {

CWBBgrBitmap* BackgroundOf(const CWBArray& objects)
{
    return dynamic_cast<CWBBgrBitmap*>(objects.GetBackgroundObject());
}

} // namespace

bool CPage::HasEmptyBackground() const
{
    const CWBBgrBitmap* background = BackgroundOf(m_objects);
    if (!background)
        return GetBackground() == nullptr;
    const SWBBackgroundProps& settings = background->GetBackgroundProps();
    return !background->GetPicture().HasPicture() && !settings.fillOn && !settings.gridOn;
}

void CPage::RefreshBackground(bool forced)
{
    if (CWBBgrBitmap* background = BackgroundOf(m_objects))
        background->UpdatePlacementRect(m_document, m_pageId, forced);
}

CWBImageData* CPage::GetBackgroundImageData() const
{
    CWBBgrBitmap* background = BackgroundOf(m_objects);
    return background ? &background->GetPicture() : nullptr;
}

bool CPage::GetBackgroundProps(SWBBackgroundProps& settings) const
{
    const CWBBgrBitmap* background = BackgroundOf(m_objects);
    if (!background)
        return false;
    settings = background->GetBackgroundProps();
    return true;
}

void CPage::SetBackgroundPicture(CWBImageData* picture, const SWBBackgroundProps& settings, bool replacePicture)
{
    if (!replacePicture || (picture && picture->HasPicture()) || settings.fillOn || settings.gridOn)
        m_objects.SetBackground(m_document, m_pageId, picture, settings, replacePicture);
    else
        m_objects.RemoveBackground();
    m_replayPosition = GetObjectCount();
    NotifyReplayRange();
    if (m_document)
        m_document->SetModifiedFlag(true);
    FlushRedraw(false, false);
}

void CPage::ResetBackground()
{
    CWBBgrBitmap* background = BackgroundOf(m_objects);
    if (background && (background->GetBackgroundProps().fillOn || background->GetBackgroundProps().gridOn))
        background->GetPicture().Reset(true, true, true);
    else
        m_objects.RemoveBackground();
    m_replayPosition = GetObjectCount();
    NotifyReplayRange();
    if (m_document)
        m_document->SetModifiedFlag(true);
    FlushRedraw(false, false);
}

void CPage::CreateDefaultBackground()
{
    if (GetBackground())
        return;
    SWBBackgroundProps settings;
    settings.fillOn = true;
    CWBImageData empty;
    m_objects.SetBackground(m_document, m_pageId, &empty, settings, true);
}

bool CPage::ApplyBackgroundSettingsMessage(const uint8_t* message, size_t length)
{
    namespace net = kavro::meetings;
    if (!message)
        return false;
    SWBBackgroundProps settings;
    if (length == 10) {
        settings.placement = message[9] != 0 ? SWBBackgroundProps::kFit : SWBBackgroundProps::kStretch;
    } else {
        const auto record = net::SNetMsg67::Parse(std::span<const uint8_t>(message, length));
        if (!record || static_cast<int32_t>(record->pageId) != m_pageId)
            return false;
        settings.pictureOpacity = std::min<uint8_t>(record->pictureOpacity, 100);
        settings.placement = record->placement > 3 ? SWBBackgroundProps::kFit : record->placement;
        settings.fillOn = record->fillOn != 0;
        settings.gridOn = record->gridOn != 0;
        settings.fillKind = record->fillKind > 1 ? 0 : record->fillKind;
        settings.fillColour = record->colours[0];
        settings.gradientTopColour = record->colours[1];
        settings.gradientBottomColour = record->colours[2];
        settings.gridStyle = record->gridStyle > 3 ? 0 : record->gridStyle;
        settings.gridColour = record->gridColour;
        settings.gridLineWidth = std::clamp<int>(record->gridLineWidth, 5, 200);
        settings.gridOpacity = std::min<uint8_t>(record->gridOpacity, 100);
    }
    SetBackgroundPicture(nullptr, settings, false);
    return true;
}
