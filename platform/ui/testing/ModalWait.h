#pragma once
// Runs a test's action once a modal dialog is up, from inside that dialog's own event loop: the
// tests that drive a dialog a program opens and waits on. Gives up after 10 s rather than hang.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kavro::tests {

inline void WhenModal(std::function<void()> action)
{
    auto* timer = new QTimer;
    timer->setInterval(1);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && clock->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (modal)
            action();
    });
    timer->start();
}

} // namespace kavro::tests
