// Tavrin's main frame taking the other suite programs' commands
// ("KavroInterAppCommMsg"): pages appended and turned, device buttons, and
// the device slot command when no device service runs.

#include "ScriptedDeviceService.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/model/Page.h"
#include "common/InterAppComm.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/SharedMemory.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WndClassRegistry.h"
#include "platform/ui/testing/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment([] {
    kavro::tests::SQtTestEnvironmentOptions options;
    options.name = "main_frame_commands_tests";
    options.pipes = true;
    return new kavro::tests::CQtTestEnvironment(std::move(options));
}());

} // namespace

class MainFrameCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        CWndClassRegistry::Instance().Register(kMainFrameClassName);
        ASSERT_TRUE(frame.LoadFrame(128));
    }
    void TearDown() override
    {
        if (child)
            child->DestroyWindow();
        child.reset();
        doc.reset();
        frame.DestroyWindow();
        CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
    }
    void OpenDocument()
    {
        doc = std::make_unique<CWBDoc>(&frame);
        ASSERT_TRUE(doc->OnNewDocument());
        child = std::make_unique<CWB2ChildFrame>(*doc, std::vector<UINT> {});
        ASSERT_TRUE(child->Create(&frame, doc->GetTitle()));
        child->MDIActivate();
    }
    LRESULT Command(std::uint32_t command, std::uint32_t argument, std::int32_t value)
    {
        return frame.SendMessage(GetInterAppMessage(), MakeInterAppWParam(command, argument), value);
    }

    CWB2MainFrame frame;
    std::unique_ptr<CWBDoc> doc;
    std::unique_ptr<CWB2ChildFrame> child;
};

TEST_F(MainFrameCommands, PagesAreAppendedAndTurnedOnlyWhileADocumentIsOpen)
{
    EXPECT_EQ(Command(kCmdAppendPage, 0, 1), 1);
    OpenDocument();
    ASSERT_EQ(doc->GetPageCount(), 1);

    EXPECT_EQ(Command(kCmdAppendPage, 0, 1), 1);
    EXPECT_EQ(doc->GetPageCount(), 2);
    const int last = doc->GetCurrentPageIndex();
    Command(kCmdTurnPage, 0, 0);
    EXPECT_EQ(doc->GetCurrentPageIndex(), last - 1);
    Command(kCmdTurnPage, 0, 1);
    EXPECT_EQ(doc->GetCurrentPageIndex(), last);

    // The receiver's new-page button is the New Page command; unknown buttons and commands do nothing.
    Command(kCmdDeviceButton, 2, 0);
    EXPECT_EQ(doc->GetPageCount(), 3);
    Command(kCmdDeviceButton, 3, 0);
    Command(0x1300, 0, 0);
    EXPECT_EQ(doc->GetPageCount(), 3);
}

TEST_F(MainFrameCommands, EveryPageShownIsAnnouncedToTheToolPaletteWithItsSize)
{
    // The tool palette's publication, as that program makes it, naming a window of this test.
    std::vector<std::pair<WPARAM, LPARAM>> notices;
    CWnd palette;
    ASSERT_TRUE(palette.CreateEx(0, CString(), u"palette", 0, CRect(0, 0, 10, 10), nullptr, 0));
    palette.MapMessage(GetInterAppMessage(), [&](WPARAM wParam, LPARAM lParam) {
        notices.emplace_back(wParam, lParam);
        return LRESULT(1);
    });
    const std::u16string name = InterAppMappingName(kAppToolPalette, -1);
    auto mapping = kavro::CSharedMemory::Create(std::string(name.begin(), name.end()), SInterAppMapBlock::kSize);
    ASSERT_TRUE(mapping);
    SInterAppMapBlock block;
    block.window = palette.m_hWnd;
    const auto bytes = block.Encode();
    std::copy(bytes.begin(), bytes.end(), mapping->Data());

    OpenDocument();
    EXPECT_EQ(Command(kCmdAppendPage, 0, 1), 1);
    ASSERT_TRUE(kavro::tests::WaitUntil([&] { return !notices.empty(); }, 10000)) << "the new page is announced";
    // The second page has a size of its own; the first takes the board's.
    doc->GetCurrentPage()->SetPageSize(640, 480);
    const int boardWidth = doc->GetPageByNumber(1)->GetWidth(true);
    const int boardHeight = doc->GetPageByNumber(1)->GetHeight(true);
    ASSERT_GT(boardWidth, 0);
    notices.clear();
    Command(kCmdTurnPage, 0, 0);
    Command(kCmdTurnPage, 0, 0); // already on the first page: nothing is shown anew
    Command(kCmdTurnPage, 0, 1);
    ASSERT_TRUE(kavro::tests::WaitUntil([&] { return notices.size() >= 2; }, 10000));
    QCoreApplication::processEvents();
    const auto size = [](int width, int height) {
        return LPARAM(std::int32_t((std::uint32_t(height) << 16) | (std::uint32_t(width) & 0xFFFF)));
    };
    const std::vector<std::pair<WPARAM, LPARAM>> expected { { 0x12190000u, size(boardWidth, boardHeight) },
        { 0x12190000u, size(640, 480) } };
    EXPECT_EQ(notices, expected);
}

TEST_F(MainFrameCommands, DeviceSlotWithoutAServiceStaysClosedAndTheProgramIsNotReady)
{
    OpenDocument();
    EXPECT_EQ(Command(kCmdDeviceHandOver, CDeviceSession::kSlotOpen, CDeviceSession::kAppId), 1);
    EXPECT_FALSE(frame.DeviceSession().IsOpen());
    EXPECT_EQ(frame.DeviceSession().SessionPort(), 0);
    EXPECT_EQ(kavro::CNamedEvent::Open(CDeviceSession::kReadyEventName), nullptr);
    // Without a calibrated board the board is the screen, so pages still have a real size.
    double width = 0, height = 0;
    EXPECT_TRUE(frame.GetCaptureBoardSize(width, height));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_GT(doc->GetBoardWidth(), 0);
}

TEST(MainFrameLifetime, TheCalibrationQuestionQueuedAsASessionOpensGoesWithTheMainFrame)
{
    CWndClassRegistry::Instance().Register(kMainFrameClassName);
    int asked = 0;
    const CMessageBox::Responder previous = CMessageBox::SetResponder([&](const CString&, UINT) {
        ++asked;
        return IDNO;
    });
    // A board that is not calibrated yet: opening its session asks whether to calibrate, once
    // the opening's own message is over.
    for (bool closedFirst : { true, false }) {
        asked = 0;
        devicetest::CScriptedConnector connector;
        auto frame = std::make_unique<CWB2MainFrame>();
        ASSERT_TRUE(frame->LoadFrame(128));
        auto service = std::make_unique<devicetest::CScriptedService>();
        service->SetCapturePort(5);
        service->SetFirmware("5.2.1");
        frame->DeviceSession().Start(std::move(service), connector);
        ASSERT_EQ(frame->DeviceSession().Open(), 0u);
        if (closedFirst) {
            // The program closes before that turn comes: nothing runs on the gone window.
            frame->DestroyWindow();
            frame.reset();
            QCoreApplication::processEvents();
            EXPECT_EQ(asked, 0);
        } else {
            EXPECT_TRUE(kavro::tests::WaitUntil([&] { return asked == 1; }, 10000));
            frame->DestroyWindow();
        }
    }
    CMessageBox::SetResponder(previous);
    CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
}
