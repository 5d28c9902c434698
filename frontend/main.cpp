// Pelsor, the device front end of the user's session.
#include "frontend/ProjectionApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // No window is ever shown; the capture forwarder and the commands work on
    // any Qt platform, the offscreen one included.
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CProjectionApp app;
    return AfxWinMain(argc, argv);
}
