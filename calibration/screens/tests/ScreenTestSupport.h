#pragma once
// Headless screens for the calibration screen tests: a QApplication on the
// offscreen platform with the screens a test asks for, and helpers that
// drive a modal dialog from inside its own event loop.

#include "calibration/CalibrationConnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

// Creates the application once per process; screensJson is the offscreen
// platform's list of screens.
inline QApplication& TestApplication(const char* screensJson)
{
    static QApplication* app = [screensJson] {
        const QString path = QStringLiteral("/tmp/kavro-calibration-screens-%1.json").arg(getpid());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(screensJson);
        file.close();
        // The user's own settings stay out of the tests (the UI language).
        const std::string registry = "/tmp/kavro-calibration-registry-" + std::to_string(getpid());
        setenv("KAVRO_REGISTRY_DIR", registry.c_str(), 1);
        const std::string platform = "offscreen:configfile=" + path.toStdString();
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        static int argc = 1;
        static char name[] = "calibration-screens-test";
        static char* argv[] = { name, nullptr };
        auto* created = new QApplication(argc, argv);
        QFile::remove(path);
        return created;
    }();
    return *app;
}

// Runs action with the first active modal widget of type Dialog once it is
// up (polling the event loop, never waiting for a person).
template <typename Dialog> void WhenModal(std::function<void(Dialog&)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(1);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            action(*dialog);
        } else if (clock->elapsed() > 10000) {
            // Nothing came up: give up rather than hang the test.
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        }
    });
    timer->start();
}

inline void Pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One tap as a receiver posts it: pen down, moves, pen up (samples counts
// the down and the moves).
inline void PostTap(ICalibrationPortWindow* window, double x, double y, int samples)
{
    SCalibrationPenData pen { 0, x, y, -1 };
    window->PostPortMessage(kMsgPenDown, 0, 0, &pen);
    for (int i = 1; i < samples; ++i) {
        pen.penX = x + (i % 3);
        pen.penY = y + (i % 2);
        window->PostPortMessage(kMsgPenMove, 0, 0, &pen);
    }
    window->PostPortMessage(kMsgPenUp, 0, 0, &pen);
}
