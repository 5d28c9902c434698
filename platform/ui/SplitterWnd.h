#pragma once
// CWBSplitterWnd: a two-pane splitter (two columns, or two rows) of a tree of
// splitters. A pane holds a widget or a child splitter; one pane per splitter
// can be hidden and shown again at the size it had. The layout (hidden pane
// and the two sizes) is saved and loaded as "Panes_<level>_<index>" =
// "<hidden column> <size 0> <hidden row> <size 1>" in the section
// "SplitterWnd", either in the settings or in a stash kept in memory. Drag
// limits keep the first pane and the last pane within their bounds, and the
// last pane can keep its width when the window is resized.

#include "platform/base/String.h"

#include <QPointer>
#include <QSplitter>

#include <array>
#include <functional>
#include <memory>

class CWBSplitterWnd {
public:
    // The settings the layout is kept in (section, value name).
    struct SSettings {
        std::function<CString(const CString& section, const CString& name, const CString& fallback)> read;
        std::function<void(const CString& section, const CString& name, const CString& value)> write;
    };

    CWBSplitterWnd(int level, int index);
    // Saves the layout of the tree to the settings, as every splitter does when it goes.
    ~CWBSplitterWnd();
    CWBSplitterWnd(const CWBSplitterWnd&) = delete;
    CWBSplitterWnd& operator=(const CWBSplitterWnd&) = delete;

    // Two columns (horizontal) or two rows; the splitter widget gets the parent.
    void Create(QWidget* parent, bool horizontal);
    // The splitter of pane index: a splitter of this class one level down.
    // The caller owns the object; its widget lives in the pane.
    std::unique_ptr<CWBSplitterWnd> CreateChildSplitter(int paneIndex, bool horizontal);
    // Puts the widget into the pane (replacing what was there).
    void SetPane(int paneIndex, QWidget* widget);
    QWidget* GetPane(int paneIndex) const;
    QSplitter* Widget() const { return m_splitter; }
    void SetSettings(SSettings settings);

    bool IsPaneHidden(int paneIndex) const { return m_hidden == paneIndex; }
    int GetHiddenPane() const { return m_hidden; }
    // Hides the pane when none is hidden, shows it when it is the hidden one;
    // otherwise nothing.
    void TogglePane(int paneIndex);
    // Keeps the current sizes of the two panes for RememberedSize (-1 while
    // never measured); only once the splitter is laid out on the screen.
    void RememberColumnSizes();
    int RememberedSize(int paneIndex) const { return m_remembered[size_t(paneIndex & 1)]; }
    int GetPaneSize(int paneIndex) const;
    // Sets the pane's size (the other pane takes the rest) and lays out again.
    void SetPaneSize(int paneIndex, int size);

    // Limits; 0 or -1 for none, as at construction.
    int m_firstPaneMinimum = 0;
    int m_barRightLimit = -1;
    int m_lastPaneMinimum = 0;
    int m_lastPaneMaximum = -1;
    bool m_keepLastPane = false;
    // Defaults of the stored layout.
    int m_defaultSize0 = 50;
    int m_defaultSize1 = 50;
    int m_defaultHiddenColumn = -1;
    int m_defaultHiddenRow = -1;
    void ApplyLimits();

    void SaveLayout(bool toSettings);
    void LoadLayout(bool fromSettings, bool thisOnly);
    CString SettingName() const;

    static constexpr const char16_t* kSection = u"SplitterWnd";

private:
    // The pane sizes of the layout follow the widget's, in this splitter or
    // in the whole tree below it, once it is laid out on the screen.
    void SizesFromWidget();
    void RememberSizes();
    void KeepPageListWidth();
    bool IsLaidOut() const;
    void ApplySizes(int size0, int size1);

    int m_level;
    int m_index;
    bool m_horizontal = true;
    int m_hidden = -1;
    std::array<int, 2> m_sizes { 50, 50 };
    std::array<int, 2> m_remembered { -1, -1 };
    struct SStash {
        int size0 = 50;
        int size1 = 50;
        int hiddenColumn = 1;
        int hiddenRow = 1;
    } m_stash;
    std::array<CWBSplitterWnd*, 2> m_children { nullptr, nullptr };
    CWBSplitterWnd* m_parent = nullptr;
    QPointer<QSplitter> m_splitter;
    std::shared_ptr<SSettings> m_settings;
};
