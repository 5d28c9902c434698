#pragma once
// CWBFlashObject: a Flash movie or a video placed on a page. A player attached from above (its
// live source) hands over the movie's pictures; the object keeps the latest as its picture and
// asks its page to repaint it. Without a player it shows its last picture (or a placeholder
// picture when it has none). The movie bytes stay unchanged through saving, loading and meetings.

#include "capture/model/BgrImageDynamicImage.h"
#include "capture/model/FlashMovieData.h"
#include "capture/model/WBImageObject.h"

#include <memory>

class IWBObjectCallbackInterface;
class QPainter;
class QRect;

class CWBFlashObject : public CWBImageObject, public IBgrImageCallback {
    DECLARE_SERIAL(CWBFlashObject)
public:
    CWBFlashObject() = default;
    CWBFlashObject(uint32_t objectId, IWBDocument* document, CWBImageData& picture, const RECT& rect,
        std::unique_ptr<CFlashMovieData> movie);
    CWBFlashObject(uint32_t newObjectId, const CWBFlashObject& source);
    ~CWBFlashObject() override;

    void Serialize(CArchive& ar) override;
    bool IsExcludedFromMasterPage() const override { return true; }
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
    int32_t GetType() const override { return kTypeFlash; }
    uint32_t GetEditCapabilities() const override { return ~static_cast<uint32_t>(kEditRotate); }
    void GetFrameMargins(CRect& logicalMargins, CRect& deviceMargins) const override;
    bool IsFlash() const override { return true; }
    CWBObject* Clone(uint32_t newObjectId) const override;
    // Playback events go to the live source; without one nothing is handled.
    bool OnObjectEvent(const SWBObjectEvent& event) override;
    // The caption bar above the movie on the screen, for the movie's area in device pixels: the
    // movie's name, and whether it cannot play here.
    void DrawCaption(QPainter& painter, const QRect& device) const;

    // Attaches the player; the object owns it. page is told the area each new picture changes.
    void SetDynamicImage(std::unique_ptr<IBgrImageDynamicImage> source, IWBObjectCallbackInterface* page);
    IBgrImageDynamicImage* GetDynamicImage() const { return m_source.get(); }
    void OnFrameChanged(const QImage& frame) override;
    void OnNoPicture() override;
    // A movie placed during a meeting goes to the others with its first picture, which its
    // player gives once a view shows it: until then it waits.
    void SetSendPending(bool pending) { m_sendPending = pending; }
    bool IsSendPending() const { return m_sendPending; }
    // What the caption says.
    CString GetCaption() const;

    // Neither movie bytes nor a picture: nothing worth keeping.
    bool IsEmpty() const { return !m_movie && !m_picture.HasPicture(); }
    const CFlashMovieData* GetMovie() const { return m_movie.get(); }
    std::shared_ptr<const CFlashMovieData> ShareMovie() const { return m_movie; }

    // What is shown for a movie that has no picture of its own.
    static CWBImageData& PlaceholderPicture();

private:
    std::shared_ptr<const CFlashMovieData> m_movie;
    std::unique_ptr<IBgrImageDynamicImage> m_source;
    IWBObjectCallbackInterface* m_page = nullptr;
    // The page lists show the player's first picture; later ones only the page views.
    bool m_previewsHaveFrame = false;
    bool m_sendPending = false;
    void SendIfPending();
};
