// Tavrin, the capture program.
#include "capture/app/CmdLineInfo.h"
#include "capture/app/WBApp.h"
#include "capture/frame/KelvraScreenRecorder.h"
#include "capture/frame/ScreenRecorder.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = { -1, -1 };

void OnTerminateSignal(int)
{
    char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the main window as the user would, so the program
// shuts down in order instead of dying half-way.
class CTerminateHandler {
public:
    CTerminateHandler()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
            return;
        struct sigaction action { };
        action.sa_handler = OnTerminateSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    void Arm()
    {
        if (g_signalPipe[0] < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] {
            char byte;
            [[maybe_unused]] auto got = ::read(g_signalPipe[0], &byte, 1);
            // A question on screen (the first start's, say) would keep the window from closing.
            CDialog::CancelModalDialogs();
            CWinApp* app = AfxGetApp();
            if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
                app->m_pMainWnd->PostMessage(WM_CLOSE);
            else
                PostQuitMessage(0);
        });
    }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

int main(int argc, char** argv)
{
    // Answered before anything starts: no window, no hand-off to a running copy, no display needed.
    if (CCommandLineInfo::AsksForHelp(argc, argv)) {
        std::fputs(CCmdLineInfo::UsageText(), stdout);
        return 0;
    }
    CTerminateHandler terminate;
    // Every pointer move is a point of ink: moves that queue up while a page is drawn must not be
    // merged into one, or a quick stroke turns into a straight line.
    QApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QApplication qtApp(argc, argv);
    terminate.Arm();
    // The program records with the recorder library; tests of the frame choose their own.
    SetScreenRecorderFactory(CreateKelvraScreenRecorder);
    CWBApp app;
    return AfxWinMain(argc, argv);
}
