// Movies on the page: Add Flash File places a movie of its own size, the view gives it a player
// when it shows it, its pictures reach the screen, its caption bar names it, and the Flash
// commands pause and step it.
#include "ViewTestSupport.h"

#include "capture/document/MovieSendWait.h"
#include "capture/model/WBFlashObject.h"
#include "capture/outbox/MeetingOutbox.h"
#include "capture/resources/Resource.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/MovieStreamMessages.h"
#include "platform/media/testing/AnsweringHelper.h"
#include "platform/system/HelperRun.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/FileDialog.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

using namespace view_test;
using namespace tavrin_res;
using kavro::tests::WaitUntil;

namespace {

struct CMovieCmdUI : CCmdUI {
    using CCmdUI::CCmdUI;
    void Enable(BOOL on) override { enabled = on != FALSE; }
    void SetCheck(int check) override { checked = check; }
    bool enabled = true;
    int checked = -1;
};

class PageMovies : public ::testing::Test, public ViewFixture {
protected:
    // A Flash video of ffmpeg's moving test picture, 320 x 240, made by ffmpeg now.
    QString MakeMovie()
    {
        const QString path = folder.filePath("clip.flv");
        kavro::SHelperRequest ffmpeg;
        ffmpeg.program = "/usr/bin/ffmpeg";
        ffmpeg.arguments = { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4",
            "-c:v", "flv", path.toStdString() };
        ffmpeg.timeLimitMs = 60000;
        return kavro::RunHelper(ffmpeg).outcome == kavro::EHelperOutcome::Answered ? path : QString();
    }
    CMovieCmdUI Update(UINT command)
    {
        CMovieCmdUI ui(command);
        view->OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }
    QRect OnScreen(const CRect& rect) const
    {
        const POINT a = view->MapPageToClient(POINT { rect.left, rect.top });
        const POINT b = view->MapPageToClient(POINT { rect.right, rect.bottom });
        return QRect(QPoint(a.x, a.y), QPoint(b.x, b.y)).normalized();
    }

    QTemporaryDir folder;
};

TEST_F(PageMovies, AnAddedFlashVideoPlaysOnThePageAndAnswersTheFlashCommands)
{
    const QString path = MakeMovie();
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the test movie";
    const auto previous = CFileDialog::SetResponder(
        [&](bool, const CString&, const CString&) { return CString(path.toStdU16String()); });
    EXPECT_TRUE(Update(ID_ADD_FLASH).enabled);
    EXPECT_TRUE(view->ExecuteCommand(ID_ADD_FLASH));
    CFileDialog::SetResponder(previous);
    ASSERT_EQ(1, Page()->GetObjectCount());
    auto* movie = dynamic_cast<CWBFlashObject*>(Page()->GetObjects().GetAt(0));
    ASSERT_TRUE(movie);
    EXPECT_EQ(320, movie->GetRect().Width()) << "the size its header states";
    EXPECT_EQ(240, movie->GetRect().Height());

    // Shown, it gets its player and plays at once.
    Grab();
    ASSERT_TRUE(WaitUntil([&] { return movie->GetDynamicImage() && movie->GetPicture().HasPicture(); }));
    const QRect area = OnScreen(movie->GetRect());
    const QPoint probe = area.center() + QPoint(0, area.height() / 4);
    const QRgb first = Grab().pixel(probe);
    ASSERT_TRUE(WaitUntil([&] { return Grab().pixel(probe) != first; })) << "the moving picture reaches the screen";
    const QRgb caption = Grab().pixel(area.left() + 2, area.top() - 4);
    EXPECT_TRUE(IsNear(caption, qRgb(0xA9, 0xA9, 0xA9), 40)) << "the caption bar above the movie";

    Page()->AddToSelection(movie, false);
    EXPECT_EQ(1, Update(ID_FLASH_PLAY).checked) << "playing";
    EXPECT_TRUE(view->ExecuteCommand(ID_FLASH_PLAY));
    EXPECT_EQ(0, Update(ID_FLASH_PLAY).checked) << "paused";
    const QImage paused = Grab();
    EXPECT_TRUE(view->ExecuteCommand(ID_FLASH_STEP_FORWARD));
    ASSERT_TRUE(WaitUntil([&] { return Grab().pixel(probe) != paused.pixel(probe); }))
        << "a step shows the next picture";
    EXPECT_TRUE(view->ExecuteCommand(ID_FLASH_LOOP));
    EXPECT_EQ(1, Update(ID_FLASH_LOOP).checked);
}

// A document in a meeting whose whole objects go through its outbox to its recorded packets.
class CSendingDoc : public MeetingDoc {
public:
    using MeetingDoc::MeetingDoc;
    size_t PictureChunks() const
    {
        const auto types = Types();
        return static_cast<size_t>(std::count(types.begin(), types.end(), uint8_t { 60 }));
    }
};

TEST_F(PageMovies, AMovieAddedDuringAMeetingGoesToTheOthersWithItsFirstPicture)
{
    const QString path = MakeMovie();
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the test movie";
    for (const bool meeting : { true, false }) {
        BoardHost boardHost;
        CSendingDoc sending(&boardHost);
        sending.OnNewDocument();
        sending.ResetBoardRect();
        sending.inMeeting = meeting;
        auto shown = std::make_unique<CWB2View>(&sending);
        shown->CreateView(nullptr, CRect(0, 0, kClientWidth, kClientHeight));
        shown->GetWidget()->resize(kClientWidth, kClientHeight);
        QCoreApplication::processEvents();
        shown->LayOutInClient();

        ASSERT_TRUE(sending.InsertMovieFile(CString(path.toStdU16String()), INT_MIN, INT_MIN, -1));
        auto* movie = dynamic_cast<CWBFlashObject*>(sending.GetCurrentPage()->GetObjects().GetAt(0));
        ASSERT_TRUE(movie);
        // Nothing to show the others before its first picture.
        EXPECT_EQ(0u, sending.PictureChunks());
        shown->GetWidget()->grab();
        ASSERT_TRUE(WaitUntil([&] { return movie->GetPicture().HasPicture(); }));
        if (meeting) {
            ASSERT_TRUE(WaitUntil([&] { return sending.PictureChunks() > 0; }));
            const auto chunk = std::find_if(
                sending.packets.begin(), sending.packets.end(), [](const auto& packet) { return packet[0] == 60; });
            const auto received = kavro::meetings::SNetPictureChunkReceived::Parse(*chunk);
            ASSERT_TRUE(received);
            EXPECT_EQ(1, received->header.part.movieFlag) << "it arrives as a movie";
            // Once: later pictures are the player's business on each side.
            const size_t chunks = sending.PictureChunks();
            QCoreApplication::processEvents();
            EXPECT_EQ(chunks, sending.PictureChunks());
            EXPECT_FALSE(movie->IsSendPending());
        } else {
            EXPECT_EQ(0u, sending.PictureChunks());
        }
        shown->DestroyWindow();
    }
}

// A movie gets its player (a helper process) only once it is in sight: a page full of movies,
// zoomed into one corner, starts one helper, not one for every movie of the page.
TEST_F(PageMovies, OnlyTheMoviesInSightGetAPlayer)
{
    const QString path = MakeMovie();
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the test movie";
    const int pageId = Page()->GetPageId();
    ASSERT_TRUE(doc.InsertMovieFile(CString(path.toStdU16String()), 60, 40, pageId));
    ASSERT_TRUE(doc.InsertMovieFile(CString(path.toStdU16String()), 650, 480, pageId));
    ASSERT_EQ(2, Page()->GetObjectCount());
    auto* inSight = dynamic_cast<CWBFlashObject*>(Page()->GetObjects().GetAt(0));
    auto* outOfSight = dynamic_cast<CWBFlashObject*>(Page()->GetObjects().GetAt(1));
    ASSERT_TRUE(inSight && outOfSight);
    view->SetZoom(4.0, 0, 0);
    Grab();
    ASSERT_TRUE(WaitUntil([&] { return inSight->GetDynamicImage() && inSight->GetPicture().HasPicture(); }));
    Grab();
    EXPECT_FALSE(outOfSight->GetDynamicImage()) << "a movie out of sight starts no helper";

    view->SetZoom(1.0, 0, 0);
    Grab();
    EXPECT_TRUE(WaitUntil([&] { return outOfSight->GetDynamicImage() != nullptr; })) << "in sight, it gets one";
}

// A movie whose player gives no picture at all (its pictures do not decode) goes to the others at
// once, with the picture it shows meanwhile, and its caption says it cannot play here.
TEST_F(PageMovies, AMovieThatGivesNoPictureGoesToTheOthersAtOnce)
{
    // A helper that says the movie plays and ends its answer without a picture.
    kavro::media::SMovieStreamInfo info;
    info.width = 64;
    info.height = 48;
    info.frameRate = 10.0;
    info.playable = true;
    const std::string answer = kavro::media::EncodeMovieStreamInfo(info) + kavro::media::EncodeMovieStreamEnd();
    const QString helper = kavro::media::testing::WriteAnsweringHelper(folder.path(), "helper", answer);
    ASSERT_FALSE(helper.isEmpty());
    const QString movieFile = folder.filePath("clip.flv");
    QFile movieBytes(movieFile);
    ASSERT_TRUE(movieBytes.open(QIODevice::WriteOnly));
    movieBytes.write("FLV\x01\x01\0\0\0\x09", 9);
    movieBytes.close();

    kavro::media::CMoviePlayer::SetProgram(helper.toStdString());
    BoardHost boardHost;
    CSendingDoc sending(&boardHost);
    sending.OnNewDocument();
    sending.ResetBoardRect();
    sending.inMeeting = true;
    // The longest wait never ends here: what sends it is the player's word.
    sending.MovieSendWait().SetClock([] { return 0u; });
    auto shown = std::make_unique<CWB2View>(&sending);
    shown->CreateView(nullptr, CRect(0, 0, kClientWidth, kClientHeight));
    shown->GetWidget()->resize(kClientWidth, kClientHeight);
    QCoreApplication::processEvents();
    shown->LayOutInClient();
    ASSERT_TRUE(sending.InsertMovieFile(CString(movieFile.toStdU16String()), INT_MIN, INT_MIN, -1));
    auto* movie = dynamic_cast<CWBFlashObject*>(sending.GetCurrentPage()->GetObjects().GetAt(0));
    ASSERT_TRUE(movie);
    shown->GetWidget()->grab();
    EXPECT_TRUE(WaitUntil([&] { return sending.PictureChunks() > 0; }));
    EXPECT_FALSE(movie->IsSendPending());
    EXPECT_NE(-1, movie->GetCaption().Find(u"cannot play here"));
    shown->DestroyWindow();
    kavro::media::CMoviePlayer::SetProgram({});
}

} // namespace
