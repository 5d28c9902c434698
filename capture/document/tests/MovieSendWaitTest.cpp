// A movie placed during a meeting reaches the others whether or not its first picture comes: with
// that picture when it comes in time, else with the picture it shows meanwhile once the longest
// wait is over. No player here gives a picture unless the test hands one over.

#include "capture/document/MovieSendWait.h"
#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/BgrImageDynamicImage.h"
#include "capture/model/Page.h"
#include "capture/model/WBFlashObject.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/system/testing/EventWait.h"

#include <QImage>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

using namespace doc_test;

namespace {

// A player that gives pictures only when the test says.
class CHeldPlayer : public IBgrImageDynamicImage {
public:
    void SetCallback(IBgrImageCallback* callback) override { m_callback = callback; }
    bool HandleEvent(const SWBObjectEvent&) override { return false; }
    bool CanPlay() const override { return true; }
    void GivePicture(const QImage& picture) { m_callback->OnFrameChanged(picture); }

private:
    IBgrImageCallback* m_callback = nullptr;
};

} // namespace

// Outside the anonymous namespace: the tests derive from it.
class MovieSendWaitTest : public ::testing::Test {
protected:
    MovieSendWaitTest()
        : doc(&host)
        , peer(&peerHost)
    {
        EnsureApplication();
        doc.OnNewDocument();
        peer.OnNewDocument();
        doc.inMeeting = true;
        doc.MovieSendWait().SetClock([this] { return now; });
        // Only the name and the bytes matter here: no player reads them.
        movieFile = dir.Path("clip.flv");
        WriteBytes(movieFile.ToUtf8(), Bytes { 'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0 });
    }

    CWBFlashObject* PlaceMovie()
    {
        if (!doc.InsertMovieFile(movieFile, 300, 200, -1))
            return nullptr;
        CPage* page = doc.GetCurrentPage();
        return dynamic_cast<CWBFlashObject*>(page->GetObjects().GetAt(page->GetObjectCount() - 1));
    }

    std::vector<Bytes> PictureChunks() const
    {
        std::vector<Bytes> chunks;
        for (const auto& packet : doc.packets)
            if (!packet.empty() && packet[0] == kavro::meetings::msg::kObjectEdit60)
                chunks.push_back(packet);
        return chunks;
    }

    // What the peer makes of everything sent so far.
    CWBFlashObject* PeersMovie()
    {
        for (const auto& chunk : PictureChunks())
            SReceivedRecords::ApplyPictureChunk(*peer.GetCurrentPage(), chunk, peer);
        CPage* page = peer.GetCurrentPage();
        return page->GetObjectCount() == 1 ? dynamic_cast<CWBFlashObject*>(page->GetObjects().GetAt(0)) : nullptr;
    }

    CFakeHost host;
    CFakeHost peerHost;
    MeetingDoc doc;
    MeetingDoc peer;
    CTempDir dir;
    CString movieFile;
    uint32_t now = 1000;
};

TEST_F(MovieSendWaitTest, AMovieWhoseFirstPictureNeverComesGoesWithTheShownPictureOnceTheWaitIsOver)
{
    CWBFlashObject* movie = PlaceMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsSendPending());
    EXPECT_EQ(1u, doc.MovieSendWait().GetCount());

    now += CMovieSendWait::kLongestWaitMs - 1;
    doc.MovieSendWait().SendOverdue();
    EXPECT_TRUE(PictureChunks().empty()) << "it still waits for its first picture";

    now += 1;
    doc.MovieSendWait().SendOverdue();
    ASSERT_FALSE(PictureChunks().empty()) << "the others get it without a picture of the player";
    const auto first = kavro::meetings::SNetPictureChunkReceived::Parse(PictureChunks().front());
    ASSERT_TRUE(first);
    EXPECT_EQ(1, first->header.part.movieFlag);
    EXPECT_EQ(movie->GetObjectId(), first->header.part.objectId);
    EXPECT_FALSE(movie->IsSendPending());
    EXPECT_EQ(0u, doc.MovieSendWait().GetCount());
    // The host holds the picture the others got, as they do.
    EXPECT_TRUE(movie->GetPicture().HasPicture());
    CWBFlashObject* received = PeersMovie();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(movie->GetObjectId(), received->GetObjectId());
    EXPECT_EQ(movie->GetRect(), received->GetRect());
    EXPECT_TRUE(received->GetPicture().HasPicture());

    // Once: a picture that comes after it does not send it again.
    const size_t sent = doc.packets.size();
    auto player = std::make_unique<CHeldPlayer>();
    CHeldPlayer& held = *player;
    movie->SetDynamicImage(std::move(player), doc.GetCurrentPage());
    QImage picture(160, 120, QImage::Format_ARGB32);
    picture.fill(qRgb(200, 40, 40));
    held.GivePicture(picture);
    now += CMovieSendWait::kLongestWaitMs;
    doc.MovieSendWait().SendOverdue();
    EXPECT_EQ(sent, doc.packets.size());
}

TEST_F(MovieSendWaitTest, TheWaitEndsAsTheMovieFares)
{
    // What becomes of a movie before its wait is over, and what the others have got once it is.
    enum class EBefore { PictureComes, Deleted, NothingHappens };
    struct SCase {
        const char* name;
        EBefore before;
        size_t chunksInTime; // picture chunks sent before the wait is over
        bool sentAtTheEnd; // picture chunks sent once it is over
    };
    const SCase cases[] = {
        { "its first picture comes in time", EBefore::PictureComes, 1, false },
        { "it is deleted before it was sent", EBefore::Deleted, 0, false },
        { "nothing comes", EBefore::NothingHappens, 0, true },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.packets.clear();
        CPage* page = doc.GetCurrentPage();
        CWBFlashObject* movie = PlaceMovie();
        ASSERT_NE(movie, nullptr);
        const uint32_t id = movie->GetObjectId();
        switch (c.before) {
        case EBefore::PictureComes: {
            auto player = std::make_unique<CHeldPlayer>();
            CHeldPlayer& held = *player;
            movie->SetDynamicImage(std::move(player), page);
            QImage picture(8, 6, QImage::Format_ARGB32);
            picture.fill(qRgb(20, 160, 40));
            held.GivePicture(picture);
            EXPECT_EQ(CSize(8, 6), movie->GetPicture().GetPixelSize());
            break;
        }
        case EBefore::Deleted: {
            CRect bounds;
            ASSERT_TRUE(page->DeleteObjectByIdWithUndo(id, bounds));
            break;
        }
        case EBefore::NothingHappens:
            break;
        }
        EXPECT_EQ(c.chunksInTime > 0, !PictureChunks().empty());
        const size_t before = PictureChunks().size();
        now += CMovieSendWait::kLongestWaitMs;
        doc.MovieSendWait().SendOverdue();
        EXPECT_EQ(c.sentAtTheEnd, PictureChunks().size() > before);
        EXPECT_EQ(0u, doc.MovieSendWait().GetCount()) << "nothing is left waiting";
        page->DeleteObjects(1, &id, false);
    }

    // Outside a meeting nothing waits and nothing is sent.
    doc.inMeeting = false;
    doc.packets.clear();
    CWBFlashObject* alone = PlaceMovie();
    ASSERT_NE(alone, nullptr);
    EXPECT_FALSE(alone->IsSendPending());
    EXPECT_EQ(0u, doc.MovieSendWait().GetCount());
}

// The program's own timer ends the wait: nobody calls it but the event loop.
TEST_F(MovieSendWaitTest, TheDocumentsTimerSendsAMovieWhoseWaitIsOver)
{
    CWBFlashObject* movie = PlaceMovie();
    ASSERT_NE(movie, nullptr);
    now += CMovieSendWait::kLongestWaitMs;
    EXPECT_TRUE(kavro::tests::WaitUntil([&] { return !PictureChunks().empty(); }));
    EXPECT_FALSE(movie->IsSendPending());
}
