#pragma once
// CWBImageData: the picture store of every picture object and page background. It holds the
// picture as a bitmap or as an enhanced metafile (kept as its bits), derives what is drawn from
// it (a rasterised copy, a copy with colours keyed out) and encodes it for the document file.
// The bytes a bitmap was decoded from are kept while the picture is unchanged, so saving writes
// them back as they were instead of encoding the picture again (lossily, for JPEG) each time.
// Blocks of a document record that did not decode are kept the same way, until the picture is
// replaced, so that a save does not lose what another reader might still make out.

#include "capture/model/WBRectF.h"
#include "platform/base/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Gdiplus {
class Bitmap;
class Graphics;
}

class CWBImageData {
public:
    // Enhanced-metafile bits are refused from this size on, on reading and on insertion.
    static constexpr uint32_t kMaxMetafileBytes = 80000000;
    // Tag of the compressed metafile block; tag 0 is a raw block (read only).
    static constexpr uint16_t kCompressedMetafileTag = 2202;

    CWBImageData();
    ~CWBImageData();
    CWBImageData(const CWBImageData&) = delete;
    CWBImageData& operator=(const CWBImageData&) = delete;

    bool HasPicture() const { return m_display || !m_metafile.empty(); }
    bool HasMetafile() const { return !m_metafile.empty() || !m_keptAsideMetafile.empty(); }
    bool HasDisplayBitmap() const { return m_display != nullptr; }
    bool HasKeptAsideMetafile() const { return !m_keptAsideMetafile.empty(); }
    Gdiplus::Bitmap* GetDisplayBitmap() const { return m_display.get(); }
    uint8_t GetKind() const { return m_kind; }
    void SetKind(uint8_t kind) { m_kind = kind; }
    int64_t GetIdentity() const { return m_identity; }

    void AttachBitmap(std::unique_ptr<Gdiplus::Bitmap> bitmap, bool resetMetafiles, uint8_t kind);
    // Takes enhanced-metafile bits; false (nothing changed) when they are no metafile or too large.
    bool AttachMetafile(std::vector<uint8_t> bits, bool resetBitmaps);
    void TakeFrom(CWBImageData& other);
    // False when the picture could not be reproduced.
    bool CopyFrom(const CWBImageData& other);
    void Reset(bool bitmaps, bool metafiles, bool dynamicPicture);
    bool CopyFailed() const { return m_copyFailed; }

    // The bitmap and metafile blocks of a record, as read, when they did not decode.
    struct SUnreadBlocks {
        std::vector<uint8_t> bitmap;
        std::vector<uint8_t> metafile;
    };
    // Keeps the blocks with this picture; attaching, taking or resetting a picture drops them,
    // copies share them.
    void KeepUnreadBlocks(std::vector<uint8_t> bitmap, std::vector<uint8_t> metafile);
    const SUnreadBlocks* GetUnreadBlocks() const { return m_unread.get(); }

    // Decodes a picture file image (any format the codecs read); kind 0.
    bool LoadFromBytes(const uint8_t* bytes, size_t count);
    // The metafile block of the document record (compressed, or raw with tag 0).
    bool SetMetafileFromBytes(const uint8_t* bytes, size_t count);
    // The compressed metafile block; level as zlib's (-1 its default). interrupted is asked
    // between pieces of the compression and makes it fail when it answers true.
    bool GetMetafileBits(std::vector<uint8_t>& block, int level, const std::function<bool()>& interrupted = {}) const;
    const std::vector<uint8_t>& GetMetafile() const { return m_metafile.empty() ? m_keptAsideMetafile : m_metafile; }
    // The bitmap as a file image: the bytes it was decoded from while it is unchanged, else
    // PNG when it has transparent pixels and JPEG of quality 60 when it has none.
    bool SaveBitmap(std::vector<uint8_t>& bytes);

    CSize GetPixelSize() const;
    bool GetBitmapSize(int& width, int& height) const;
    bool GetPixel(int x, int y, uint32_t& argb) const;

    void RasterizeMetafile(bool fromKeptAside);
    void RasterizeAndKeepMetafile();

    // Rebuilds the display bitmap when the adjustments asked differ from those it reflects.
    bool UpdateAdjustments(bool transparency, const std::vector<uint32_t>& colours, const SWBRectF& crop, int opacity);

    // Draws into the graphics: crop is x, y, width, height as fractions of the picture.
    // Returns false when nothing was drawn. fromThumbnail draws a small copy of the picture
    // instead, for a display where the picture is small (see UsesThumbnail).
    bool Draw(Gdiplus::Graphics& graphics, const RECT& destination, const SWBRectF& crop, int angle, bool mirror,
        bool showCroppedPart, int opacity, bool fromThumbnail = false);
    // Whether a picture drawn unrotated on a display over this many device pixels is drawn
    // from its thumbnail: below the "FastThumbnailsThreshold" setting both ways.
    static bool UsesThumbnail(bool display, int angle, int deviceWidth, int deviceHeight);
    // The thumbnail's pixel size for a picture of this size: fitted into a square of the
    // "FastThumbnailsSize" setting keeping its aspect when larger, else its own size.
    static CSize ThumbnailSize(CSize picture);

    // Whether the process may take in more pictures: its private memory is below percent of the
    // physical memory (the "PercentPhysMemForImg" setting when percent is negative). True when
    // either is unknown.
    static bool IsImageMemoryAvailable(int percent);
    static bool HasImageMemory(uint64_t privateBytes, uint64_t physicalBytes, int percent);

    // Draws enhanced-metafile bits over a bitmap; the platform's metafile player unless another
    // is installed (tests; an empty one puts the platform's back). A metafile the player cannot
    // draw shows a placeholder.
    using MetafilePlayer = std::function<bool(const std::vector<uint8_t>& bits, Gdiplus::Bitmap& target)>;
    static void SetMetafilePlayer(MetafilePlayer player);

    // The number of pixels a rasterised metafile may have at most.
    static void SetPixelBudget(int64_t pixels);
    static CSize ScaleToPixelBudget(int width, int height);

private:
    struct SAdjustmentKey {
        std::vector<uint32_t> colours;
        bool transparency = false;
        SWBRectF crop { 0, 0, 1, 1 };
        int opacity = 100;
    };
    bool NeedsRebuild(bool transparency, const std::vector<uint32_t>& colours, const SWBRectF& crop, int opacity) const;
    void KeyOutColours(const std::vector<uint32_t>& colours);

    int64_t m_identity = 0;
    std::unique_ptr<Gdiplus::Bitmap> m_display;
    std::unique_ptr<Gdiplus::Bitmap> m_unadjusted;
    SAdjustmentKey m_key;
    std::vector<uint8_t> m_metafile;
    std::vector<uint8_t> m_keptAsideMetafile;
    // What a metafile without a display bitmap is drawn from, made at its first drawing; never
    // written, so the document keeps the metafile alone.
    std::unique_ptr<Gdiplus::Bitmap> m_metafileRaster;
    // The small copy drawn in place of a picture drawn small, and the picture it was made from
    // (the cache key of its pixels).
    std::unique_ptr<Gdiplus::Bitmap> m_thumbnail;
    int64_t m_thumbnailKey = 0;
    // The file image the raster picture was decoded from; empty once it no longer matches.
    std::vector<uint8_t> m_encoded;
    std::shared_ptr<const SUnreadBlocks> m_unread;
    uint8_t m_kind = 0;
    bool m_copyFailed = false;
};
