#include "platform/ui/SplitterWnd.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <map>
#include <memory>
#include <string>

namespace {

// The settings as a map of value names.
struct SplitterStore {
    std::map<std::u16string, CString> values;
    CWBSplitterWnd::SSettings Settings()
    {
        return { [this](const CString&, const CString& name, const CString& fallback) {
                    auto it = values.find(name.str());
                    return it == values.end() ? fallback : it->second;
                },
            [this](const CString&, const CString& name, const CString& value) { values[name.str()] = value; } };
    }
};

void Show(QWidget* widget, int width, int height)
{
    widget->resize(width, height);
    widget->show();
    QCoreApplication::processEvents();
}

TEST(SplitterWnd, StoredLayoutsRestoreSizesButNeverHideTheRootsColumns)
{
    struct Case {
        int level;
        int index;
        const char16_t* stored; // null: none stored, the defaults apply
        int size0;
        int size1;
        int hidden;
    };
    const Case cases[] = {
        { 0, 0, u"-1 700 -1 200", 700, 200, -1 },
        { 0, 0, u"1 700 -1 200", 700, 200, -1 }, // the root's hidden column is not hidden again
        { 1, 0, nullptr, 750, 150, -1 }, // defaults: the page column and 150 for the last
        { 1, 0, u"-1 250 -1 500", 300, 600, -1 }, // a page column under 300 is raised; the last takes the rest
        { 1, 0, u"1 600 -1 300", 600, 300, 1 },
        { 1, 1, u"not a layout", 750, 150, -1 },
    };
    for (const auto& c : cases) {
        SplitterStore store;
        if (c.stored)
            store.values[CWBSplitterWnd(c.level, c.index).SettingName().str()] = c.stored;
        CWBSplitterWnd splitter(c.level, c.index);
        splitter.Create(nullptr, true);
        splitter.SetSettings(store.Settings());
        splitter.m_defaultSize0 = 750;
        splitter.m_defaultSize1 = 150;
        Show(splitter.Widget(), 909, 300);
        splitter.LoadLayout(true, false);
        QCoreApplication::processEvents();
        EXPECT_EQ(splitter.GetHiddenPane(), c.hidden) << c.level << c.index;
        if (c.hidden == -1) {
            EXPECT_EQ(splitter.GetPaneSize(0), c.size0) << c.level << c.index;
            EXPECT_EQ(splitter.GetPaneSize(1), c.size1) << c.level << c.index;
        }
        delete splitter.Widget();
    }
}

TEST(SplitterWnd, AHiddenPaneComesBackAtItsSizeAndOnlyOnePaneHides)
{
    SplitterStore store;
    CWBSplitterWnd splitter(1, 0);
    splitter.Create(nullptr, true);
    splitter.SetSettings(store.Settings());
    Show(splitter.Widget(), 909, 300);
    splitter.SetPaneSize(1, 200);
    QCoreApplication::processEvents();
    ASSERT_EQ(splitter.GetPaneSize(1), 200);

    splitter.TogglePane(1);
    EXPECT_TRUE(splitter.IsPaneHidden(1));
    EXPECT_FALSE(splitter.GetPane(1)->isVisible());
    splitter.TogglePane(0); // a second pane of the same splitter stays
    EXPECT_TRUE(splitter.GetPane(0)->isVisible());
    EXPECT_EQ(splitter.GetHiddenPane(), 1);

    splitter.TogglePane(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter.GetHiddenPane(), -1);
    EXPECT_EQ(splitter.GetPaneSize(1), 200);

    // Going, the splitter stores its layout.
    splitter.TogglePane(1);
    QWidget* widget = splitter.Widget();
    {
        CWBSplitterWnd gone(0, 0);
        gone.Create(nullptr, true);
        gone.SetSettings(store.Settings());
        Show(gone.Widget(), 909, 300);
        gone.SetPaneSize(0, 600);
        QCoreApplication::processEvents();
        auto child = gone.CreateChildSplitter(0, true);
        child->TogglePane(1);
        gone.SaveLayout(true);
        EXPECT_EQ(store.values[u"Panes_0_0"], CString(u"-1 600 -1 300"));
        EXPECT_EQ(store.values[u"Panes_1_0"].Left(2), CString(u"1 "));
        delete gone.Widget();
    }
    delete widget;
}

TEST(SplitterWnd, TheLastPaneKeepsItsWidthWhenTheWindowGrows)
{
    CWBSplitterWnd splitter(0, 0);
    splitter.Create(nullptr, true);
    splitter.m_keepLastPane = true;
    splitter.m_lastPaneMinimum = 210;
    splitter.m_firstPaneMinimum = 360;
    splitter.ApplyLimits();
    Show(splitter.Widget(), 909, 300);
    splitter.SetPaneSize(1, 250);
    QCoreApplication::processEvents();
    int first = splitter.GetPaneSize(0);
    splitter.Widget()->resize(1009, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter.GetPaneSize(0), first + 100);
    EXPECT_EQ(splitter.GetPaneSize(1), 250);
    // The bar cannot be dragged closer than the limits.
    splitter.SetPaneSize(1, 100);
    QCoreApplication::processEvents();
    EXPECT_GE(splitter.GetPaneSize(1), 210);
    delete splitter.Widget();
}

TEST(SplitterWnd, ALastPaneShownAloneFillsTheSplitterAndTakesItsLimitBackBesideTheOther)
{
    // The thumbnails beside the page are at most 300 wide; alone they fill the window.
    CWBSplitterWnd splitter(1, 0);
    splitter.Create(nullptr, true);
    splitter.m_lastPaneMaximum = 300;
    splitter.ApplyLimits();
    Show(splitter.Widget(), 909, 300);
    splitter.SetPaneSize(1, 200);
    QCoreApplication::processEvents();
    splitter.TogglePane(0);
    QCoreApplication::processEvents();
    EXPECT_GT(splitter.GetPane(1)->width(), 800);
    splitter.TogglePane(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter.GetPaneSize(1), 200);
    splitter.SetPaneSize(1, 600);
    QCoreApplication::processEvents();
    EXPECT_LE(splitter.GetPaneSize(1), 300);
    delete splitter.Widget();
}

TEST(SplitterWnd, ALayoutSavedOnLeavingComesBackOnTheNextStart)
{
    // Two starts of a document window's tree: the root holds the page
    // splitter and a column the window hides before it is first shown.
    SplitterStore store;
    struct Tree {
        QWidget window;
        std::unique_ptr<CWBSplitterWnd> root = std::make_unique<CWBSplitterWnd>(0, 0);
        std::unique_ptr<CWBSplitterWnd> pages;
        explicit Tree(SplitterStore& store)
        {
            root->Create(&window, true);
            root->SetSettings(store.Settings());
            root->m_defaultSize0 = 824;
            root->m_defaultSize1 = 200;
            pages = root->CreateChildSplitter(0, true);
            pages->m_lastPaneMaximum = 300;
            pages->m_keepLastPane = true;
            pages->m_defaultSize0 = 874;
            pages->m_defaultSize1 = 150;
            pages->ApplyLimits();
            root->LoadLayout(true, false);
            root->TogglePane(1);
            Resize(1024);
            window.show();
            QCoreApplication::processEvents();
        }
        ~Tree()
        {
            // The root goes first, while its child still exists.
            root.reset();
            pages.reset();
        }
        void Resize(int width)
        {
            window.resize(width, 700);
            root->Widget()->resize(width, 700);
            QCoreApplication::processEvents();
        }
        int Page() const { return pages->GetPaneSize(0); }
        int List() const { return pages->GetPaneSize(1); }
    };

    int page = 0;
    {
        Tree first(store);
        EXPECT_EQ(first.List(), 150);
        // Hiding the root's column before the window was shown measured
        // nothing: no column sizes were taken from the provisional layout.
        EXPECT_EQ(first.pages->RememberedSize(0), -1);
        first.pages->SetPaneSize(1, 180);
        first.Resize(1200);
        page = first.Page();
        EXPECT_EQ(first.List(), 180) << "the last pane keeps its width";
    }
    EXPECT_EQ(store.values[u"Panes_1_0"].ToUtf8(), "-1 " + std::to_string(page) + " -1 180");
    EXPECT_EQ(store.values[u"Panes_0_0"].Left(2).ToUtf8(), "1 ");

    Tree second(store);
    second.Resize(1200);
    EXPECT_EQ(second.Page(), page);
    EXPECT_EQ(second.List(), 180);
    // A page list dragged wider than 250 comes back to 250 on the next resize.
    second.pages->SetPaneSize(1, 290);
    ASSERT_EQ(second.List(), 290);
    second.Resize(1100);
    EXPECT_EQ(second.List(), 250);

    // A page column under 300 is raised and the list set to 60; the page
    // takes the rest of the window, leaving no gap.
    store.values[u"Panes_1_0"] = u"-1 250 -1 400";
    Tree third(store);
    EXPECT_EQ(third.List(), 60);
    EXPECT_EQ(third.Page() + third.List() + third.pages->Widget()->handleWidth(), third.pages->Widget()->width());
}

} // namespace
