// The road tests need an event loop for the sockets and the server process; those that show
// page views need the widgets' application.
#ifdef KAVRO_ROAD_WIDGETS
#include <QApplication>
using CRoadApplication = QApplication;
#else
#include <QCoreApplication>
using CRoadApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifdef KAVRO_ROAD_WIDGETS
    // CTest lists the tests by running the program with no display: the widgets' application
    // then needs the offscreen platform, as the tests themselves run.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    CRoadApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
