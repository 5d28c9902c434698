// Where the main toolbar and the tools band dock, chosen from the menu or by dragging, and where
// they come back at the next start.

#include "capture/frame/BarDocking.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QToolBar>

#include <map>
#include <memory>
#include <string>

namespace {

// One run of the program: a window with its bars over the settings that outlive it.
struct ProgramRun {
    explicit ProgramRun(std::map<std::u16string, int>& stored)
    {
        CBarDocking::SSettings settings;
        settings.readInt = [&stored](const char16_t* name, int fallback) {
            auto found = stored.find(name);
            return found == stored.end() ? fallback : found->second;
        };
        settings.writeInt = [&stored](const char16_t* name, int value) { stored[name] = value; };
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
