// Window messages between two real processes of one session. The peer is this
// same test program started again with KAVRO_UI_PEER set: it runs only the
// CrossProcessPeer.Serve case, which opens a window and answers until told to
// quit.
#include "platform/system/MessageEndpoint.h"
#include "platform/system/SessionWindowClasses.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/WndClassRegistry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr UINT kAsk = WM_APP + 1; // sent: answers wParam * 3 + lParam
constexpr UINT kEcho = WM_APP + 2; // posted: posted back as kEchoed to the test's window
constexpr UINT kEchoed = WM_APP + 12;
constexpr UINT kQuit = WM_APP + 9; // posted: the peer ends
constexpr const char* kFirstName = "KavroUiTestFirstName";
constexpr const char* kSecondName = "KavroUiTestSecondName";
constexpr const char16_t* kPeerClass = u"KavroUiPeerClass";

template <typename Pred> bool PumpUntil(Pred done) { return kavro::tests::WaitUntil(done, 20000); }

std::vector<std::uint8_t> Bytes(const COPYDATASTRUCT* data)
{
    auto* p = static_cast<const std::uint8_t*>(data->lpData);
    return data->cbData ? std::vector<std::uint8_t>(p, p + data->cbData) : std::vector<std::uint8_t> {};
}

// The peer's window. WM_COPYDATA sends the bytes back reversed to the test's
// window from inside the handler (the test's UI thread is waiting on this very
// send) and answers with the test window's answer plus the data tag.
class PeerWnd : public CWnd {
public:
    HWND testWindow = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case kAsk:
            return LRESULT(wParam * 3) + lParam;
        case kEcho:
            ::PostMessage(testWindow, kEchoed, wParam, lParam);
            return 0;
        case kQuit:
            ::PostQuitMessage(0);
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
        }
    }
    BOOL OnCopyData(CWnd* sender, const COPYDATASTRUCT* data) override
    {
        if (sender)
            return FALSE; // the sender is another process's window
        auto bytes = Bytes(data);
        std::vector<std::uint8_t> reversed(bytes.rbegin(), bytes.rend());
        COPYDATASTRUCT back;
        back.dwData = data->dwData + 1;
        back.cbData = DWORD(reversed.size());
        back.lpData = reversed.empty() ? nullptr : reversed.data();
        LRESULT answer = ::SendMessage(testWindow, WM_COPYDATA, WPARAM(m_hWnd), reinterpret_cast<LPARAM>(&back));
        return BOOL(answer + LRESULT(data->dwData));
    }
};

TEST(CrossProcessPeer, Serve)
{
    const char* out = std::getenv("KAVRO_UI_PEER");
    if (!out)
        GTEST_SKIP() << "only runs as the peer of the cross-process tests";
    PeerWnd wnd;
    wnd.testWindow = HWND(std::strtoul(std::getenv("KAVRO_UI_PEER_TARGET"), nullptr, 10));
    ASSERT_TRUE(CWndClassRegistry::Instance().Register(kPeerClass));
    ASSERT_TRUE(wnd.CreateEx(0, kPeerClass, u"peer", 0, CRect(0, 0, 10, 10), nullptr, 0));
    wnd.ShowWindow(SW_MINIMIZE);
    UINT first = RegisterWindowMessage(CString::FromUtf8(kFirstName));
    UINT second = RegisterWindowMessage(CString::FromUtf8(kSecondName));
    {
        std::string temp = std::string(out) + ".part";
        std::ofstream(temp) << wnd.m_hWnd << ' ' << first << ' ' << second << '\n';
        std::filesystem::rename(temp, out);
    }
    // Ends by itself should the test die without telling it.
    QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    wnd.DestroyWindow();
}

// The test's side: a window that records what the peer posts and copies.
class TestWnd : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> echoes;
    std::vector<std::pair<ULONG_PTR, std::vector<std::uint8_t>>> copies;
    std::vector<HWND> copySenders;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kEchoed) {
            echoes.emplace_back(wParam, lParam);
            return 0;
        }
        if (message == WM_COPYDATA) {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            copies.emplace_back(data->dwData, Bytes(data));
            copySenders.push_back(HWND(wParam));
            return 1000;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_wnd.CreateEx(0, CString(), u"test", 0, CRect(0, 0, 10, 10), nullptr, 0));
        char pattern[] = "/tmp/kuip.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        StopPeer();
        CMessagePump::Instance().SetRemoteSendTimeout(kavro::kDefaultSendTimeoutMs);
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

    // Starts the peer and reads its window handle and registered ids.
    void StartPeer()
    {
        auto out = m_dir / ("peer" + std::to_string(++m_peerCount) + ".txt");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KAVRO_UI_PEER", QString::fromStdString(out.string()));
        env.insert("KAVRO_UI_PEER_TARGET", QString::number(m_wnd.m_hWnd));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_peer.setProcessEnvironment(env);
        m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_peer.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
            { "--gtest_filter=CrossProcessPeer.Serve" });
        ASSERT_TRUE(m_peer.waitForStarted(10000));
        ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(out); })) << "the peer never opened its window";
        std::ifstream(out) >> m_peerWindow >> m_peerFirst >> m_peerSecond;
        ASSERT_NE(m_peerWindow, 0u);
    }
    void StopPeer()
    {
        if (m_peer.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_peer.processId()), SIGCONT);
        ::PostMessage(m_peerWindow, kQuit);
        if (!m_peer.waitForFinished(10000)) {
            m_peer.kill();
            m_peer.waitForFinished();
        }
    }

    TestWnd m_wnd;
    std::filesystem::path m_dir;
    QProcess m_peer;
    int m_peerCount = 0;
    HWND m_peerWindow = 0;
    UINT m_peerFirst = 0;
    UINT m_peerSecond = 0;
};

TEST_F(CrossProcess, PostsAndSendsReachTheOtherProcessByHandle)
{
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    EXPECT_TRUE(::IsWindow(m_peerWindow));
    EXPECT_EQ(CWnd::FromHandle(m_peerWindow), nullptr); // no object here: the window lives there

    struct Case {
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = { { 0, 0 }, { 7, 1 }, { WPARAM(1) << 40, -5 }, { ~WPARAM(0) / 4, LPARAM(-1) << 50 } };
    for (const auto& c : cases) {
        // From the UI thread and from a worker: both wait for the peer's answer.
        EXPECT_EQ(::SendMessage(m_peerWindow, kAsk, c.wParam, c.lParam), LRESULT(c.wParam * 3) + c.lParam);
        LRESULT fromWorker = 0;
        std::thread worker([&] { fromWorker = ::SendMessage(m_peerWindow, kAsk, c.wParam, c.lParam); });
        worker.join();
        EXPECT_EQ(fromWorker, LRESULT(c.wParam * 3) + c.lParam);
    }

    // Posts keep their order and come back as posts to this window.
    constexpr int kPosts = 50;
    for (int i = 0; i < kPosts; ++i)
        EXPECT_TRUE(::PostMessage(m_peerWindow, kEcho, WPARAM(i), LPARAM(-i)));
    ASSERT_TRUE(PumpUntil([&] { return m_wnd.echoes.size() == kPosts; }));
    for (int i = 0; i < kPosts; ++i)
        EXPECT_EQ(m_wnd.echoes[i], std::make_pair(WPARAM(i), LPARAM(-i)));
}

TEST_F(CrossProcess, CopyDataCarriesItsBytesBothWays)
{
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    std::vector<std::uint8_t> large(300000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = std::uint8_t(i * 7);
    const std::vector<std::vector<std::uint8_t>> payloads = { {}, { 0x41, 0, 0x42, 0 }, large };
    for (const auto& payload : payloads) {
        m_wnd.copies.clear();
        m_wnd.copySenders.clear();
        COPYDATASTRUCT data;
        data.dwData = 0x498EDA4D;
        data.cbData = DWORD(payload.size());
        data.lpData = payload.empty() ? nullptr : payload.data();
        // The peer copies back from inside its handler while this thread waits:
        // the answer is ours (1000) plus the tag.
        LRESULT answer = ::SendMessage(m_peerWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        EXPECT_EQ(answer, LRESULT(1000 + 0x498EDA4D)) << payload.size();
        ASSERT_EQ(m_wnd.copies.size(), 1u);
        EXPECT_EQ(m_wnd.copies[0].first, ULONG_PTR(0x498EDA4E));
        EXPECT_EQ(m_wnd.copies[0].second, std::vector<std::uint8_t>(payload.rbegin(), payload.rend()));
        EXPECT_EQ(m_wnd.copySenders[0], m_peerWindow);
    }
}

TEST_F(CrossProcess, RegisteredMessagesAgreeBetweenProcesses)
{
    UINT first = RegisterWindowMessage(CString::FromUtf8(kFirstName)); // before the peer
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    UINT second = RegisterWindowMessage(CString::FromUtf8("kavrouitestsecondname")); // after it, other case
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_peerFirst, first);
    EXPECT_EQ(m_peerSecond, second);
}

TEST_F(CrossProcess, SendToAPeerThatDoesNotAnswerGivesZeroAfterTheTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    CMessagePump::Instance().SetRemoteSendTimeout(300);
    // Stopped: the connection is accepted by the kernel but nobody answers.
    ASSERT_EQ(::kill(pid_t(m_peer.processId()), SIGSTOP), 0);
    EXPECT_EQ(::SendMessage(m_peerWindow, kAsk, 5, 0), 0);
    ASSERT_EQ(::kill(pid_t(m_peer.processId()), SIGCONT), 0);

    // Dead: neither sends nor posts arrive, and the handle no longer names a window.
    m_peer.kill();
    ASSERT_TRUE(m_peer.waitForFinished(10000));
    EXPECT_EQ(::SendMessage(m_peerWindow, kAsk, 5, 0), 0);
    EXPECT_FALSE(::PostMessage(m_peerWindow, kAsk, 5, 0));
    EXPECT_FALSE(::IsWindow(m_peerWindow));
}

TEST_F(CrossProcess, WindowsOfAClassAreFoundAcrossTheSession)
{
    EXPECT_EQ(CWnd::FindWindowInSession(kPeerClass), 0u);
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    // By class, without regard to case, and it answers the request to come forward.
    EXPECT_EQ(CWnd::FindWindowInSession(u"kavrouipeerCLASS"), m_peerWindow);
    EXPECT_TRUE(CWnd::BringToFront(m_peerWindow));
    EXPECT_EQ(::SendMessage(m_peerWindow, kAsk, 1, 0), 3); // still serving after it

    // A peer that ends in order takes its window off the list.
    StopPeer();
    EXPECT_EQ(m_peer.exitCode(), 0);
    EXPECT_TRUE(kavro::CSessionWindowClasses::Recorded(kPeerClass).empty());
    EXPECT_EQ(CWnd::FindWindowInSession(kPeerClass), 0u);

    // One that dies leaves its entry, which no longer counts and is cleared.
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    m_peer.kill();
    ASSERT_TRUE(m_peer.waitForFinished(10000));
    EXPECT_EQ(kavro::CSessionWindowClasses::Recorded(kPeerClass), std::vector<std::uint32_t> { m_peerWindow });
    EXPECT_EQ(CWnd::FindWindowInSession(kPeerClass), 0u);
    EXPECT_TRUE(kavro::CSessionWindowClasses::Recorded(kPeerClass).empty());
    EXPECT_FALSE(CWnd::BringToFront(m_peerWindow));
}

// Writes raw bytes to the peer's endpoint and closes the connection.
void WriteToEndpoint(pid_t pid, const std::vector<std::uint8_t>& bytes)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string path = kavro::CMessageEndpoint::EndpointPathOf(pid).string();
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        FAIL() << "cannot connect to " << path;
    }
    if (!bytes.empty()) {
        // The peer may drop the connection early: no SIGPIPE for the test.
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    ::close(fd);
}

TEST_F(CrossProcess, GarbageOnTheEndpointIsIgnored)
{
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    pid_t pid = pid_t(m_peer.processId());
    auto valid = kavro::EncodeMessageFrame(kavro::MakeWindowMessage(m_peerWindow, kEcho, 1, 2), false);
    auto wrongMagic = valid;
    wrongMagic[0] ^= 0xFF;
    auto truncated = std::vector<std::uint8_t>(valid.begin(), valid.begin() + 20);
    auto hugeLength = kavro::EncodeMessageFrame(kavro::MakeCopyDataMessage(m_peerWindow, 0, 1, "ab", 2), false);
    hugeLength[40] = hugeLength[41] = hugeLength[42] = hugeLength[43] = 0xFF;
    // A window of this process, not the peer's: the peer must not act on it.
    auto foreignHandle = kavro::EncodeMessageFrame(kavro::MakeWindowMessage(m_wnd.m_hWnd, kEcho, 3, 4), false);
    const std::vector<std::vector<std::uint8_t>> garbage
        = { {}, { 1, 2, 3 }, std::vector<std::uint8_t>(5000, 0xAB), wrongMagic, truncated, hugeLength, foreignHandle };
    for (const auto& bytes : garbage)
        ASSERT_NO_FATAL_FAILURE(WriteToEndpoint(pid, bytes));

    // The peer still runs and answers, and acted on none of the garbage.
    EXPECT_EQ(::SendMessage(m_peerWindow, kAsk, 2, 1), 7);
    EXPECT_TRUE(::PostMessage(m_peerWindow, kEcho, 9, 9));
    ASSERT_TRUE(PumpUntil([&] { return !m_wnd.echoes.empty(); }));
    EXPECT_EQ(m_wnd.echoes.front(), std::make_pair(WPARAM(9), LPARAM(9)));
    EXPECT_EQ(m_wnd.echoes.size(), 1u);
}

} // namespace
