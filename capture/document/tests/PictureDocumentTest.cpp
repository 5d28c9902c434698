// Pictures on the document's pages: picture files placed on a page, and pictures and
// backgrounds that travel to a peer in chunks.

#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/Page.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBImageObject.h"
#include "capture/outbox/PictureChunkWriter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>

using namespace doc_test;

namespace {

// Fixture with two separate documents, each with its own host. Tests place pictures in doc and
// carry its messages over to peer by hand, without a network.
class PictureDocumentTest : public ::testing::Test {
protected:
    PictureDocumentTest()
        : doc(&host)
        , peer(&peerHost)
    {
        doc.OnNewDocument();
        peer.OnNewDocument();
    }

    // Writes a PNG of one colour into the temporary directory and returns its path; a second call
    // with the same name overwrites the file. The save is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    CString PictureFile(const std::string& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(10, 200, 30));
        const std::string path = dir.File(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return CString::FromUtf8(path);
    }

    // Saves the document with a picture on its first and its third page, so that a reading in
    // the background meets one on the page read at once and one on a page the worker reads,
    // and a copy of the file whose picture bytes do not decode.
    void SaveWithDamagedPictures()
    {
        // An ASSERT here leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(doc.InsertPictureFiles({ PictureFile("one.png", 30, 20) }, 100, 100, -1));
        doc.AppendNewPage();
        doc.AppendNewPage();
        CPage* third = doc.GetPageByNumber(3);
        // The last argument is a page id, not a page number; -1 in the call above means the
        // current page.
        ASSERT_TRUE(doc.InsertPictureFiles({ PictureFile("two.png", 30, 20) }, 100, 100, third->GetPageId()));
        path = dir.Path("pictures.wbd");
        ASSERT_TRUE(doc.SavePagesToFile(path, nullptr, false, true));

        Bytes bytes = ReadBytes(path.ToUtf8());
        // The eight bytes that open every PNG. Overwriting them makes a picture undecodable while
        // the length of the file, and with it every size stored in it, stays as it was.
        const Bytes signature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
        int damaged = 0;
        // The search may resume at the same place, because the signature found there has just been
        // overwritten.
        for (auto at = bytes.begin();
             (at = std::search(at, bytes.end(), signature.begin(), signature.end())) != bytes.end(); ++damaged)
            std::fill(at, at + static_cast<long>(signature.size()), uint8_t { 'x' });
        // One hit for each picture. This also proves that the document stores the PNG bytes as
        // they are, which the tests on damaged files build on.
        ASSERT_EQ(damaged, 2);
        broken = dir.Path("broken.wbd");
        WriteBytes(broken.ToUtf8(), bytes);
    }

    // Returns the page's pictures in the order of its object list. The pointers still belong to
    // the page and are good only as long as it keeps the objects.
    std::vector<CWBImageObject*> PicturesOn(CPage* page)
    {
        std::vector<CWBImageObject*> pictures;
        for (int i = 0; i < page->GetObjectCount(); ++i)
            if (auto* picture = dynamic_cast<CWBImageObject*>(page->GetObjects().GetAt(i)))
                pictures.push_back(picture);
        return pictures;
    }

    // The directory and the hosts come before the documents that use them, so they are destroyed
    // after them.
    CTempDir dir;
    CFakeHost host;
    CFakeHost peerHost;
    CRecordingDoc doc;
    CRecordingDoc peer;
    CString path;
    CString broken;
};

TEST_F(PictureDocumentTest, PictureFilesArePlacedAndWhatIsNoPictureIsSkipped)
{
    // The name says PNG but the content is text, so the file has to be judged by its content.
    const std::string text = dir.File("notes.png");
    std::ofstream(text) << "not a picture";
    const CString picture = PictureFile("green.png", 40, 20);
    // One usable file among those given is enough for success; the calls below, with no usable
    // file, return false.
    ASSERT_TRUE(doc.InsertPictureFiles({ CString::FromUtf8(text), picture }, 100, 100, -1));
    auto pictures = PicturesOn(doc.GetCurrentPage());
    ASSERT_EQ(pictures.size(), 1u);
    // The point given is the centre: 40 x 20 pixels around (100, 100) reach from 80 to 120 across
    // and from 90 to 110 down.
    EXPECT_EQ(pictures[0]->GetRect(), CRect(80, 90, 120, 110));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.InsertPictureFiles({ CString::FromUtf8(text) }, 100, 100, -1));
    EXPECT_FALSE(doc.InsertPictureFiles({ CString::FromUtf8(dir.File("missing.png")) }, 100, 100, -1));

    // A picture larger than the page is brought to the page's size, centred on it.
    const CSize page = doc.GetPageSize(doc.GetCurrentPageId());
    // INT_MIN for both coordinates asks for the middle of the page. The picture is four pages
    // wide, so it has to shrink to a quarter to fit.
    ASSERT_TRUE(doc.InsertPictureFiles({ PictureFile("wide.png", page.cx * 4, page.cy) }, INT_MIN, INT_MIN, -1));
    pictures = PicturesOn(doc.GetCurrentPage());
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[1]->GetRect().Width(), page.cx);
    EXPECT_EQ(pictures[1]->GetRect().CenterPoint().y, page.cy / 2);
}

// A calibrated board measures its pages in receiver units, several to a pixel of the screen the
// page fills: a picture or a movie of 320 x 240 pixels takes as many units, so that a person sees
// it at its size there; on a page no wider than the screen it takes its pixels, as before.
TEST_F(PictureDocumentTest, PicturesAndMoviesArePlacedAtTheSizeAPersonSeesOnTheBoard)
{
    // A Flash movie's header: its frame in twips, five bits of field size, then four fields.
    auto movieFile = [this](int width, int height) {
        std::vector<bool> bits;
        auto put = [&bits](uint32_t value, int count) {
            for (int i = count - 1; i >= 0; --i)
                bits.push_back(((value >> i) & 1) != 0);
        };
        // Each of the four fields is 15 bits wide. The largest value, 320 pixels times 20 twips or
        // 6400, fits with the sign bit left clear.
        put(15, 5);
        for (const int twips : { 0, width * 20, 0, height * 20 })
            put(static_cast<uint32_t>(twips), 15);
        // The signature of an uncompressed movie, version 6, and four bytes of file length that
        // are left at zero.
        std::string bytes = { 'F', 'W', 'S', 6, 0, 0, 0, 0 };
        // Packs the bits highest first. 5 + 4 * 15 = 65 bits need nine bytes, and the last seven
        // bits are filled with zeros.
        for (size_t i = 0; i < bits.size(); i += 8) {
            char byte = 0;
            for (size_t j = 0; j < 8; ++j)
                byte = static_cast<char>(byte << 1 | (i + j < bits.size() && bits[i + j] ? 1 : 0));
            bytes += byte;
        }
        const std::string path = dir.File("clip.swf");
        std::ofstream(path, std::ios::binary) << bytes;
        return CString::FromUtf8(path);
    };
    struct Case {
        const char* board;
        double width;
        double height;
        int screenWidth;
        int pageWidth; // 0: the board's
        int placedWidth;
    };
    // The factor is page width over screen width: 8097 / 1920 is about 4.217, and 320 times that
    // is about 1349.5, hence 1350. A page of 1200 is narrower than the screen and an unknown
    // screen gives no factor, so both keep 320.
    const Case cases[] = {
        { "calibrated, 8097 units across a screen of 1920 pixels", 8097, 4555, 1920, 0, 1350 },
        { "the screen itself", 1920, 1080, 1920, 0, 320 },
        { "the screen, a page of the calibrated board's", 1920, 1080, 1920, 8097, 1350 },
        { "the screen, a page of its own smaller than the screen", 1920, 1080, 1920, 1200, 320 },
        { "no screen known", 8097, 4555, 0, 0, 320 },
    };
    for (const Case& c : cases) {
        CFakeHost board;
        board.boardWidth = c.width;
        board.boardHeight = c.height;
        board.screenWidth = c.screenWidth;
        CRecordingDoc placing(&board);
        placing.OnNewDocument();
        // A page size of its own takes the place of the board's, at 16:9 in whole numbers: 1200
        // gives 675, and 8097 gives 4554.
        if (c.pageWidth > 0)
            placing.GetCurrentPage()->SetPageSize(c.pageWidth, c.pageWidth * 9 / 16);
        ASSERT_TRUE(placing.InsertPictureFiles({ PictureFile("photo.png", 320, 240) }, 2000, 1500, -1)) << c.board;
        ASSERT_TRUE(placing.InsertMovieFile(movieFile(320, 240), 2000, 1500, -1)) << c.board;
        CPage* page = placing.GetCurrentPage();
        ASSERT_EQ(page->GetObjectCount(), 2) << c.board;
        // Object 0 is the picture and object 1 the movie, and both must follow the same rule.
        for (int i = 0; i < 2; ++i) {
            const CRect placed = page->GetObjects().GetAt(i)->GetRect();
            EXPECT_NEAR(placed.Width(), c.placedWidth, 1) << c.board << ", object " << i;
            // Checks the 4:3 shape without dividing. A width of 1350 calls for a height of 1012.5;
            // 1012 gives 4048 and 1013 gives 4052 against 4050, so the tolerance of 4 allows for
            // rounding.
            EXPECT_NEAR(placed.Height() * 4, placed.Width() * 3, 4) << c.board << ", object " << i;
            EXPECT_EQ(placed.CenterPoint(), CPoint(2000, 1500)) << c.board << ", object " << i;
        }
    }
}

TEST_F(PictureDocumentTest, AFileChosenInAddImageThatIsNoPictureIsToldOf)
{
    // Add Image with a file the program cannot read as a picture did nothing at all.
    const std::string text = dir.File("notes.png");
    std::ofstream(text) << "not a picture";
    // The call below names no file, so the document takes the one the host reports as chosen.
    host.chosenImage = CString::FromUtf8(text);
    EXPECT_FALSE(doc.InsertImageFile(CString(), INT_MIN, INT_MIN, -1));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, unsigned(kIdsPictureCannotBePlaced));
    EXPECT_NE(host.messages[0].second.ToUtf8().find("notes.png"), std::string::npos)
        << host.messages[0].second.ToUtf8();
    // A picture is placed without a word, and a cancelled choice says nothing.
    host.messages.clear();
    host.chosenImage = PictureFile("green.png", 40, 20);
    EXPECT_TRUE(doc.InsertImageFile(CString(), INT_MIN, INT_MIN, -1));
    host.chosenImage = CString();
    // A cancelled choice returns false just like an unreadable file; only the missing message
    // tells the two apart.
    EXPECT_FALSE(doc.InsertImageFile(CString(), INT_MIN, INT_MIN, -1));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PictureDocumentTest, PicturesAndBackgroundsTravelToAPeerInChunks)
{
    ASSERT_TRUE(doc.InsertPictureFiles({ PictureFile("green.png", 120, 90) }, 300, 200, -1));
    CWBImageObject* sent = PicturesOn(doc.GetCurrentPage()).at(0);
    const int pageId = doc.GetCurrentPageId();
    // The chunks name a page by its id, so both documents must have the same current page id
    // before anything is sent.
    ASSERT_EQ(peer.GetCurrentPageId(), pageId);
    const auto chunks = SPictureChunkWriter::ForPicture(*sent, pageId, false, 1);
    ASSERT_GT(chunks.size(), 0u);
    for (const auto& chunk : chunks)
        SReceivedRecords::ApplyPictureChunk(*peer.GetCurrentPage(), chunk, peer);
    auto received = PicturesOn(peer.GetCurrentPage());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->GetObjectId(), sent->GetObjectId());
    EXPECT_EQ(received[0]->GetRect(), sent->GetRect());
    EXPECT_EQ(received[0]->GetPicture().GetPixelSize(), CSize(120, 90));

    // The background: its picture in chunks, then its settings.
    CWBImageData picture;
    {
        // Another image object built on the sent picture serves as the source, and the
        // background's data is taken from it before it goes out of scope.
        CWBImageObject source(1, nullptr, sent->GetPicture(), RECT {}, 0, false);
        picture.CopyFrom(source.GetPicture());
    }
    SWBBackgroundProps settings;
    settings.placement = SWBBackgroundProps::kStretch;
    settings.gridOn = true;
    settings.gridStyle = 2;
    settings.gridColour = 0x123456;
    doc.GetCurrentPage()->SetBackgroundPicture(&picture, settings, true);
    auto* background = dynamic_cast<CWBBgrBitmap*>(doc.GetCurrentPage()->GetBackground());
    ASSERT_NE(background, nullptr);
    auto messages = SPictureChunkWriter::ForBackground(*background, pageId, 1);
    // The settings go last, after the chunks of the picture they apply to.
    messages.push_back(SPictureChunkWriter::BackgroundSettings(*background, pageId));
    // A message that is not taken as a picture chunk, as the settings are not, is passed on to the
    // handler for page changes.
    for (const auto& message : messages)
        if (!SReceivedRecords::ApplyPictureChunk(*peer.GetCurrentPage(), message, peer))
            SReceivedRecords::ApplyPageChange(*peer.GetCurrentPage(), message);
    SWBBackgroundProps got;
    ASSERT_TRUE(peer.GetCurrentPage()->GetBackgroundProps(got));
    EXPECT_EQ(got, settings);
    ASSERT_NE(peer.GetCurrentPage()->GetBackgroundImageData(), nullptr);
    EXPECT_EQ(peer.GetCurrentPage()->GetBackgroundImageData()->GetPixelSize(), CSize(120, 90));
}

TEST_F(PictureDocumentTest, APeersPictureReachesThePageItNamesThroughTheMeetingQueue)
{
    // On a second page, whose id reads differently in the two byte orders.
    doc.InsertPageBeforeCurrent();
    // Both documents take the same step so that their page ids stay equal, as the next check
    // requires.
    peer.InsertPageBeforeCurrent();
    const int pageId = peer.GetCurrentPageId();
    ASSERT_EQ(doc.GetCurrentPageId(), pageId);
    // Were the id the same in both byte orders, a swapped id would still find the page and the
    // test would prove nothing.
    ASSERT_NE(static_cast<uint32_t>(pageId), __builtin_bswap32(static_cast<uint32_t>(pageId)));
    ASSERT_TRUE(doc.InsertPictureFiles({ PictureFile("green.png", 120, 90) }, 300, 200, -1));
    CWBImageObject fromPeer(0x00050009, *PicturesOn(doc.GetCurrentPage()).at(0)); // drawn by user 5
    const auto chunks = SPictureChunkWriter::ForPicture(fromPeer, pageId, false, 1);
    ASSERT_GT(chunks.size(), 0u);
    for (const auto& chunk : chunks) {
        // Object and page id travel in the sender's own little-endian order.
        ASSERT_GE(chunk.size(), 9u);
        EXPECT_EQ(chunk[1] | chunk[2] << 8 | chunk[3] << 16 | uint32_t(chunk[4]) << 24, 0x00050009u);
        EXPECT_EQ(chunk[5] | chunk[6] << 8 | chunk[7] << 16 | uint32_t(chunk[8]) << 24, uint32_t(pageId));
        peer.Meeting().QueuePacket(chunk.data(), static_cast<int>(chunk.size()));
    }
    // Queueing alone puts nothing on the page; the packets take effect in this call, which finds
    // the page by the id they carry.
    peer.Meeting().ProcessQueuedPackets(-1, false);
    const auto received = PicturesOn(peer.GetCurrentPage());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->GetObjectId(), 0x00050009u);
    EXPECT_EQ(received[0]->GetRect(), fromPeer.GetRect());
    EXPECT_EQ(received[0]->GetPicture().GetPixelSize(), CSize(120, 90));
}

TEST_F(PictureDocumentTest, ReceivedBackgroundSettingsAreBroughtIntoRange)
{
    const int pageId = peer.GetCurrentPageId();
    // This message carries the page id highest byte first, the reverse of the order in the picture
    // chunks.
    const uint32_t id = static_cast<uint32_t>(pageId);
    // Opacity 150, placement 9, fill kind 4, grid style 8, grid width 2, grid opacity 101.
    const std::vector<uint8_t> settings { 67, 0xFF, 0xFF, 0xFF, 0xFF, uint8_t(id >> 24), uint8_t(id >> 16),
        uint8_t(id >> 8), uint8_t(id), 0xFF, 150, 9, 1, 1, 4, 0, 0, 0, 0xFF, 0, 0, 0, 1, 0, 0, 0, 2, 8, 0, 0, 0, 3, 0,
        2, 101 };
    ASSERT_TRUE(SReceivedRecords::ApplyPageChange(*peer.GetCurrentPage(), settings));
    SWBBackgroundProps got;
    ASSERT_TRUE(peer.GetCurrentPage()->GetBackgroundProps(got));
    // Values out of range are handled in two ways. Amounts go to the nearest limit: opacity 150
    // becomes 100 and grid width 2 becomes 5. Choices that do not exist fall back to a default:
    // placement 9 becomes fit, and fill kind 4 and grid style 8 become 0.
    EXPECT_EQ(got.pictureOpacity, 100);
    EXPECT_EQ(got.placement, SWBBackgroundProps::kFit);
    EXPECT_TRUE(got.fillOn && got.gridOn);
    EXPECT_EQ(got.fillKind, 0);
    EXPECT_EQ(got.fillColour, 0xFFu);
    EXPECT_EQ(got.gridStyle, 0);
    EXPECT_EQ(got.gridColour, 3u);
    EXPECT_EQ(got.gridLineWidth, 5);
    EXPECT_EQ(got.gridOpacity, 100);

    // The short form carries only fit (its byte at 9 not 0) or stretch.
    const std::vector<uint8_t> stretch { 67, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    ASSERT_TRUE(SReceivedRecords::ApplyPageChange(*peer.GetCurrentPage(), stretch));
    ASSERT_TRUE(peer.GetCurrentPage()->GetBackgroundProps(got));
    EXPECT_EQ(got.placement, SWBBackgroundProps::kStretch);
    // The fill was on after the long message, so the short form replaces the earlier settings as a
    // whole and not just the placement.
    EXPECT_FALSE(got.fillOn);
}

TEST_F(PictureDocumentTest, DamagedPictureBytesOpenTheDocumentAndAreToldOfOnce)
{
    ASSERT_NO_FATAL_FAILURE(SaveWithDamagedPictures());
    EnsureApplication();
    // Both ways of reading must end alike: with false the pages are read directly, with true a
    // worker reads the later ones.
    for (const bool background : { false, true }) {
        CFakeHost h;
        CWBDoc opened(&h);
        opened.SetReadsPagesInBackground(background);
        ASSERT_TRUE(opened.OnOpenDocument(broken)) << background;
        // The third page may still be with the worker when opening returns, so nothing about it or
        // the messages is checked before this.
        ASSERT_TRUE(WaitForDocumentPages(opened)) << background;
        ASSERT_EQ(opened.GetPageCount(), 3) << background;
        EXPECT_EQ(PicturesOn(opened.GetPageByNumber(1)).size(), 1u) << background;
        EXPECT_EQ(PicturesOn(opened.GetPageByNumber(3)).size(), 1u) << background;
        // Two pictures are damaged, yet the user gets one message for the whole document. The host
        // is new in each round, so the count covers this opening alone.
        ASSERT_EQ(h.messages.size(), 1u) << background;
        EXPECT_EQ(h.messages[0].first, 3408u) << background;
        EXPECT_NE(h.messages[0].second.Find(u"broken.wbd"), -1) << background;
        EXPECT_EQ(opened.GetPathName(), broken) << background;
    }
    CFakeHost h;
    CWBDoc whole(&h);
    // The undamaged file opens without a message, which ties the message above to the damaged
    // bytes.
    ASSERT_TRUE(whole.OnOpenDocument(path));
    EXPECT_TRUE(h.messages.empty());
}

TEST_F(PictureDocumentTest, DamagedPictureBytesAreSavedAsTheyWereRead)
{
    ASSERT_NO_FATAL_FAILURE(SaveWithDamagedPictures());
    EnsureApplication();
    // Each picture's bitmap block as the first file holds it: its size, then its bytes.
    Bytes block = ReadBytes(dir.File("one.png"));
    ASSERT_GT(block.size(), 8u);
    // Does to the PNG file what the helper did to the document. Both pictures have the same size
    // and colour, so this one block stands for either of them and is expected twice.
    std::fill_n(block.begin(), 8, uint8_t { 'x' });
    const uint32_t size = static_cast<uint32_t>(block.size());
    // The size goes in front as four bytes, lowest first: 300 bytes would read 2C 01 00 00.
    block.insert(block.begin(), { uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24) });
    const auto blocksIn = [&block](const Bytes& bytes) {
        int count = 0;
        // Nothing is overwritten here, so the search has to step past each hit or it would find
        // the same one again.
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), block.begin(), block.end())) != bytes.end();
             ++at)
            ++count;
        return count;
    };
    ASSERT_EQ(blocksIn(ReadBytes(broken.ToUtf8())), 2);
    CString from = broken;
    // The second round opens what the first one saved, so a change that creeps in with each saving
    // would show too.
    for (const char* name : { "saved.wbd", "saved-again.wbd" }) {
        CFakeHost h;
        CWBDoc opened(&h);
        ASSERT_TRUE(opened.OnOpenDocument(from)) << name;
        ASSERT_TRUE(WaitForDocumentPages(opened)) << name;
        // The saved copy still holds the damaged pictures, so opening it has to bring the message
        // again.
        EXPECT_EQ(h.messages.size(), 1u) << name;
        const CString saved = dir.Path(name);
        ASSERT_TRUE(opened.OnSaveDocument(saved)) << name;
        EXPECT_EQ(blocksIn(ReadBytes(saved.ToUtf8())), 2) << name;
        from = saved;
    }
}

TEST_F(PictureDocumentTest, DamagedPictureBytesReachAPeerAsTheyWereReadAndItsSaveKeepsThem)
{
    ASSERT_NO_FATAL_FAILURE(SaveWithDamagedPictures());
    EnsureApplication();
    // The picture's bitmap block as the damaged file holds it.
    Bytes damaged = ReadBytes(dir.File("one.png"));
    ASSERT_GT(damaged.size(), 8u);
    std::fill_n(damaged.begin(), 8, uint8_t { 'x' });
    const auto holds = [&damaged](const Bytes& bytes) {
        return std::search(bytes.begin(), bytes.end(), damaged.begin(), damaged.end()) != bytes.end();
    };
    CFakeHost h;
    CWBDoc opened(&h);
    ASSERT_TRUE(opened.OnOpenDocument(broken));
    ASSERT_TRUE(WaitForDocumentPages(opened));
    CWBImageObject* sent = PicturesOn(opened.GetPageByNumber(1)).at(0);
    // Makes sure that the picture sent really is one that could not be decoded; otherwise the rest
    // would only repeat the ordinary transfer.
    ASSERT_TRUE(sent->IsPictureUnreadable());
    const int pageId = peer.GetCurrentPageId();
    const auto chunks = SPictureChunkWriter::ForPicture(*sent, pageId, false, 1);
    ASSERT_GT(chunks.size(), 0u);
    // Whole messages are joined here, headers included, so the search succeeds only if the picture
    // lies unbroken within one chunk. A picture of 30 x 20 in one colour is small enough for that.
    Bytes carried;
    for (const auto& chunk : chunks) {
        carried.insert(carried.end(), chunk.begin(), chunk.end());
        SReceivedRecords::ApplyPictureChunk(*peer.GetCurrentPage(), chunk, peer);
    }
    EXPECT_TRUE(holds(carried)) << "the chunks carry the bytes as read";
    const auto received = PicturesOn(peer.GetCurrentPage());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->GetObjectId(), sent->GetObjectId());
    EXPECT_EQ(received[0]->GetRect(), sent->GetRect());
    // The peer keeps the picture as an object with its id and place and marks it unreadable, where
    // it could have dropped it.
    EXPECT_TRUE(received[0]->IsPictureUnreadable());
    const CString saved = dir.Path("peer.wbd");
    ASSERT_TRUE(peer.OnSaveDocument(saved));
    // The bytes have now passed through reading, sending, receiving and saving, and must still be
    // the same.
    EXPECT_TRUE(holds(ReadBytes(saved.ToUtf8())));
}

} // namespace
