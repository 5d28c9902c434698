/*
 * Checks the window around a floating panel: how it reads a stored place, where it goes without
 * one, and what it stores when closed or switched to always on top. The frame reaches its settings
 * through four functions passed at creation. Here they work on the maps of a Store, so a test can
 * plant a value before creating the frame and look at the result afterwards.
 */
#include "platform/ui/FloatingPanelFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <map>
#include <vector>

namespace {

// The "Settings" section as a map of value names.
struct Store {
    std::map<std::u16string, CString> strings;
    std::map<std::u16string, int> ints;
    // The returned functions hold a pointer to this Store, so it must outlive the frame that uses
    // them. The tests declare it before the frame for that reason.
    CFloatingPanelFrameWnd::SSettings Settings()
    {
        return { [this](const CString& name) { return strings[name.str()]; },
            [this](const CString& name, const CString& value) { strings[name.str()] = value; },
            [this](const CString& name, int fallback) {
                // Searched with find, because operator[] would add a 0 for an unknown name and the
                // fallback would be lost.
                auto it = ints.find(name.str());
                return it == ints.end() ? fallback : it->second;
            },
            [this](const CString& name, int value) { ints[name.str()] = value; } };
    }
};

TEST(FloatingPanelFrame, AStoredPositionIsFourNumbersAndNothingAfterThem)
{
    const QSize size(200, 200);
    struct Case {
        const char16_t* stored;
        QRect rect;
    };
    // The stored numbers are left, top, right and bottom, so "10,20,410,320" is 400 wide and 300
    // high. Spaces may precede a number, but nothing may follow the last one. Anything refused
    // gives the default size at 0,0. Coordinates are accepted up to 1048576 either way; 4294967396
    // would wrap round to 100 in 32 bits.
    const Case cases[] = {
        { u"10,20,410,320", QRect(10, 20, 400, 300) },
        { u"10,20,410,320x", QRect(0, 0, 200, 200) },
        { u"10,20,410,320 ", QRect(0, 0, 200, 200) },
        { u"10,20,410", QRect(0, 0, 200, 200) },
        { u"", QRect(0, 0, 200, 200) },
        { u"a,b,c,d", QRect(0, 0, 200, 200) },
        { u" 10, 20,\t410,320", QRect(10, 20, 400, 300) },
        { u"-10,-20,+10,0", QRect(-10, -20, 20, 20) },
        // A settings file damaged or edited by hand: a number too long for an int must not
        // wrap round to another place, nor an edge at the end of the range overflow.
        { u"0,0,4294967396,100", QRect(0, 0, 200, 200) },
        { u"-2147483648,0,10,-2147483648", QRect(0, 0, 200, 200) },
        { u"0,0,1048577,10", QRect(0, 0, 200, 200) },
        { u"-1048576,0,1048576,10", QRect(-1048576, 0, 2097152, 10) },
        { u"10,20,,320", QRect(0, 0, 200, 200) },
        { u"10,20,-,320", QRect(0, 0, 200, 200) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFloatingPanelFrameWnd::ParseRect(CString(c.stored), size), c.rect) << CString(c.stored).ToUtf8();
}

TEST(FloatingPanelFrame, TheCloseBoxHidesThroughTheOwnerAndStoresThePlace)
{
    Store store;
    QWidget owner;
    CFloatingPanelFrameWnd frame(QSize(), 3, u"LayersWindowPos");
    // A QSize() with no values falls back to a minimum of 20 by 20.
    EXPECT_EQ(frame.MinimumTrackingSize(), QSize(20, 20));
    ASSERT_TRUE(frame.Create(&owner, u"Layers", QRect(10, 20, 400, 300), store.Settings()));
    EXPECT_FALSE(frame.Widget()->isVisible());
    auto* panel = new QWidget;
    frame.SetPanel(panel);
    EXPECT_EQ(panel->parentWidget(), frame.Widget());

    int closedKind = -1;
    // The frame reports its own kind number, 3 here, and the handler does the hiding, as the owner
    // would.
    frame.onCloseBox = [&](int kind) {
        closedKind = kind;
        frame.Widget()->hide();
    };
    frame.Widget()->show();
    QCoreApplication::processEvents();
    frame.Widget()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(closedKind, 3);
    EXPECT_FALSE(frame.Widget()->isVisible());
    const QRect place = frame.Widget()->geometry();
    CString expected;
    // QRect::right() and bottom() name the last pixel inside, while the stored edges lie one past
    // it, hence the + 1. A left of 10 and a width of 400 give a right() of 409 and a stored 410.
    expected.Format(u"%d,%d,%d,%d", place.left(), place.top(), place.right() + 1, place.bottom() + 1);
    EXPECT_EQ(store.strings[u"LayersWindowPos"].ToUtf8(), expected.ToUtf8());
    EXPECT_EQ(frame.ReadRect(QSize(200, 200)), place);
    // The same frame shows again; the panel stayed in it.
    frame.Widget()->show();
    EXPECT_EQ(panel->parentWidget(), frame.Widget());
}

TEST(FloatingPanelFrame, ItIsAToolWindowOfItsOwnersWindowSoItStaysAboveIt)
{
    Store store;
    QWidget window;
    // The owner is only a child widget, so the frame has to be tied to the top-level window that
    // contains it.
    auto* owner = new QWidget(&window); // the panel host, inside the main window
    window.show();
    CFloatingPanelFrameWnd frame(QSize(253, 183), 3, u"LayersWindowPos");
    ASSERT_TRUE(frame.Create(owner, u"Layers", QRect(10, 20, 300, 320), store.Settings()));
    frame.Widget()->show();
    EXPECT_EQ(frame.Widget()->windowType(), Qt::Tool);
    // A widget has a window handle only once its native window exists, so the frame is shown
    // before this is asked.
    ASSERT_NE(frame.Widget()->windowHandle(), nullptr);
    EXPECT_EQ(frame.Widget()->windowHandle()->transientParent(), window.windowHandle());
    // Switched to always on top and back, it is still its owner's.
    frame.ToggleAlwaysOnTop();
    frame.ToggleAlwaysOnTop();
    // Changing window flags in Qt hides a widget and can replace its native window, so the frame
    // is shown again and its handle fetched anew.
    frame.Widget()->show();
    EXPECT_EQ(frame.Widget()->windowType(), Qt::Tool);
    EXPECT_EQ(frame.Widget()->windowHandle()->transientParent(), window.windowHandle());
}

TEST(FloatingPanelFrame, ANewFrameComesBackWhereItsSettingsSayItWas)
{
    Store store;
    store.strings[u"LayersWindowPos"] = u"40,50,340,400";
    QWidget owner;
    CFloatingPanelFrameWnd placed(QSize(253, 183), 3, u"LayersWindowPos");
    ASSERT_TRUE(placed.CreateAtStoredPlace(&owner, u"Layers", QSize(300, 320), store.Settings()));
    // The stored edges give 340 - 40 = 300 by 400 - 50 = 350, and they win over the 300 by 320
    // passed in.
    EXPECT_EQ(placed.Widget()->geometry(), QRect(40, 50, 300, 350));

    CFloatingPanelFrameWnd unplaced(QSize(253, 183), 2, u"ThumbnailsWindowPos");
    ASSERT_TRUE(unplaced.CreateAtStoredPlace(&owner, u"Thumbnails", QSize(300, 320), store.Settings()));
    // Nothing is stored under this name, so the size passed in applies. Only the size is checked,
    // as the place is left to the frame.
    EXPECT_EQ(unplaced.Widget()->size(), QSize(300, 320));
}

TEST(FloatingPanelFrame, AFrameWithoutAPlaceComesBesideItsOwnerOrAtTheScreensEdgeSoTwoDoNotCoverEachOther)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    const QSize size(200, 150);
    struct Case {
        const char* what;
        QRect owner;
        bool beside; // room on the screen on both sides of the owner
    };
    // The first owner leaves 210 pixels free on each side, enough for a panel 200 wide. The second
    // leaves 40, so its panels have to lie partly over it.
    const Case cases[] = {
        { "room beside", available.adjusted(size.width() + 10, 60, -size.width() - 10, -60), true },
        { "no room beside", available.adjusted(40, 60, -40, -60), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.setGeometry(c.owner);
        owner.show();
        const QRect area(owner.mapToGlobal(QPoint(0, 0)), owner.size());
        // The two corner panels must fit one above the other without touching, so the owner has to
        // be more than 2 * (150 + 60) = 420 high.
        ASSERT_GT(area.height(), 2 * (size.height() + 60));
        CFloatingPanelFrameWnd plain(QSize(), 2, u""), right(QSize(), 3, u""), left(QSize(), 1, u"");
        right.SetFirstPlaceBeside(Qt::TopRightCorner);
        left.SetFirstPlaceBeside(Qt::BottomLeftCorner);
        for (CFloatingPanelFrameWnd* frame : { &plain, &right, &left }) {
            // The settings are empty here, so no place can be read and PlaceForShow has to choose
            // one.
            ASSERT_TRUE(frame->Create(&owner, u"Panel", QRect(QPoint(0, 0), size), {}));
            frame->PlaceForShow();
            EXPECT_TRUE(available.contains(frame->Widget()->geometry()));
        }
        EXPECT_EQ(plain.Widget()->pos(), area.topLeft() + QPoint(24, 24)) << "over the owner, as before";
        const QRect high = right.Widget()->geometry(), low = left.Widget()->geometry();
        EXPECT_FALSE(high.intersects(low));
        EXPECT_GT(high.center().x(), area.center().x());
        EXPECT_LT(high.center().y(), area.center().y());
        EXPECT_LT(low.center().x(), area.center().x());
        EXPECT_GT(low.center().y(), area.center().y());
        // Both panels lie wholly outside the owner exactly when there is room for them.
        EXPECT_EQ(high.left() > area.right() && low.right() < area.left(), c.beside);
    }
}

TEST(FloatingPanelFrame, AFrameKeepsItsWindowManagersBordersOnTheScreen)
{
    // A 1024 x 768 screen; a 300 x 320 panel wanted past its right and bottom edges, as beside an
    // owner that fills the screen.
    const QRect screen(0, 0, 1024, 768);
    const QSize size(300, 320);
    struct Case {
        const char* what;
        QMargins frame;
    };
    const Case cases[] = {
        { "no frame known", QMargins() },
        { "thin borders", QMargins(1, 22, 1, 1) },
        { "wide borders and a tall caption", QMargins(4, 30, 4, 8) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The point returned is the corner of the outer frame, borders included. With thin borders
        // the whole is 302 wide, so x becomes 1024 - 302 = 722 and the last column is 1023, the
        // right edge of the screen.
        const QPoint at = CFloatingPanelFrameWnd::KeptOnScreen(QPoint(1030, 700), size, c.frame, 20, screen);
        const QRect outer(at, size.grownBy(c.frame));
        EXPECT_TRUE(screen.contains(outer)) << outer.right() << "," << outer.bottom();
        EXPECT_EQ(outer.right(), screen.right()) << "against the edge, not short of it";
    }
    // A place on the screen stays as it is.
    EXPECT_EQ(CFloatingPanelFrameWnd::KeptOnScreen(QPoint(100, 120), size, QMargins(1, 22, 1, 1), 20, screen),
        QPoint(100, 120));
}

TEST(FloatingPanelFrame, AlwaysOnTopComesFromItsSettingAndTogglingStoresIt)
{
    Store store;
    // The setting's name is the frame's position name with a suffix, so each frame keeps its own
    // value.
    store.ints[u"UsersWindowPos_AlwOnTopX"] = 1;
    QWidget owner;
    CFloatingPanelFrameWnd frame(QSize(442, 270), 1, u"UsersWindowPos");
    ASSERT_TRUE(frame.Create(&owner, u"Participants", QRect(0, 0, 442, 270), store.Settings()));
    EXPECT_TRUE(frame.IsAlwaysOnTop());
    EXPECT_TRUE(frame.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    QMenu* menu = frame.WindowMenu();
    ASSERT_NE(menu, nullptr);
    QAction* top = menu->findChild<QAction*>(QStringLiteral("alwaysOnTop"));
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isChecked());
    EXPECT_FALSE(menu->actions().value(0)->isEnabled()) << "Minimize is greyed";

    // Triggering the menu entry has to change the state, the window flag and the stored number
    // together.
    top->trigger();
    EXPECT_FALSE(frame.IsAlwaysOnTop());
    EXPECT_FALSE(frame.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(store.ints[u"UsersWindowPos_AlwOnTopX"], 0);
    // The menu is asked for again instead of using the earlier pointers, so the check holds even
    // if toggling has built a new one.
    EXPECT_FALSE(frame.WindowMenu()->findChild<QAction*>(QStringLiteral("alwaysOnTop"))->isChecked());
}

} // namespace
