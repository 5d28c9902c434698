#pragma once
// CWindowPlaceKeeper: keeps the main window's place (its normal rectangle and whether it is
// maximised) in the settings a moment after the person moves, resizes, maximises or restores
// it, so a program that ends without its exit (a crash, a kill) comes back where it was left.
// Full screen and minimised are passing states: the place before them stays stored.

#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>

class QWidget;

class CWindowPlaceKeeper : public QObject {
public:
    using Store = std::function<void(const QRect& normal, bool maximized)>;
    // How long the window stays still before its place is stored.
    static constexpr int kQuietMs = 500;

    CWindowPlaceKeeper(QWidget* window, Store store);
    // Stores the place now (at the end), unless the window is in a passing state.
    void StoreNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    Store m_store;
    QTimer m_quiet;
};
