/*
 * Stores one picture as a bitmap, as metafile bits or as both, and derives from it what is drawn
 * and what is saved. Bitmaps end in m_display; a metafile stays in m_metafile until an adjustment
 * needs pixels, then moves to m_keptAsideMetafile while its raster becomes m_display.
 * UpdateAdjustments rebuilds m_display from that metafile or from m_unadjusted, so earlier
 * adjustments do not pile up. Draw applies crop, opacity, angle and mirroring itself and leaves
 * the stored picture alone. The metafile player, the pixel budget and the compression lock are
 * shared by all stores of the process.
 */
#include "capture/model/WBImageData.h"

#include "capture/model/PictureSettings.h"
#include "platform/base/RoundToInt.h"
#include "platform/gdi/EnhMetaHeader.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/ImageAttributes.h"
#include "platform/gdiplus/Metafile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

bool PlayWithThePlatform(const std::vector<uint8_t>& bits, Gdiplus::Bitmap& target)
{
    return Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), target.QtImage());
}

CWBImageData::MetafilePlayer& Player()
{
    static CWBImageData::MetafilePlayer player = PlayWithThePlatform;
    return player;
}

int64_t& PixelBudget()
{
    static int64_t budget = 700 * 1024;
    return budget;
}

// Only one metafile is compressed at a time.
std::mutex& CompressionLock()
{
    static std::mutex lock;
    return lock;
}

// Brings a 64-bit measure into the range of a non-negative int: negative values become 0, larger
// ones INT32_MAX.
int Clamp(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// Gives an independent copy of the pixels in the format asked, or null when the bitmap could not
// be made.
std::unique_ptr<Gdiplus::Bitmap> CopyOf(const Gdiplus::Bitmap& source, Gdiplus::PixelFormat format)
{
    auto copy = std::make_unique<Gdiplus::Bitmap>(source.QtImage(), format);
    if (copy->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    return copy;
}

// Compares red, green and blue alone; a difference in the top byte does not count as another
// colour.
bool SameRgb(uint32_t a, uint32_t b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }

// What a metafile that cannot be played shows: a grey frame crossed from corner to corner, so the
// picture keeps its place and is seen to be missing rather than blank.
void DrawUnplayablePicture(QImage& image)
{
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A hundredth of the shorter side, at least one pixel: 800 x 600 gives a pen of 6.
    const int pen = std::max(1, std::min(image.width(), image.height()) / 100);
    painter.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), pen));
    // The pen is centred on the line it follows, so the box is inset by half its width to keep the
    // whole frame inside the image.
    const QRectF box = QRectF(image.rect()).adjusted(pen / 2.0, pen / 2.0, -pen / 2.0, -pen / 2.0);
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

constexpr uint16_t kRawMetafileTag = 0;
// Two bytes of tag, then four bytes holding the size of the uncompressed metafile.
constexpr size_t kMetafileBlockHeader = 6;

} // namespace

CWBImageData::CWBImageData() = default;
CWBImageData::~CWBImageData() = default;

void CWBImageData::SetMetafilePlayer(MetafilePlayer player)
{
    Player() = player ? std::move(player) : MetafilePlayer(PlayWithThePlatform);
}

void CWBImageData::SetPixelBudget(int64_t pixels) { PixelBudget() = std::max<int64_t>(1, pixels); }

// Shrinks a size to the pixel budget keeping its aspect; sizes within the budget come back
// unchanged, and an empty one gives 0 x 0, on which RasterizeMetafile gives up.
CSize CWBImageData::ScaleToPixelBudget(int width, int height)
{
    if (width <= 0 || height <= 0)
        return CSize(0, 0);
    const int64_t budget = PixelBudget();
    if (int64_t(width) * height <= budget)
        return CSize(width, height);
    // From height * width = budget and the old aspect. With the budget of 716800, 2000 x 1000
    // gives the root of 358400, cut to 598, and a width of 1196: 715208 pixels.
    const int64_t newHeight = static_cast<int64_t>(std::sqrt(static_cast<double>(budget) * height / width));
    const int64_t newWidth = RoundedMulDiv64(newHeight, width, height, 0);
    return CSize(Clamp(std::max<int64_t>(newWidth, 1)), Clamp(std::max<int64_t>(newHeight, 1)));
}

// Replaces the bitmap and what was derived from it. With resetMetafiles false the metafile stays
// beside the new bitmap, which is then what gets drawn.
void CWBImageData::AttachBitmap(std::unique_ptr<Gdiplus::Bitmap> bitmap, bool resetMetafiles, uint8_t kind)
{
    m_display.reset();
    m_unadjusted.reset();
    m_encoded.clear();
    m_unread.reset();
    // The default key means full crop, opacity 100 and no colours, so the next UpdateAdjustments
    // compares with an untouched picture.
    m_key = {};
    if (resetMetafiles) {
        m_metafile.clear();
        m_keptAsideMetafile.clear();
        m_metafileRaster.reset();
    }
    m_display = std::move(bitmap);
    m_kind = kind;
}

bool CWBImageData::AttachMetafile(std::vector<uint8_t> bits, bool resetBitmaps)
{
    // Tested before any member is touched, so a refusal leaves the old picture in place. A size of
    // exactly kMaxMetafileBytes is refused too.
    if (bits.empty() || bits.size() >= kMaxMetafileBytes || !ReadEnhMetaHeader(bits.data(), bits.size()))
        return false;
    m_keptAsideMetafile.clear();
    m_metafileRaster.reset();
    m_unread.reset();
    // Without this a bitmap already held stays and takes precedence in Draw and GetPixelSize.
    if (resetBitmaps) {
        m_display.reset();
        m_unadjusted.reset();
        m_encoded.clear();
        m_key = {};
    }
    m_metafile = std::move(bits);
    return true;
}

// Moves the picture over without copying pixels and leaves the other store empty. It must be a
// different object, since the first Reset empties this one.
void CWBImageData::TakeFrom(CWBImageData& other)
{
    Reset(true, true, true);
    m_display = std::move(other.m_display);
    m_metafile = std::move(other.m_metafile);
    m_encoded = std::move(other.m_encoded);
    m_unread = std::move(other.m_unread);
    m_kind = other.m_kind;
    other.Reset(true, true, true);
}

// Copies the pixels and the metafile bits, so later changes to either store do not reach the
// other. Copying an empty store succeeds; only a bitmap that could not be reproduced counts as a
// failure.
bool CWBImageData::CopyFrom(const CWBImageData& other)
{
    Reset(true, true, true);
    bool ok = true;
    if (other.m_display) {
        m_display = CopyOf(*other.m_display, other.m_display->GetPixelFormat());
        ok = m_display != nullptr;
        m_kind = other.m_kind;
        // The same picture: its file image still describes it when the other's is unadjusted.
        if (ok && !other.m_unadjusted)
            m_encoded = other.m_encoded;
    }
    // GetMetafile falls back on the kept-aside bits, so a metafile set aside in the source becomes
    // the working metafile of the copy.
    if (other.HasMetafile())
        m_metafile = other.GetMetafile();
    m_unread = other.m_unread;
    // Remembered for callers that copy inside a constructor and have no result to look at.
    m_copyFailed = !ok;
    return ok;
}

// Drops the parts asked for. The unread blocks and the thumbnail go whatever the flags say, while
// the kind stays as it was.
void CWBImageData::Reset(bool bitmaps, bool metafiles, bool)
{
    m_unread.reset();
    if (bitmaps) {
        m_display.reset();
        m_unadjusted.reset();
        m_encoded.clear();
        m_key = {};
    }
    if (metafiles) {
        m_metafile.clear();
        m_keptAsideMetafile.clear();
        m_metafileRaster.reset();
    }
    m_thumbnail.reset();
    m_thumbnailKey = 0;
}

void CWBImageData::KeepUnreadBlocks(std::vector<uint8_t> bitmap, std::vector<uint8_t> metafile)
{
    // Has to follow the loading of whatever part did decode, because attaching a bitmap or
    // metafile drops the blocks. They are const, so copies can share one instance.
    m_unread = std::make_shared<const SUnreadBlocks>(SUnreadBlocks { std::move(bitmap), std::move(metafile) });
}

// Decodes into a temporary first; until AttachBitmap is reached a failure leaves the store as it
// was. A metafile already held is kept, so both blocks of a record can be loaded.
bool CWBImageData::LoadFromBytes(const uint8_t* bytes, size_t count)
{
    if (!bytes || count == 0)
        return false;
    const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(count));
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(data));
    if (!decoded || decoded->GetWidth() == 0 || decoded->GetHeight() == 0)
        return false;
    // Brings whatever format the codec produced to premultiplied 32-bit pixels.
    auto bitmap = CopyOf(*decoded, Gdiplus::PixelFormat32bppPARGB);
    if (!bitmap)
        return false;
    AttachBitmap(std::move(bitmap), false, 0);
    // Must come after AttachBitmap, which clears m_encoded.
    m_encoded.assign(bytes, bytes + count);
    return true;
}

// Unpacks a block by its tag and lets AttachMetafile judge the bits. A bitmap already held stays.
bool CWBImageData::SetMetafileFromBytes(const uint8_t* bytes, size_t count)
{
    if (!bytes || count < 2)
        return false;
    // The low byte comes first: the compressed tag 2202 is stored as 0x9A, 0x08.
    const uint16_t tag = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    std::vector<uint8_t> bits;
    if (tag == kRawMetafileTag) {
        bits.assign(bytes + 2, bytes + count);
    } else if (tag == kCompressedMetafileTag && count >= kMetafileBlockHeader) {
        uint32_t size;
        std::memcpy(&size, bytes + 2, 4);
        // Checked before the buffer is sized, so a damaged block cannot ask for more memory than
        // the limit allows.
        if (size == 0 || size >= kMaxMetafileBytes)
            return false;
        bits.resize(size);
        uLongf produced = size;
        // produced goes in as the room available and comes out as the bytes written; a stream that
        // unpacks to less than the stated size is refused.
        if (uncompress(
                bits.data(), &produced, bytes + kMetafileBlockHeader, static_cast<uLong>(count - kMetafileBlockHeader))
                != Z_OK
            || produced != size)
            return false;
    } else {
        return false;
    }
    return AttachMetafile(std::move(bits), false);
}

// Writes the block that SetMetafileFromBytes reads: tag, uncompressed size, zlib stream. After a
// failure the contents of block are not to be used.
bool CWBImageData::GetMetafileBits(
    std::vector<uint8_t>& block, int level, const std::function<bool()>& interrupted) const
{
    const std::vector<uint8_t>& bits = GetMetafile();
    if (bits.empty() || bits.size() >= kMaxMetafileBytes)
        return false;
    // Held until the method returns, also while interrupted is called, so that callback must not
    // compress a metafile itself: the mutex is not recursive.
    std::lock_guard guard(CompressionLock());
    // Room for data that does not shrink: 1000 bytes get 1194. Below the size limit it comes to
    // 88000092 at most, which fits zlib's 32-bit avail_out.
    const uint64_t room = uint64_t(bits.size()) * 11 / 10 + 94;
    block.assign(kMetafileBlockHeader + room, 0);
    block[0] = kCompressedMetafileTag & 0xFF;
    block[1] = kCompressedMetafileTag >> 8;
    const uint32_t size = static_cast<uint32_t>(bits.size());
    std::memcpy(block.data() + 2, &size, 4);
    z_stream z {};
    // Negative levels mean zlib's default and levels above 9 count as 9.
    if (deflateInit(&z, level < 0 ? Z_DEFAULT_COMPRESSION : std::min(level, 9)) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(bits.data());
    z.next_out = block.data() + kMetafileBlockHeader;
    z.avail_out = static_cast<uInt>(room);
    // Fed in pieces, so that a long compression can be interrupted.
    constexpr size_t kPiece = 1 << 16;
    size_t fed = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (interrupted && interrupted()) {
            deflateEnd(&z);
            return false;
        }
        // zlib moves next_in on by itself, so only avail_in is refilled. 150000 bytes go in as
        // 65536, 65536 and 18928, the last with Z_FINISH.
        const size_t piece = std::min(kPiece, bits.size() - fed);
        z.avail_in = static_cast<uInt>(piece);
        fed += piece;
        status = deflate(&z, fed == bits.size() ? Z_FINISH : Z_NO_FLUSH);
        // The output is full before the stream has ended; status stays Z_OK, which the test after
        // the loop turns into a failure.
        if (status == Z_OK && z.avail_out == 0)
            break;
    }
    const size_t produced = z.total_out;
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        return false;
    // Cuts off the room that the stream did not need.
    block.resize(kMetafileBlockHeader + produced);
    return true;
}

// Gives the bitmap as a file image. A picture held only as a metafile yields false; it is not
// rasterised for this.
bool CWBImageData::SaveBitmap(std::vector<uint8_t>& bytes)
{
    // The unadjusted pixels are preferred, so keyed-out colours are not written into the saved
    // picture when its original is at hand.
    Gdiplus::Bitmap* source = m_unadjusted ? m_unadjusted.get() : m_display.get();
    if (!source)
        return false;
    if (!m_encoded.empty()) {
        bytes = m_encoded;
        return true;
    }
    // Straight alpha in a known 32-bit layout, so that the scan below can read the lines as QRgb.
    const QImage image = source->QtImage().convertToFormat(QImage::Format_ARGB32);
    bool alpha = false;
    // Stops at the first pixel that is not fully opaque; one is enough to choose PNG, as JPEG
    // cannot hold alpha.
    for (int y = 0; y < image.height() && !alpha; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                alpha = true;
                break;
            }
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    const bool ok
        = alpha ? image.save(&buffer, "PNG") : image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 60);
    if (!ok || encoded.isEmpty())
        return false;
    bytes.assign(encoded.begin(), encoded.end());
    // Later saves of the unchanged picture return these same bytes.
    m_encoded = bytes;
    return true;
}

// Gives the bitmap's size, or one worked out from the metafile header when there is no bitmap; 0 x
// 0 when there is neither.
CSize CWBImageData::GetPixelSize() const
{
    if (m_display)
        return CSize(static_cast<int>(m_display->GetWidth()), static_cast<int>(m_display->GetHeight()));
    const std::vector<uint8_t>& bits = GetMetafile();
    const auto header = ReadEnhMetaHeader(bits.data(), bits.size());
    if (!header)
        return CSize(0, 0);
    const int64_t bw = header->BoundsWidth(), bh = header->BoundsHeight();
    const int64_t fw = header->FrameWidth(), fh = header->FrameHeight();
    // The bounds are used when their aspect agrees with the frame's. Bounds of 200 x 100 with a
    // frame of 5080 x 2540 give 200 x 100; bounds of 200 x 200 do not match, and the frame gives
    // 192 x 96.
    if (bw != 0 && bh != 0 && fw != 0 && fh != 0
        && std::fabs(static_cast<double>(bw) / bh - static_cast<double>(fw) / fh) < 0.05)
        return CSize(Clamp(bw), Clamp(bh));
    if (bw == 0 || bh == 0 || fw == 0 || fh == 0)
        return CSize(Clamp(fw), Clamp(fh));
    // The reference device is a 96 dpi screen: 96 pixels per 2540 hundredths of a millimetre.
    return CSize(Clamp(RoundedMulDiv64(fw, 96, 2540, 0)), Clamp(RoundedMulDiv64(fh, 96, 2540, 0)));
}

bool CWBImageData::GetBitmapSize(int& width, int& height) const
{
    if (!m_display)
        return false;
    width = static_cast<int>(m_display->GetWidth());
    height = static_cast<int>(m_display->GetHeight());
    return true;
}

// Reads the bitmap as adjusted, so a keyed-out pixel shows alpha 0. QImage::pixel returns straight
// alpha even from premultiplied images.
bool CWBImageData::GetPixel(int x, int y, uint32_t& argb) const
{
    if (!m_display || x < 0 || y < 0 || x >= static_cast<int>(m_display->GetWidth())
        || y >= static_cast<int>(m_display->GetHeight()))
        return false;
    const QRgb pixel = m_display->QtImage().pixel(x, y);
    argb = static_cast<uint32_t>(pixel);
    return true;
}

// Plays the chosen metafile into a new display bitmap. It does nothing while m_display exists, so
// a caller that wants a fresh raster has to drop the old one first.
void CWBImageData::RasterizeMetafile(bool fromKeptAside)
{
    const std::vector<uint8_t>& bits = fromKeptAside ? m_keptAsideMetafile : m_metafile;
    if (m_display || bits.empty())
        return;
    const auto header = ReadEnhMetaHeader(bits.data(), bits.size());
    if (!header)
        return;
    // The frame's hundredths of a millimetre are taken as pixels and then cut to the budget: with
    // 716800 pixels, 21000 x 29700 becomes 711 x 1006.
    const CSize size = ScaleToPixelBudget(Clamp(header->FrameWidth()), Clamp(header->FrameHeight()));
    if (size.cx <= 0 || size.cy <= 0)
        return;
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(size.cx, size.cy, Gdiplus::PixelFormat32bppPARGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok)
        return;
    // Parts the metafile does not paint come out as white paper, not as transparency.
    bitmap->QtImage().fill(Qt::white);
    // A failed playback still produces a bitmap, the crossed frame, so the picture counts as
    // present.
    if (!Player() || !Player()(bits, *bitmap))
        DrawUnplayablePicture(bitmap->QtImage());
    m_display = std::move(bitmap);
    m_unadjusted.reset();
    m_encoded.clear();
    m_kind = 0;
}

// Switches from drawing the metafile to drawing a bitmap. The bits move aside even if a bitmap was
// there already, and GetMetafile still finds them.
void CWBImageData::RasterizeAndKeepMetafile()
{
    RasterizeMetafile(false);
    if (!m_metafile.empty()) {
        m_keptAsideMetafile = std::move(m_metafile);
        // A moved-from vector has no promised contents; clearing makes certain that the tests for
        // an empty m_metafile hold.
        m_metafile.clear();
        m_metafileRaster.reset();
    }
}

// Crop and opacity count only when they leave full crop or 100, since Draw applies their values:
// going from 100 to 50 asks for a rebuild, from 50 to 30 does not. Colours are compared by
// position, so a new order counts as a change.
bool CWBImageData::NeedsRebuild(
    bool transparency, const std::vector<uint32_t>& colours, const SWBRectF& crop, int opacity) const
{
    const SWBRectF full { 0, 0, 1, 1 };
    if (crop != m_key.crop && m_key.crop == full)
        return true;
    if (m_key.opacity == 100 && opacity != 100)
        return true;
    if (transparency != m_key.transparency || colours.size() != m_key.colours.size())
        return true;
    for (size_t i = 0; i < colours.size(); ++i)
        if (!SameRgb(colours[i], m_key.colours[i]))
            return true;
    return false;
}

// Makes pixels transparent whose red, green and blue each lie within 5 of a listed 0xRRGGBB
// colour: for 0xFFFFFF, channels from 250 up match and 249 does not.
void CWBImageData::KeyOutColours(const std::vector<uint32_t>& colours)
{
    if (!m_display || colours.empty())
        return;
    QImage& image = m_display->QtImage();
    const QImage::Format format = image.format();
    // Premultiplied channels would be darkened by their alpha and miss the colour, so the
    // comparison runs on straight values.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 5; };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            for (uint32_t c : colours) {
                if (near(qRed(p), (c >> 16) & 0xFF) && near(qGreen(p), (c >> 8) & 0xFF) && near(qBlue(p), c & 0xFF)) {
                    line[x] = p & 0x00FFFFFF;
                    break;
                }
            }
        }
    }
    // The format returned to has to carry alpha, or the cleared pixels turn opaque again.
    image = image.convertToFormat(format);
}

// Returns true when the display bitmap was rebuilt. The key is recorded only then, so it describes
// the adjustments of the last rebuild and not those of the last call.
bool CWBImageData::UpdateAdjustments(
    bool transparency, const std::vector<uint32_t>& colours, const SWBRectF& crop, int opacity)
{
    if (!NeedsRebuild(transparency, colours, crop, opacity))
        return false;
    if (!m_display) {
        if (m_metafile.empty())
            return false;
        RasterizeAndKeepMetafile();
    } else if (!m_keptAsideMetafile.empty()) {
        // RasterizeMetafile returns at once while a display bitmap exists.
        m_display.reset();
        RasterizeMetafile(true);
    } else {
        // The original is set aside once, at the first rebuild; later ones start from it, so a
        // colour no longer keyed out comes back.
        if (!m_unadjusted)
            m_unadjusted = CopyOf(*m_display, m_display->GetPixelFormat());
        if (m_unadjusted)
            m_display = CopyOf(*m_unadjusted, Gdiplus::PixelFormat32bppARGB);
    }
    if (transparency)
        KeyOutColours(colours);
    m_key.colours = colours;
    m_key.crop = crop;
    m_key.opacity = opacity;
    m_key.transparency = transparency;
    return true;
}

bool CWBImageData::UsesThumbnail(bool display, int angle, int deviceWidth, int deviceHeight)
{
    const int threshold = CPictureSettings::FastThumbnailsThreshold();
    return display && angle == 0 && std::abs(deviceWidth) < threshold && std::abs(deviceHeight) < threshold;
}

CSize CWBImageData::ThumbnailSize(CSize picture)
{
    const int side = CPictureSettings::FastThumbnailsSize();
    if (picture.cx <= side && picture.cy <= side)
        return picture;
    // The longer side takes the setting and the other follows, at least 1: with a side of 200,
    // 1000 x 500 becomes 200 x 100 and 3000 x 2 becomes 200 x 1.
    if (picture.cx >= picture.cy)
        return CSize(side, std::max(1, Clamp(RoundedMulDiv64(picture.cy, side, picture.cx, 0))));
    return CSize(std::max(1, Clamp(RoundedMulDiv64(picture.cx, side, picture.cy, 0))), side);
}

bool CWBImageData::HasImageMemory(uint64_t privateBytes, uint64_t physicalBytes, int percent)
{
    if (physicalBytes == 0)
        return true;
    // The limit itself is already too much: with 8 GiB and 50 percent, exactly 4 GiB answers
    // false.
    return static_cast<double>(privateBytes) < static_cast<double>(physicalBytes) / 100.0 * percent;
}

bool CWBImageData::IsImageMemoryAvailable(int percent)
{
    // Asked once per process. sysconf answers -1 on failure, which becomes 0, the value
    // HasImageMemory takes as unknown.
    static const uint64_t physical = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
    }();
    // The process's own memory: what it holds in RAM and what went to swap, shared pages aside.
    std::ifstream status("/proc/self/status");
    uint64_t privateKiB = 0;
    int found = 0;
    for (std::string line; std::getline(status, line);) {
        for (const char* field : { "RssAnon:", "VmSwap:" })
            if (line.rfind(field, 0) == 0) {
                // strtoull skips the blanks after the colon and stops at the unit, which stands
                // for KiB.
                privateKiB += std::strtoull(line.c_str() + std::char_traits<char>::length(field), nullptr, 10);
                ++found;
            }
    }
    if (found == 0)
        return true;
    return HasImageMemory(
        privateKiB * 1024, physical, percent >= 0 ? percent : CPictureSettings::PercentPhysMemForImg());
}

// Chooses the pixels to draw, places them by transform and draws the cropped source into the
// destination, optionally with the cropped-off part shown faintly around it.
bool CWBImageData::Draw(Gdiplus::Graphics& g, const RECT& destination, const SWBRectF& crop, int angle, bool mirror,
    bool showCroppedPart, int opacity, bool fromThumbnail)
{
    Gdiplus::Bitmap* bitmap = m_display.get();
    if (!bitmap && !m_metafile.empty()) {
        if (!m_metafileRaster) {
            // Rasterised in a scratch store, so m_display stays empty here and the picture is
            // still saved as a metafile. The raster is kept for later drawings.
            CWBImageData scratch;
            scratch.m_metafile = m_metafile;
            scratch.RasterizeMetafile(false);
            m_metafileRaster = std::move(scratch.m_display);
        }
        bitmap = m_metafileRaster.get();
    }
    if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        return false;
    if (opacity <= 0 || opacity > 100)
        return false;
    auto interpolation = static_cast<Gdiplus::InterpolationMode>(CPictureSettings::BmpInterpolationMode());
    if (fromThumbnail) {
        // Made again whenever the pixels it shows have changed (a new picture, keyed-out colours).
        const int64_t key = bitmap->QtImage().cacheKey();
        if (!m_thumbnail || m_thumbnailKey != key) {
            const CSize size
                = ThumbnailSize(CSize(static_cast<int>(bitmap->GetWidth()), static_cast<int>(bitmap->GetHeight())));
            m_thumbnail = std::make_unique<Gdiplus::Bitmap>(
                bitmap->QtImage().scaled(size.cx, size.cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                Gdiplus::PixelFormat32bppARGB);
            m_thumbnailKey = key;
        }
        if (m_thumbnail->GetLastStatus() == Gdiplus::Ok && m_thumbnail->GetWidth() > 0) {
            bitmap = m_thumbnail.get();
            interpolation = Gdiplus::InterpolationModeLowQuality;
        }
    }
    // Transform, clip and interpolation are changed below; the Restore at the end gives the caller
    // its own back.
    const Gdiplus::GraphicsState state = g.Save();
    float left = static_cast<float>(destination.left);
    float top = static_cast<float>(destination.top);
    const float width = static_cast<float>(destination.right - destination.left);
    const float height = static_cast<float>(destination.bottom - destination.top);
    if (angle != 0 || mirror) {
        // The destination's top left corner becomes the origin and the pivot of the rotation, so
        // left and top are zeroed afterwards. Angles are hundredths of a degree: 9000 turns by 90.
        g.TranslateTransform(left, top);
        if (angle != 0)
            g.RotateTransform(static_cast<float>(angle) / 100.0f);
        if (mirror) {
            // Flips x within the picture's own width, before the rotation takes effect: at width
            // 200, a point at 30 lands at 170.
            g.TranslateTransform(width, 0);
            g.ScaleTransform(-1, 1);
        }
        left = top = 0;
    }
    g.SetInterpolationMode(interpolation);
    const float pw = static_cast<float>(bitmap->GetWidth());
    const float ph = static_cast<float>(bitmap->GetHeight());
    const Gdiplus::RectF target(left, top, width, height);
    if (showCroppedPart && crop.width > 0 && crop.height > 0) {
        // Works back from the visible part to the whole picture: width 100 with a crop width of
        // 0.5 gives 200, and a crop x of 0.25 starts it 50 left of the target.
        const float fullWidth = width / crop.width;
        const float fullHeight = height / crop.height;
        const Gdiplus::RectF whole(left - crop.x * fullWidth, top - crop.y * fullHeight, fullWidth, fullHeight);
        const Gdiplus::GraphicsState inner = g.Save();
        g.IntersectClip(whole);
        // Leaves out the visible part, which is drawn at its own opacity below; the inner Restore
        // lifts this exclusion before that.
        g.ExcludeClip(target);
        Gdiplus::ImageAttributes half;
        Gdiplus::ColorMatrix m;
        m.m[3][3] = 0.5f;
        half.SetColorMatrix(&m);
        g.DrawImage(bitmap, whole, 0, 0, pw, ph, Gdiplus::UnitPixel, &half);
        g.Restore(inner);
    }
    g.IntersectClip(target);
    // Crop fractions become pixels of the bitmap chosen above, so the same crop fits the full
    // picture and its thumbnail.
    const float sx = crop.x * pw, sy = crop.y * ph, sw = crop.width * pw, sh = crop.height * ph;
    if (opacity == 100) {
        g.DrawImage(bitmap, target, sx, sy, sw, sh, Gdiplus::UnitPixel, nullptr);
    } else {
        Gdiplus::ImageAttributes translucent;
        Gdiplus::ColorMatrix m;
        m.m[3][3] = static_cast<float>(opacity) / 100.0f;
        translucent.SetColorMatrix(&m);
        g.DrawImage(bitmap, target, sx, sy, sw, sh, Gdiplus::UnitPixel, &translucent);
    }
    g.Restore(state);
    return true;
}
