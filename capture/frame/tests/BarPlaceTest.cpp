// Where a floating bar goes: the place kept from the last time when it can still be seen there,
// else a default.

#include "capture/frame/BarPlace.h"
#include "capture/frame/MarkersPropertiesDlg.h"

#include <gtest/gtest.h>

namespace {
// Two monitors side by side, the second one higher.
const std::vector<QRect> kMonitors = { QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024) };
} // namespace

TEST(BarPlace, TheReplayBarComesBackWhereItWasLeftWhenAMonitorStillShowsIt)
{
    const QRect window(100, 50, 1024, 768);
    const QPoint middle = window.center();
    struct Case {
        const char* stored;
        QPoint expected;
    };
    const Case cases[] = {
        { "", middle }, // nothing stored
        { "300 400", { 300, 400 } },
        { " 2000 100 ", { 2000, 100 } }, // on the second monitor
        { "\xA0"
          "300\t\n 400\r",
            { 300, 400 } }, // blanks of any kind around and between
        { "300", middle },
        { "x 400", middle },
        { "300 400 500", middle },
        { "300 400;", middle },
        { "5000 5000", middle }, // that monitor was taken away
        { "-10 20", middle },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBarPlace::PlayBarPlace(QString::fromLatin1(c.stored), kMonitors, window), c.expected) << c.stored;
}

TEST(BarPlace, TheMainToolbarFloatsOverAFullScreenWhereItWasLeftOnThatMonitorElseLowInTheMiddle)
{
    const QRect first = kMonitors[0];
    const QRect second = kMonitors[1];
    const QPoint lowFirst(650, 750);
    const QPoint lowSecond(1600 + 490, 768);
    struct Case {
        const char* stored;
        QRect fullScreen;
        QPoint expected;
    };
    const Case cases[] = {
        { "", first, lowFirst },
        { "100 200", first, { 100, 200 } },
        { "100 200", second, lowSecond }, // left over the other monitor
        { "2000 100", second, { 2000, 100 } },
        { "2000 100", first, lowFirst },
        { "1590 100", first, lowFirst }, // its grip would be on the other monitor
        { "-40 100", first, lowFirst }, // its grip would be on none
        { "100 200 z", first, lowFirst },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBarPlace::FullScreenPlace(QString::fromLatin1(c.stored), kMonitors, c.fullScreen, 0), c.expected)
            << c.stored << " over " << c.fullScreen.x();
    // A caption above the grip counts: 20 pixels of it put this grip below the first monitor.
    EXPECT_EQ(CBarPlace::FullScreenPlace(QStringLiteral("100 980"), kMonitors, first, 20), lowFirst);
    EXPECT_EQ(CBarPlace::FullScreenPlace(QStringLiteral("100 980"), kMonitors, first, 0), QPoint(100, 980));
}

TEST(BarPlace, ABarWiderThanTheRoomLeftComesBackOntoItsMonitor)
{
    struct Case {
        QRect bar;
        QPoint expected;
    };
    const Case cases[] = {
        { QRect(650, 750, 900, 40), { 650, 750 } }, // fits
        { QRect(1000, 980, 900, 40), { 700, 960 } }, // past the right and the bottom edge
        { QRect(1700, 10, 2000, 40), { 1600, 10 } }, // wider than its monitor: its left end shows
        { QRect(-100, 10, 300, 40), { -100, 10 } }, // on no monitor: left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(CBarPlace::KeptOnMonitor(c.bar, kMonitors).topLeft(), c.expected) << c.bar.x();
}

TEST(BarPlace, APlaceIsWrittenAsItIsRead)
{
    for (const QPoint place : { QPoint(0, 0), QPoint(-1200, 35), QPoint(2000, 1023) })
        EXPECT_EQ(CBarPlace::Parse(CBarPlace::Format(place)), place);
}

// A place edited by hand or left by a damaged settings file: a number too long for an int is
// no place (it must not wrap round to another one), and a place at the ends of the int range
// is no place either, so that the grip's offsets added to it cannot overflow.
TEST(BarPlace, ANumberBeyondAnyDesktopIsNoPlace)
{
    const QRect first = kMonitors[0];
    const QPoint lowFirst(650, 750);
    for (const char* stored : { "4294967596 100", "100 4294967496", "99999999999 0", "2147483647 100",
             "-2147483648 100", "100 2147483647", "1048577 0" }) {
        EXPECT_EQ(CBarPlace::Parse(QString::fromLatin1(stored)), std::nullopt) << stored;
        EXPECT_EQ(CBarPlace::FullScreenPlace(QString::fromLatin1(stored), kMonitors, first, 20), lowFirst) << stored;
        EXPECT_EQ(CBarPlace::PlayBarPlace(QString::fromLatin1(stored), kMonitors, first), first.center()) << stored;
    }
    EXPECT_EQ(CBarPlace::Parse(QStringLiteral("\t1048576 -1048576\n")), QPoint(1048576, -1048576));
}

// The sleeve settings dialog's stored corner, "x,y" from its parent's origin: a number that
// overflows is no place, rather than another one.
TEST(MarkersPropertiesPlace, TwoNumbersWithinADesktopAreAPlaceAndNothingElse)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize size(300, 200);
    const struct {
        const char* stored;
        std::optional<QPoint> place;
    } cases[] = {
        { "10,20", QPoint(110, 70) },
        { " 10 ,\t20\n", QPoint(110, 70) }, // blanks around each number
        { "1 0,20", std::nullopt },
        { "2000,20", QPoint(1300, 70) }, // moved back so that the whole dialog shows
        { "10", std::nullopt },
        { "10,20,30", std::nullopt },
        { "x,20", std::nullopt },
        { "4294967306,20", std::nullopt },
        { "2147483647,2147483647", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            CMarkersPropertiesDlg::PlaceStoredPosition(QString::fromLatin1(c.stored), QPoint(100, 50), size, screen),
            c.place)
            << c.stored;
}

// A settings file damaged in the middle: the text goes on after a nul, and what follows it is no
// number, so the place is none rather than the part before the nul.
TEST(StoredPlaces, WhatFollowsANulStillCounts)
{
    EXPECT_EQ(CBarPlace::Parse(QString::fromUtf16(u"300\0x 400", 9)), std::nullopt);
    EXPECT_EQ(CMarkersPropertiesDlg::PlaceStoredPosition(
                  QString::fromUtf16(u"10\0x,20", 7), QPoint(100, 50), QSize(300, 200), QRect(0, 0, 1600, 1000)),
        std::nullopt);
}
