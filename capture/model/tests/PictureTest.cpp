// Pictures: the record at its versions, the compressed metafile block, colour keying, crop and
// opacity by pixels, and the picture's meeting messages.

#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/tests/ObjectMakers.h"
#include "capture/model/tests/PageTestFakes.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Graphics.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace model_test;

namespace {

// An enhanced metafile of just its header and end record, framed w x h hundredths of a mm.
Bytes Metafile(int32_t frameWidth, int32_t frameHeight, int32_t boundsWidth, int32_t boundsHeight)
{
    // The header record takes 88 bytes and the end record 20, which gives the total of 108 and the
    // count of 2 written into the header. Any record added here must change both numbers. The
    // bounds come before the frame, the reverse of the parameter order.
    LE m;
    m.u32(1).u32(88).i32(0).i32(0).i32(boundsWidth).i32(boundsHeight).i32(0).i32(0).i32(frameWidth).i32(frameHeight);
    m.u32(0x464D4520).u32(0x10000).u32(108).u32(2).u16(1).u16(0).u32(0).u32(0).u32(0);
    m.i32(1920).i32(1080).i32(508).i32(286);
    m.u32(14).u32(20).u32(0).u32(16).u32(20);
    return m.bytes;
}

// Draws the cropped picture over white at the given opacity. The default 40 x 20 target is the
// size of the Halves() picture, so an uncropped one is drawn pixel for pixel. The Graphics ends
// before the pixels are read.
QImage Render(CWBImageData& picture, const SWBRectF& crop, int opacity, int width = 40, int height = 20)
{
    Gdiplus::Bitmap target(width, height, Gdiplus::PixelFormat32bppARGB);
    target.QtImage().fill(Qt::white);
    {
        Gdiplus::Graphics g(&target);
        picture.Draw(g, RECT { 0, 0, width, height }, crop, 0, false, false, opacity);
    }
    return target.QtImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(CWBImageObjectRecord, RoundTripKeepsPictureSettingsAndTheEncodedBytes)
{
    // A JPEG stays the bytes it was: saving again must not encode it once more.
    CWBImageData store;
    const Bytes jpeg = Encode(Halves(), "JPEG", 90);
    ASSERT_TRUE(store.LoadFromBytes(jpeg.data(), jpeg.size()));
    // The object is built from the loaded picture, then given one value for each setting that
    // differs from its default, so a field lost in the record would show in the checks below.
    CWBImageObject object(0x00010001, nullptr, store, RECT { 10, 20, 50, 40 }, 0, true);
    object.SetHyperlink(u"gotopage://65539");
    object.AddTransparentColor(0xFF102030, false);
    object.SetOpacity(60);
    ASSERT_TRUE(object.SetCrop(0.25f, 0, 0.5f, 1, false, RECT {}, nullptr));

    const Bytes written = Store([&](CArchive& ar) { object.Serialize(ar); });
    CWBImageObject back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetHyperlink(), CString(u"gotopage://65539"));
    EXPECT_TRUE(back.IsTransparent());
    EXPECT_EQ(back.GetTransparentColours(), std::vector<uint32_t> { 0xFF102030 });
    EXPECT_EQ(back.GetOpacity(), 60);
    EXPECT_EQ(back.GetCrop(), (SWBRectF { 0.25f, 0, 0.5f, 1 }));
    EXPECT_EQ(back.GetPicture().GetPixelSize(), CSize(40, 20));
    // Reading marks the picture's kind; from then on every save gives the same bytes.
    back.RefreshAdjustments();
    const Bytes again = Store([&](CArchive& ar) { back.Serialize(ar); });
    CWBImageObject third;
    Load(again, [&](CArchive& ar) { third.Serialize(ar); });
    EXPECT_EQ(Store([&](CArchive& ar) { third.Serialize(ar); }), again);
    // Looks for the whole JPEG as one unbroken run of bytes; a second encoding, even at the same
    // quality, would be unlikely to give it.
    const auto found = std::search(again.begin(), again.end(), jpeg.begin(), jpeg.end());
    EXPECT_NE(found, again.end()) << "the JPEG bytes are written as they were read";
}

TEST(CWBImageObjectRecord, OlderVersionsReadWithTheirDefaults)
{
    const Bytes png = Encode(Halves(), "PNG");
    // A fit flag of 1 is read as placement 1 and a flag of 0 as placement 2. The three versions
    // also differ in length, so each hand-made record follows the layout of its own version.
    const struct {
        int version;
        uint32_t fit;
        int32_t placement;
    } cases[] = { { 514, 1, 1 }, { 515, 0, 2 }, { 770, 1, 1 } };
    for (const auto& c : cases) {
        LE r;
        r.u32(0x00010001).i32(0).i32(0).i32(0).i32(0).i32(40).i32(20);
        // From 770 on, three more numbers stand before the size and the fit flag. Leaving them out
        // would shift everything read after them.
        if (c.version >= 770)
            r.i32(0).i32(40).i32(20);
        r.i32(40).i32(20).u32(c.fit).u32(static_cast<uint32_t>(png.size())).raw(png).u32(0);
        // This last number is present from 515 on. Its value 999 must not turn up as the time
        // stamp, which is expected to be 0 in all three cases.
        if (c.version >= 515)
            r.i32(999);
        CWBImageObject object;
        // The version goes to Load as its last argument, since the bytes of the record do not
        // carry it.
        Load(
            r.bytes, [&](CArchive& ar) { object.Serialize(ar); }, c.version);
        EXPECT_EQ(object.GetBackgroundProps().placement, c.placement) << c.version;
        EXPECT_EQ(object.GetTimeStamp(), 0) << c.version;
        EXPECT_EQ(object.GetOpacity(), 100);
        EXPECT_FALSE(object.IsTransparent());
        EXPECT_TRUE(object.GetHyperlink().IsEmpty());
        EXPECT_EQ(object.GetPicture().GetPixelSize(), CSize(40, 20));
    }
}

TEST(CWBImageObjectRecord, SettingsAreBroughtIntoRangeAndHugeCountsAreRefused)
{
    LE settings;
    // Holds values beyond their limits, such as 150 and 200 where a percentage ends at 100.
    // Neither 100 nor 5 stands anywhere in this block, so the opacities and the line width
    // expected below can come only from the reader bringing values into range.
    settings.u8(0).u8(150).u8(3).u8(1).u8(1).u8(7).u32(1).u32(2).u32(3).u8(9).u32(4).u16(3).u8(200);
    LE r;
    r.raw(LE().u32(1)
              .i32(0)
              .i32(0)
              .i32(0)
              .i32(0)
              .i32(10)
              .i32(10)
              .i32(0)
              .i32(10)
              .i32(10)
              .u32(0)
              .i32(0)
              .u8(0)
              .u8(0)
              .u16(0)
              .u16(0)
              .u16(10000)
              .u16(10000)
              .bytes);
    r.i32(0).i32(0).u32(1).u32(0).u32(0).i32(0).raw(settings.bytes).u8(0).u8(0).u16(0).u8(100);
    CWBImageObject object;
    Load(r.bytes, [&](CArchive& ar) { object.Serialize(ar); });
    const SWBBackgroundProps& b = object.GetBackgroundProps();
    EXPECT_EQ(b.pictureOpacity, 100);
    EXPECT_EQ(b.fillKind, 0);
    EXPECT_EQ(b.gridStyle, 0);
    EXPECT_EQ(b.gridLineWidth, 5);
    EXPECT_EQ(b.gridOpacity, 100);
    EXPECT_EQ(object.GetPicture().GetKind(), 1);

    // A bitmap block announcing far more than the record holds fails before allocating it.
    LE huge;
    huge.raw(Bytes(r.bytes.begin(), r.bytes.begin() + 57)).i32(0).i32(0).u32(1).u32(0xFFFFFFF0);
    CWBImageObject damaged;
    EXPECT_THROW(Load(huge.bytes, [&](CArchive& ar) { damaged.Serialize(ar); }), CArchiveException);
}

TEST(CWBImageData, MetafileBlockRoundTripsAndOddBlocksGiveNoMetafile)
{
    CWBImageData store;
    const Bytes bits = Metafile(20000, 15000, 756, 567);
    // AttachMetafile takes the plain metafile bytes, while GetMetafileBits gives the compressed
    // block made from them. The test goes through both and expects the plain bytes back.
    ASSERT_TRUE(store.AttachMetafile(bits, true));
    Bytes block;
    ASSERT_TRUE(store.GetMetafileBits(block, -1));
    // The tag is the first two bytes of the block, low byte first.
    EXPECT_EQ(block[0] | block[1] << 8, CWBImageData::kCompressedMetafileTag);
    CWBImageData back;
    ASSERT_TRUE(back.SetMetafileFromBytes(block.data(), block.size()));
    EXPECT_EQ(back.GetMetafile(), bits);

    // A tag of 0 marks a block whose metafile follows uncompressed, and the reader has to accept
    // that form as well.
    Bytes raw { 0, 0 };
    raw.insert(raw.end(), bits.begin(), bits.end());
    EXPECT_TRUE(CWBImageData().SetMetafileFromBytes(raw.data(), raw.size()));
    Bytes wrongTag = block;
    wrongTag[0] = 1;
    Bytes tooLarge = block;
    const uint32_t size = CWBImageData::kMaxMetafileBytes;
    // The four bytes after the tag announce the unpacked size. Here they claim kMaxMetafileBytes
    // while the compressed data stays as it was.
    std::memcpy(tooLarge.data() + 2, &size, 4);
    // Loses its last three bytes, so the tag and the announced size are still good and only the
    // compressed data is incomplete.
    Bytes cut(block.begin(), block.end() - 3);
    for (const Bytes* bad : { &wrongTag, &tooLarge, &cut })
        EXPECT_FALSE(CWBImageData().SetMetafileFromBytes(bad->data(), bad->size()));
    EXPECT_FALSE(CWBImageData().GetMetafileBits(block, -1));
    // The callback is the way to interrupt a save: once it answers true, no block is given,
    // although this picture does hold a metafile.
    EXPECT_FALSE(store.GetMetafileBits(block, -1, [] { return true; }));
}

TEST(CWBImageData, MetafileSizeFromItsHeaderAndThePixelBudget)
{
    CWBImageData store;
    ASSERT_TRUE(store.AttachMetafile(Metafile(20000, 15000, 756, 567), true));
    // 756 / 567 and 20000 / 15000 are both 4 / 3, so the bounds are taken as the pixel size.
    EXPECT_EQ(store.GetPixelSize(), CSize(756, 567)); // bounds and frame agree in shape
    // The result is 977 * 733 = 716141 pixels, still close to 4 : 3. The 600 x 400 size below has
    // only 240000 pixels and stays as it is, and a side of 0 gives an empty size.
    EXPECT_EQ(CWBImageData::ScaleToPixelBudget(20000, 15000), CSize(977, 733));
    EXPECT_EQ(CWBImageData::ScaleToPixelBudget(0, 15000), CSize(0, 0));
    EXPECT_EQ(CWBImageData::ScaleToPixelBudget(600, 400), CSize(600, 400));
    // A metafile at opacity 50 is drawn from a rasterised copy, but the metafile is what is kept.
    store.UpdateAdjustments(false, {}, SWBRectF { 0, 0, 1, 1 }, 50);
    // The size is now that of the rasterised copy, the frame scaled to the pixel budget, and no
    // longer the 756 x 567 of the bounds.
    EXPECT_EQ(store.GetPixelSize(), CSize(977, 733));
    EXPECT_TRUE(store.HasKeptAsideMetafile());
    EXPECT_FALSE(store.AttachMetafile(Bytes(100, 0), true)) << "no metafile header";
}

TEST(CWBImageObjectRecord, AReopenedPictureShowsItsSeeThroughColourAtOnce)
{
    // The record keeps the unadjusted pixels: the colour picked see-through must be keyed out
    // again when the file is read, with no other call before the first drawing.
    auto object = Picture(Halves());
    object->AddTransparentColor(0xFFFF0000, false);
    object->RefreshAdjustments();
    const QImage shown = Render(object->GetPicture(), SWBRectF { 0, 0, 1, 1 }, 100);
    // Checked before saving, because the reopened picture proves nothing unless the colour was
    // keyed out in the first place.
    ASSERT_EQ(shown.pixel(5, 5), qRgb(255, 255, 255));

    const Bytes written = Store([&](CArchive& ar) { object->Serialize(ar); });
    // RefreshAdjustments is deliberately not called on this object: reading the record alone has
    // to rebuild the adjusted pixels.
    CWBImageObject back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    const QImage reopened = Render(back.GetPicture(), SWBRectF { 0, 0, 1, 1 }, 100);
    EXPECT_EQ(reopened.pixel(5, 5), qRgb(255, 255, 255)) << "the red half is see-through";
    EXPECT_EQ(reopened.pixel(35, 5), qRgb(0, 0, 255));
}

TEST(CWBImageObjectRecord, APictureHoldingBothBlocksKeepsItsMetafileAsideWhenAdjusted)
{
    // Both blocks come back from a file only while nothing needs the pixels; an adjusted picture
    // is drawn from its metafile, which alone is written again.
    const Bytes png = Encode(Halves(), "PNG");
    // The first case changes nothing and keeps both blocks. Each of the others makes a single
    // adjustment, so see-through colour, opacity and crop are each shown to be enough to set the
    // metafile aside.
    const struct {
        bool transparency;
        int opacity;
        SWBRectF crop;
        bool bothWritten;
    } cases[] = { { false, 100, { 0, 0, 1, 1 }, true }, { true, 100, { 0, 0, 1, 1 }, false },
        { false, 50, { 0, 0, 1, 1 }, false }, { false, 100, { 0.25f, 0, 0.5f, 1 }, false } };
    for (const auto& c : cases) {
        CWBImageData store;
        ASSERT_TRUE(store.LoadFromBytes(png.data(), png.size()));
        // Attached with false, the metafile joins the PNG loaded just before, and the record gets
        // both blocks.
        ASSERT_TRUE(store.AttachMetafile(Metafile(20000, 15000, 756, 567), false));
        CWBImageObject object(0x00010001, nullptr, store, RECT { 0, 0, 40, 20 }, 0, true);
        if (c.transparency)
            object.AddTransparentColor(0xFFFF0000, false);
        object.SetOpacity(c.opacity);
        ASSERT_TRUE(object.SetCrop(c.crop.x, c.crop.y, c.crop.width, c.crop.height, false, RECT {}, nullptr));
        const Bytes written = Store([&](CArchive& ar) { object.Serialize(ar); });
        // Makes sure the file about to be read does hold the PNG; otherwise its absence from the
        // second save would mean nothing.
        ASSERT_NE(std::search(written.begin(), written.end(), png.begin(), png.end()), written.end());

        CWBImageObject back;
        Load(written, [&](CArchive& ar) { back.Serialize(ar); });
        back.RefreshAdjustments();
        EXPECT_EQ(back.GetPicture().HasKeptAsideMetafile(), !c.bothWritten) << c.opacity;
        // 40 x 20 is the size of the PNG and 977 x 733 that of the metafile scaled to the pixel
        // budget, so the size tells which of the two the picture is shown from.
        EXPECT_EQ(back.GetPicture().GetPixelSize(), c.bothWritten ? CSize(40, 20) : CSize(977, 733));
        const Bytes again = Store([&](CArchive& ar) { back.Serialize(ar); });
        EXPECT_EQ(std::search(again.begin(), again.end(), png.begin(), png.end()) != again.end(), c.bothWritten)
            << c.transparency << " " << c.opacity;
        CWBImageObject third;
        Load(again, [&](CArchive& ar) { third.Serialize(ar); });
        // Whatever became of the PNG, the metafile comes through the second save unchanged in
        // every case.
        EXPECT_EQ(third.GetPicture().GetMetafile(), Metafile(20000, 15000, 756, 567));
    }
}

TEST(CWBImageObjectRecord, BlocksThatDoNotDecodeAreWrittenBackAsReadUntilThePictureIsReplaced)
{
    // A record holding both blocks, in the form every later save gives.
    const Bytes png = Encode(Halves(), "PNG");
    CWBImageData store;
    ASSERT_TRUE(store.LoadFromBytes(png.data(), png.size()));
    ASSERT_TRUE(store.AttachMetafile(Metafile(20000, 15000, 756, 567), false));
    Bytes block;
    ASSERT_TRUE(store.GetMetafileBits(block, -1));
    CWBImageObject first(0x00010001, nullptr, store, RECT { 0, 0, 40, 20 }, 0, true);
    CWBImageObject read;
    // One pass through the record brings the picture into the form that later saves repeat.
    // Without it the byte comparisons below could fail for reasons that have nothing to do with
    // the damage.
    Load(Store([&](CArchive& ar) { first.Serialize(ar); }), [&](CArchive& ar) { read.Serialize(ar); });
    EXPECT_FALSE(read.IsPictureUnreadable());
    const Bytes good = Store([&](CArchive& ar) { read.Serialize(ar); });
    // The places of both blocks are found by searching for their bytes. A search that finds
    // nothing gives the size of the record, which is what the two assertions after it rule out.
    const auto pngAt = std::search(good.begin(), good.end(), png.begin(), png.end()) - good.begin();
    const auto blockAt = std::search(good.begin(), good.end(), block.begin(), block.end()) - good.begin();
    ASSERT_LT(pngAt, static_cast<long>(good.size()));
    ASSERT_LT(blockAt, static_cast<long>(good.size()));

    const struct {
        const char* what;
        bool bitmap, metafile; // damaged
    } cases[] = { { "bitmap", true, false }, { "metafile", false, true }, { "both", true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage overwrites bytes in place and changes no length, so the record is still read
        // through to its end and only the decoding of a block fails.
        Bytes damaged = good;
        if (c.bitmap)
            std::fill_n(damaged.begin() + pngAt, 8, uint8_t { 'x' }); // the PNG signature
        if (c.metafile)
            damaged[blockAt] = 1; // a block tag no reader knows
        CWBImageObject object;
        Load(damaged, [&](CArchive& ar) { object.Serialize(ar); });
        EXPECT_TRUE(object.IsPictureUnreadable());
        // The good block of a half-damaged record must survive too, hence the comparison of the
        // whole record and not just of the damaged part.
        EXPECT_EQ(Store([&](CArchive& ar) { object.Serialize(ar); }), damaged);
        // A clone keeps them too (a copy through the record is the record just written).
        std::unique_ptr<CWBObject> copy(object.Clone(object.GetObjectId()));
        ASSERT_NE(copy, nullptr);
        const Bytes cloned = Store([&](CArchive& ar) { copy->Serialize(ar); });
        // The clone is compared only up to the end of the metafile block; what the record holds
        // after it is left out.
        const auto blocksEnd = blockAt + static_cast<long>(block.size());
        ASSERT_GE(static_cast<long>(cloned.size()), blocksEnd);
        EXPECT_EQ(
            Bytes(cloned.begin(), cloned.begin() + blocksEnd), Bytes(damaged.begin(), damaged.begin() + blocksEnd));

        // A new picture puts an end to them: its own bytes are written.
        CWBImageData fresh;
        ASSERT_TRUE(fresh.LoadFromBytes(png.data(), png.size()));
        // The picture is replaced inside the object, without telling the object itself, and that
        // alone must end the unreadable state.
        object.GetPicture().TakeFrom(fresh);
        EXPECT_FALSE(object.IsPictureUnreadable());
        const Bytes replaced = Store([&](CArchive& ar) { object.Serialize(ar); });
        EXPECT_NE(std::search(replaced.begin(), replaced.end(), png.begin(), png.end()), replaced.end());
        CWBImageObject back;
        Load(replaced, [&](CArchive& ar) { back.Serialize(ar); });
        EXPECT_FALSE(back.IsPictureUnreadable());
        EXPECT_EQ(back.GetPicture().GetPixelSize(), CSize(40, 20));
    }
}

TEST(CWBImageData, MetafilePicturesAreDrawnByPlayingThem)
{
    // A red rectangle over the left half of the picture.
    LE m;
    // The five records take 88 + 24 + 12 + 24 + 20 = 168 bytes, and the header must state both
    // numbers. The bounds run from 0 to 99 across.
    m.u32(1).u32(88).i32(0).i32(0).i32(99).i32(49).i32(0).i32(0).i32(2646).i32(1323);
    m.u32(0x464D4520).u32(0x10000).u32(168).u32(5).u16(2).u16(0).u32(0).u32(0).u32(0);
    m.i32(1920).i32(1080).i32(508).i32(286);
    // Creates a brush under index 1 and then selects it by that index, which has to happen before
    // the rectangle is drawn. The colour has red in its lowest byte, so 0x0000FF is red.
    m.u32(39).u32(24).u32(1).u32(0).u32(0x0000FF).u32(0).u32(37).u32(12).u32(1);
    m.u32(43).u32(24).i32(0).i32(0).i32(50).i32(50).u32(14).u32(20).u32(0).u32(16).u32(20);
    CWBImageData store;
    ASSERT_TRUE(store.AttachMetafile(m.bytes, true));
    const QImage out = Render(store, SWBRectF { 0, 0, 1, 1 }, 100);
    // The rectangle covers 50 of about 100 units, so its edge falls near x = 20 of the 40 pixel
    // target: x = 10 is inside and x = 35 outside. The limits are loose because scaling may change
    // the red a little.
    EXPECT_GT(qRed(out.pixel(10, 10)), 200);
    EXPECT_LT(qGreen(out.pixel(10, 10)), 60);
    EXPECT_EQ(out.pixel(35, 10), qRgb(255, 255, 255));
    EXPECT_FALSE(store.HasDisplayBitmap()) << "drawing keeps the metafile as the picture";
}

TEST(CWBImageData, AMetafileThatCannotBePlayedShowsAPlaceholder)
{
    // This player fails for every metafile, which leads to the placeholder whatever the metafile
    // holds.
    CWBImageData::SetMetafilePlayer([](const std::vector<uint8_t>&, Gdiplus::Bitmap&) { return false; });
    CWBImageData store;
    ASSERT_TRUE(store.AttachMetafile(Metafile(2646, 1323, 99, 49), true));
    const QImage out = Render(store, SWBRectF { 0, 0, 1, 1 }, 100, 100, 50);
    // The player is shared by the whole process, so the replacement is cleared as soon as the
    // drawing is done and later tests do not meet it.
    CWBImageData::SetMetafilePlayer({});
    EXPECT_EQ(out.pixel(50, 6), qRgb(0xF0, 0xF0, 0xF0)) << "not white: the picture is seen to be missing";
    // The middle of the 100 x 50 target is where the two diagonals of the cross meet, while the
    // point checked before lies above them on the plain grey.
    EXPECT_LT(qRed(out.pixel(50, 25)), 0xE0) << "crossed";
}

TEST(CWBImageData, ColoursWithinFiveAreKeyedOut)
{
    QImage image(3, 1, QImage::Format_ARGB32);
    // The key colour below is 0x6496C8, that is 100, 150, 200. The first pixel matches it exactly
    // and the second is off by 5 in every channel, the most allowed. The third is off by 6 in red
    // alone, which is enough to keep it.
    image.setPixel(0, 0, qRgb(100, 150, 200));
    image.setPixel(1, 0, qRgb(105, 145, 195));
    image.setPixel(2, 0, qRgb(106, 150, 200));
    CWBImageData store;
    const Bytes png = Encode(image, "PNG");
    ASSERT_TRUE(store.LoadFromBytes(png.data(), png.size()));
    ASSERT_TRUE(store.UpdateAdjustments(true, { 0x006496C8 }, SWBRectF { 0, 0, 1, 1 }, 100));
    const uint32_t want[] = { 0, 0, 0xFF };
    for (int x = 0; x < 3; ++x) {
        uint32_t pixel = 0;
        ASSERT_TRUE(store.GetPixel(x, 0, pixel));
        // The top byte is the alpha: 0 for a keyed-out pixel, 0xFF for one left opaque.
        EXPECT_EQ(pixel >> 24, want[x]) << x;
    }
    // Nothing asked anew, nothing rebuilt; and the saved picture is the unadjusted one.
    EXPECT_FALSE(store.UpdateAdjustments(true, { 0xFF6496C8 }, SWBRectF { 0, 0, 1, 1 }, 100));
    Bytes saved;
    ASSERT_TRUE(store.SaveBitmap(saved));
    EXPECT_EQ(saved, png);
}

TEST(CWBImageData, CropAndOpacityByPixels)
{
    CWBImageData store;
    const Bytes png = Encode(Halves(), "PNG");
    ASSERT_TRUE(store.LoadFromBytes(png.data(), png.size()));
    const struct {
        SWBRectF crop;
        int opacity;
        QRgb left, right;
    } cases[] = {
        { { 0, 0, 1, 1 }, 100, qRgb(255, 0, 0), qRgb(0, 0, 255) },
        { { 0.5f, 0, 0.5f, 1 }, 100, qRgb(0, 0, 255), qRgb(0, 0, 255) }, // the right half fills it
        { { 0, 0, 0.5f, 1 }, 100, qRgb(255, 0, 0), qRgb(255, 0, 0) },
        { { 0, 0, 1, 1 }, 50, qRgb(255, 127, 127), qRgb(127, 127, 255) }, // over white
        { { 0, 0, 1, 1 }, 0, qRgb(255, 255, 255), qRgb(255, 255, 255) },
    };
    // At opacity 50 over white, red keeps its 255 while green and blue rise from 0 to about 127. A
    // crop of half the width is stretched over the whole target, so both sampled columns show the
    // same colour.
    for (const auto& c : cases) {
        const QImage out = Render(store, c.crop, c.opacity);
        // x = 5 and x = 35 lie on either side of the seam at 20, far enough away not to be touched
        // by any blending there.
        for (auto [x, want] : { std::pair { 5, c.left }, std::pair { 35, c.right } }) {
            const QRgb got = out.pixel(x, 10);
            // Two steps of tolerance allow for rounding in the blend.
            EXPECT_NEAR(qRed(got), qRed(want), 2) << x << " opacity " << c.opacity << " crop x " << c.crop.x;
            EXPECT_NEAR(qGreen(got), qGreen(want), 2) << x;
            EXPECT_NEAR(qBlue(got), qBlue(want), 2) << x;
        }
    }
}

TEST(CWBImageObject, CropsTheRecordCannotKeepAreRefused)
{
    auto picture = Picture(Halves());
    // Each crop breaks one rule: wider than the picture, past the right edge (0.5 + 0.6 = 1.1), no
    // width, a width too small to be kept, and a start left of the picture.
    const SWBRectF refused[] = { { 0, 0, 1.2f, 1 }, { 0.5f, 0, 0.6f, 1 }, { 0, 0, 0, 1 },
        { 0.3f, 0.3f, 0.00001f, 0.5f }, { -0.1f, 0, 0.5f, 0.5f } };
    for (const SWBRectF& crop : refused) {
        EXPECT_FALSE(picture->SetCrop(crop.x, crop.y, crop.width, crop.height, true, RECT {}, nullptr));
        EXPECT_FALSE(picture->SetCrop(crop.x, crop.y, crop.width, crop.height, false, RECT {}, nullptr));
        // A refused crop must leave the old one untouched, not store a corrected version.
        EXPECT_EQ(picture->GetCrop(), (SWBRectF { 0, 0, 1, 1 }));
    }
    // 0.5 + 0.5 ends exactly at the right edge, which is still allowed.
    EXPECT_TRUE(picture->SetCrop(0.5f, 0, 0.5f, 1, false, RECT {}, nullptr));
}

TEST(CWBImageObject, ResettingPicturesIsOneStepOfUndo)
{
    // Declared before the page that points to it, so it is destroyed after the page.
    page_test::CFakePageDocument document;
    CPage page(1, &document, true);
    CWBImageData store;
    const Bytes png = Encode(Halves(), "PNG");
    ASSERT_TRUE(store.LoadFromBytes(png.data(), png.size()));
    auto* a = new CWBImageObject(document.NewObjectId(), nullptr, store, RECT { 0, 0, 40, 20 }, 0, true);
    auto* b = new CWBImageObject(document.NewObjectId(), nullptr, store, RECT { 50, 0, 90, 20 }, 0, true);
    page.AddObject(a, false, 0, -1);
    page.AddObject(b, false, 0, -1);
    for (CWBImageObject* picture : { a, b }) {
        ASSERT_TRUE(picture->SetCrop(0.25f, 0, 0.5f, 1, false, RECT {}, nullptr));
        picture->AddTransparentColor(0x00FF0000, false);
        picture->SetOpacity(40);
    }
    const SWBRectF cropped = a->GetCrop();
    ASSERT_NE(cropped, (SWBRectF { 0, 0, 1, 1 }));
    // Counted after the edits above, so that only the step made by the reset is measured.
    const int steps = page.GetUndoManager().GetUndoStepCount();
    page.AddToSelection(a, false);
    page.AddToSelection(b, false);

    page.ResetSelectedTransforms();
    EXPECT_EQ(page.GetUndoManager().GetUndoStepCount(), steps + 1);
    const auto isReset = [](const CWBImageObject* p) {
        return p->GetCrop() == SWBRectF { 0, 0, 1, 1 } && !p->IsTransparent() && p->GetOpacity() == 100;
    };
    EXPECT_TRUE(isReset(a) && isReset(b));
    // The one step brings every edit of both back, and redo resets them again.
    ASSERT_TRUE(page.Undo());
    // The same two pointers are read after the reset, the undo and the redo, so undo has to change
    // the pictures in place and not put new objects in their stead.
    for (const CWBImageObject* p : { a, b }) {
        EXPECT_EQ(p->GetCrop(), cropped);
        EXPECT_TRUE(p->IsTransparent());
        EXPECT_EQ(p->GetOpacity(), 40);
    }
    ASSERT_TRUE(page.Redo());
    EXPECT_TRUE(isReset(a) && isReset(b));
}

TEST(CPageCutBuffer, ACutPictureHoldsNoDocumentAndTakesTheOneItIsPastedInto)
{
    // Writing a picture asks its document whether the person interrupts the save: a picture that
    // kept the document it was cut from would ask a closed one.
    struct CAskedDocument : page_test::CFakePageDocument {
        int asked = 0;
        bool IsUserInterrupting() override
        {
            ++asked;
            return false;
        }
    };
    // Two separate counters tell the document the picture was cut from apart from the one it is
    // pasted into. Both outlive the pages that use them.
    CAskedDocument closed, open;
    {
        CPage source(1, &closed, true);
        CWBImageData store;
        const Bytes png = Encode(Halves(), "PNG");
        ASSERT_TRUE(store.LoadFromBytes(png.data(), png.size()));
        // The picture is created with the first document already set, so the cut has a real link
        // to remove.
        auto* picture = new CWBImageObject(closed.NewObjectId(), &closed, store, RECT { 0, 0, 40, 20 }, 0, true);
        source.AddObject(picture, false, 0, -1);
        source.AddToSelection(picture, false);
        source.DeleteSelectionCommand();
    }
    // Building and cutting may have asked the document already. Only questions from the saves that
    // follow should count.
    closed.asked = 0;
    ASSERT_EQ(CPage::GetCutBuffer().GetSize(), 1);
    // The bytes are not needed; the save is made only to see whether the picture in the buffer
    // still asks its old document.
    Store([&](CArchive& ar) { CPage::GetCutBuffer().GetAt(0)->Serialize(ar); });
    CPage target(2, &open, true);
    target.PasteCutBuffer();
    ASSERT_EQ(target.GetObjectCount(), 1);
    Store([&](CArchive& ar) { target.GetObjects().GetAt(0)->Serialize(ar); });
    // The cut buffer is shared by all pages and would otherwise carry this picture into later
    // tests.
    CPage::GetCutBuffer().DeleteAll();
    EXPECT_EQ(closed.asked, 0);
    // Shows that saving a picture does ask its document, without which the count of 0 for the
    // first one would prove nothing.
    EXPECT_GT(open.asked, 0);
}

TEST(CWBImageObjectReset, EachOfThePicturesOwnEditsIsOfferedForResetAndTakenBack)
{
    // Reset Image Properties is enabled by this answer: an edit it would take back but that
    // left the answer false had the command greyed out with the edit showing.
    const struct {
        const char* edit;
        std::function<void(CWBImageObject&)> apply;
    } cases[] = {
        { "opacity", [](CWBImageObject& p) { p.SetOpacity(50); } },
        { "see-through colour", [](CWBImageObject& p) { p.AddTransparentColor(0xFFFF0000, false); } },
        { "crop", [](CWBImageObject& p) { ASSERT_TRUE(p.SetCrop(0.25f, 0, 0.5f, 1, false, RECT {}, nullptr)); } },
    };
    // Every edit gets a fresh picture, so IsTransformed can answer true only because of that one
    // edit and not because of one left over.
    for (const auto& c : cases) {
        auto picture = Picture(Halves());
        EXPECT_FALSE(picture->IsTransformed()) << c.edit;
        c.apply(*picture);
        EXPECT_TRUE(picture->IsTransformed()) << c.edit;
        picture->ResetTransform(nullptr);
        EXPECT_FALSE(picture->IsTransformed()) << c.edit;
        EXPECT_EQ(picture->GetOpacity(), 100) << c.edit;
        EXPECT_FALSE(picture->IsTransparent()) << c.edit;
    }
}

TEST(CWBImageObjectSeeThrough, APickBesideThePictureLeavesItAsItWas)
{
    // Nothing is picked, nothing is recorded or told: the picture must not turn see-through.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 30));
    // The picture covers 100 to 140 across and 100 to 120 down. The point 10, 10 lies outside it,
    // while 110, 110 lies inside, and with a single colour throughout it does not matter which
    // pixel is hit.
    auto picture = Picture(image, RECT { 100, 100, 140, 120 });
    EXPECT_FALSE(picture->SetTransparentColorAt(POINT { 10, 10 }, false));
    EXPECT_FALSE(picture->IsTransparent());
    EXPECT_TRUE(picture->GetTransparentColours().empty());
    EXPECT_TRUE(picture->SetTransparentColorAt(POINT { 110, 110 }, false));
    EXPECT_TRUE(picture->IsTransparent());
    // The second pick proves that the first was refused for its position and not because this
    // picture cannot be picked from at all.
    EXPECT_FALSE(picture->GetTransparentColours().empty());
}
