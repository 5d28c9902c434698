// Pelsor, the device front end of the user's session.
#include "frontend/ProjectionApp.h"
#include "frontend/ProjectionCmdLineInfo.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (CCommandLineInfo::AsksForHelp(argc, argv)) {
        std::fputs(CProjectionCmdLineInfo::UsageText(), stdout);
        return 0;
    }
    // No window is ever shown; the capture forwarder and the commands work on
    // any Qt platform, the offscreen one included.
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CProjectionApp app;
    return AfxWinMain(argc, argv);
}
