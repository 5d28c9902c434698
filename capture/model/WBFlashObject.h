#pragma once
// CWBFlashObject: a Flash movie or a video placed on a page. No player exists here, so the
// object shows its last picture (or a placeholder picture when it has none) and keeps its movie
// bytes unchanged through saving, loading and meetings.

#include "capture/model/FlashMovieData.h"
#include "capture/model/WBImageObject.h"

#include <memory>

class CWBFlashObject : public CWBImageObject {
    DECLARE_SERIAL(CWBFlashObject)
public:
    CWBFlashObject() = default;
    CWBFlashObject(uint32_t objectId, IWBDocument* document, CWBImageData& picture, const RECT& rect,
        std::unique_ptr<CFlashMovieData> movie);
    CWBFlashObject(uint32_t newObjectId, const CWBFlashObject& source);

    void Serialize(CArchive& ar) override;
    bool IsExcludedFromMasterPage() const override { return true; }
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
    int32_t GetType() const override { return kTypeFlash; }
    uint32_t GetEditCapabilities() const override { return ~static_cast<uint32_t>(kEditRotate); }
    void GetFrameMargins(CRect& logicalMargins, CRect& deviceMargins) const override;
    bool IsFlash() const override { return true; }
    CWBObject* Clone(uint32_t newObjectId) const override;

    // Neither movie bytes nor a picture: nothing worth keeping.
    bool IsEmpty() const { return !m_movie && !m_picture.HasPicture(); }
    const CFlashMovieData* GetMovie() const { return m_movie.get(); }

    // What is shown for a movie that has no picture of its own.
    static CWBImageData& PlaceholderPicture();

private:
    std::shared_ptr<const CFlashMovieData> m_movie;
};
