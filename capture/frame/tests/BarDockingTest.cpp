// Where the main toolbar and the tools band dock, chosen from the menu or by dragging, and where
// they come back at the next start.

#include "capture/frame/BarDocking.h"
#include "capture/frame/BarPlace.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>

#include <map>
#include <memory>
#include <string>

namespace {

// One run of the program: a window with its bars over the settings that outlive it.
struct ProgramRun {
    explicit ProgramRun(std::map<std::u16string, int>& stored, std::map<std::u16string, QString>* texts = nullptr)
    {
        CBarDocking::SSettings settings;
        settings.readInt = [&stored](const char16_t* name, int fallback) {
            auto found = stored.find(name);
            return found == stored.end() ? fallback : found->second;
        };
        settings.writeInt = [&stored](const char16_t* name, int value) { stored[name] = value; };
        if (texts) {
            settings.readString = [texts](const char16_t* name) { return (*texts)[name]; };
            settings.writeString = [texts](const char16_t* name, const QString& value) { (*texts)[name] = value; };
        }
        main = new QToolBar(&window);
        tools = new QToolBar(&window);
        play = new QToolBar(&window);
        window.addToolBar(Qt::TopToolBarArea, main);
        window.addToolBar(Qt::TopToolBarArea, tools);
        docking = std::make_unique<CBarDocking>(window, settings);
        docking->Restore(main, tools);
    }
    Qt::ToolBarArea Area(QToolBar* bar) { return window.toolBarArea(bar); }

    QMainWindow window;
    QToolBar* main;
    QToolBar* tools;
    QToolBar* play;
    std::unique_ptr<CBarDocking> docking;
};

} // namespace

TEST(BarDocking, TheBarsComeBackWhereAPersonDockedThem)
{
    std::map<std::u16string, int> stored;
    {
        ProgramRun first(stored);
        // Nothing stored: the main toolbar at the top, the band at the bottom.
        EXPECT_EQ(first.Area(first.main), Qt::TopToolBarArea);
        EXPECT_EQ(first.Area(first.tools), Qt::BottomToolBarArea);
        first.tools->hide();
        first.docking->SetBandAtTop(true);
        first.docking->AddBandBar(first.play);
        first.docking->MoveMainToolbar();
        EXPECT_EQ(first.Area(first.tools), Qt::TopToolBarArea);
        EXPECT_EQ(first.Area(first.play), Qt::TopToolBarArea);
        EXPECT_EQ(first.Area(first.main), Qt::BottomToolBarArea);
        EXPECT_TRUE(first.tools->isHidden()); // docking shows no hidden bar
    }
    EXPECT_EQ(stored[u"Rebar2AtTop"], 1);
    EXPECT_EQ(stored[u"MainToolbarAtTop"], 0);
    ProgramRun second(stored);
    EXPECT_EQ(second.Area(second.tools), Qt::TopToolBarArea);
    EXPECT_EQ(second.Area(second.main), Qt::BottomToolBarArea);
    EXPECT_TRUE(second.docking->IsBandAtTop());
    EXPECT_FALSE(second.docking->IsMainToolbarAtTop());
}

TEST(BarDocking, ABarDraggedAcrossTakesItsBandAlongAndIsRemembered)
{
    std::map<std::u16string, int> stored;
    ProgramRun run(stored);
    run.docking->AddBandBar(run.play);
    run.play->show();
    // The person drags the replay bar to the top, and the main toolbar to the bottom.
    run.window.addToolBar(Qt::TopToolBarArea, run.play);
    run.window.addToolBar(Qt::BottomToolBarArea, run.main);
    run.docking->Follow();
    EXPECT_EQ(run.Area(run.tools), Qt::TopToolBarArea);
    EXPECT_EQ(stored[u"Rebar2AtTop"], 1);
    EXPECT_EQ(stored[u"MainToolbarAtTop"], 0);
    // Nothing moved since: nothing is written again.
    stored.clear();
    run.docking->Follow();
    EXPECT_TRUE(stored.empty());
}

TEST(BarDocking, TheReplayBarFloatsWhereItWasLeftInTheLastRunEvenAfterItWasDocked)
{
    std::map<std::u16string, int> stored;
    std::map<std::u16string, QString> texts;
    {
        ProgramRun first(stored, &texts);
        first.docking->AddBandBar(first.play);
        first.docking->FloatPlayBar();
        // Nothing stored: over the middle of the window.
        ASSERT_TRUE(first.play->isFloating());
        EXPECT_EQ(first.play->pos(), first.window.frameGeometry().center());
        // The person drags it elsewhere; the band moving does not take it along.
        first.play->move(200, 150);
        first.docking->Follow();
        first.docking->SetBandAtTop(true);
        EXPECT_TRUE(first.play->isFloating());
        // Docked into the band later, it keeps the place it floated at.
        first.window.addToolBar(Qt::TopToolBarArea, first.play);
        first.docking->StorePlayBarPlace();
    }
    EXPECT_EQ(texts[u"ToolbarPlayCoord"], QStringLiteral("200 150"));
    ProgramRun second(stored, &texts);
    second.docking->AddBandBar(second.play);
    second.docking->FloatPlayBar();
    EXPECT_EQ(second.play->pos(), QPoint(200, 150));
}

TEST(BarDocking, InFullScreenTheMainToolbarFloatsWhereItWasLeftAndGoesBackToItsSideAfterwards)
{
    std::map<std::u16string, int> stored { { u"MainToolbarAtTop", 0 } };
    std::map<std::u16string, QString> texts;
    ProgramRun run(stored, &texts);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Qt::ToolBarAreas areas = run.main->allowedAreas();
    run.docking->FloatMainToolbar(screen);
    ASSERT_TRUE(run.main->isFloating());
    EXPECT_TRUE(run.main->isVisible());
    EXPECT_EQ(
        run.main->pos(), QPoint(screen.left() + (screen.width() - 300) / 2, screen.top() + screen.height() * 3 / 4));
    EXPECT_EQ(run.main->allowedAreas(), Qt::NoToolBarArea); // it cannot dock on the full screen
    // The person moves it, then leaves full screen having put it away.
    run.main->move(screen.topLeft() + QPoint(40, 60));
    run.docking->DockMainToolbar(false);
    EXPECT_FALSE(run.main->isFloating());
    EXPECT_EQ(run.Area(run.main), Qt::BottomToolBarArea);
    EXPECT_TRUE(run.main->isHidden());
    EXPECT_EQ(run.main->allowedAreas(), areas);
    EXPECT_EQ(CBarPlace::Parse(texts[u"MainToolbarFloatCoord"]), screen.topLeft() + QPoint(40, 60));
    // The next full screen finds it there.
    run.docking->FloatMainToolbar(screen);
    EXPECT_EQ(run.main->pos(), screen.topLeft() + QPoint(40, 60));
    run.docking->DockMainToolbar(true);
    EXPECT_FALSE(run.main->isHidden());
}

TEST(BarDocking, InFullScreenEveryButtonOfALongMainToolbarShowsOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Longer than two thirds of the screen, and longer than the screen itself at its own size.
    for (const double share : { 0.8, 1.25 }) {
        SCOPED_TRACE(share);
        std::map<std::u16string, int> stored;
        ProgramRun run(stored);
        run.main->setIconSize(QSize(26, 26));
        QPixmap picture(26, 26);
        picture.fill(Qt::darkBlue);
        while (run.main->sizeHint().width() < screen.width() * share)
            run.main->addAction(QIcon(picture), QStringLiteral("Button"));
        run.docking->FloatMainToolbar(screen);
        run.main->layout()->activate();
        EXPECT_LE(run.main->width(), screen.width());
        EXPECT_TRUE(screen.contains(run.main->geometry()));
        for (QAction* action : run.main->actions())
            EXPECT_TRUE(run.main->widgetForAction(action)->isVisibleTo(run.main));
        // Docked again, the bar has its own pictures back.
        run.docking->DockMainToolbar(true);
        EXPECT_EQ(run.main->iconSize(), QSize(26, 26));
    }
}
