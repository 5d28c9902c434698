#include "capture/frame/MainFrameApp.h"
#include "capture/frame/WB2MainFrame.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WndClassRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <unistd.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Window handles come from the session's table: keep it in a test folder.
        char pattern[] = "/tmp/kfrt.XXXXXX";
        if (const char* dir = ::mkdtemp(pattern)) {
            m_objects = dir;
            ::setenv("KAVRO_OBJECT_DIR", dir, 1);
        }
        static int argc = 1;
        static char name[] = "capture_frame_tests";
        static char* argv[] = { name, nullptr };
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
    void TearDown() override
    {
        std::error_code error;
        if (!m_objects.empty())
            std::filesystem::remove_all(m_objects, error);
    }

private:
    std::filesystem::path m_objects;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class RecordingApp : public CWinApp, public IMainFrameApp {
public:
    std::vector<CString> opened;
    bool OpenDocumentFromFrame(const CString& path) override
    {
        opened.push_back(path);
        return true;
    }
};

std::vector<std::uint8_t> Utf16(const std::u16string& text, bool terminated)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(std::uint8_t(unit & 0xFF));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
    if (terminated)
        bytes.insert(bytes.end(), { 0, 0 });
    return bytes;
}

class MainFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        CWndClassRegistry::Instance().Register(kMainFrameClassName);
        ASSERT_TRUE(frame.LoadFrame(128));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        frame.DestroyWindow();
        CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
    }
    LRESULT Send(std::uint32_t code, const std::vector<std::uint8_t>& bytes)
    {
        COPYDATASTRUCT data;
        data.dwData = code;
        data.cbData = DWORD(bytes.size());
        data.lpData = bytes.empty() ? nullptr : bytes.data();
        return frame.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    RecordingApp app;
    CWB2MainFrame frame;
};

TEST_F(MainFrame, IsFoundByItsWindowClass)
{
    EXPECT_EQ(frame.GetClassName(), CString(u"TavrinClientClass"));
    EXPECT_EQ(CWnd::FindWindow(u"TavrinClientClass"), &frame);
    EXPECT_EQ(frame.GetStyle() & FWS_ADDTOTITLE, 0u);
}

TEST_F(MainFrame, OpenDocumentHandOffsPassTheirPath)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char16_t* opened; // null: nothing opened
    };
    auto odd = Utf16(u"/d/a.wbd", false);
    odd.push_back('x');
    auto trailing = Utf16(u"/d/b.wbd", true);
    auto more = Utf16(u"junk", false);
    trailing.insert(trailing.end(), more.begin(), more.end());
    const Case cases[] = {
        { Utf16(u"/home/u/Board 1.wbd", true), u"/home/u/Board 1.wbd" },
        { Utf16(u"/home/u/\u00e9t\u00e9.wbd", true), u"/home/u/\u00e9t\u00e9.wbd" },
        { Utf16(u"/d/no-zero.wbd", false), u"/d/no-zero.wbd" },
        { odd, u"/d/a.wbd" },
        { trailing, u"/d/b.wbd" },
        { {}, nullptr },
        { { 0, 0 }, nullptr },
    };
    for (const auto& c : cases) {
        app.opened.clear();
        EXPECT_EQ(Send(0x498EDA4D, c.bytes), TRUE);
        if (c.opened) {
            ASSERT_EQ(app.opened.size(), 1u);
            EXPECT_EQ(app.opened[0], CString(c.opened));
        } else {
            EXPECT_TRUE(app.opened.empty());
        }
    }
    EXPECT_EQ(Send(0x12345678, Utf16(u"/d/c.wbd", true)), FALSE);
    EXPECT_TRUE(app.opened.empty());
}

TEST_F(MainFrame, JoinRequestIsPostedUnlessADialogIsOpen)
{
    std::vector<UINT> commands;
    frame.MapMessage(WM_COMMAND, [&](WPARAM w, LPARAM) {
        commands.push_back(LOWORD(w));
        return LRESULT(0);
    });
    EXPECT_EQ(Send(0x498EDA4C, {}), TRUE);
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, std::vector<UINT> { 32801 });

    // With a modal dialog up the request is answered but not acted on.
    commands.clear();
    class Probe : public CDialog {
    public:
        Probe(CWB2MainFrame* frame, LRESULT* result)
            : CDialog(0, frame)
            , m_frame(frame)
            , m_result(result)
        {
        }
        BOOL OnInitDialog() override
        {
            MapMessage(WM_APP + 1, [this](WPARAM, LPARAM) {
                COPYDATASTRUCT data;
                data.dwData = 0x498EDA4C;
                *m_result = m_frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
                EndDialog(IDOK);
                return LRESULT(0);
            });
            PostMessage(WM_APP + 1);
            return TRUE;
        }

    private:
        CWB2MainFrame* m_frame;
        LRESULT* m_result;
    };
    LRESULT result = 0;
    Probe probe(&frame, &result);
    EXPECT_EQ(probe.DoModal(), IDOK);
    QCoreApplication::processEvents();
    EXPECT_EQ(result, TRUE);
    EXPECT_TRUE(commands.empty());
}

} // namespace
