#pragma once
// CToolsToolBar: the tool buttons (marker, highlighter, eraser, zoom, text, pointer, selector,
// shape) followed by the option group of the current tool: colours and widths of the marker and
// the highlighter, eraser sizes, zoom steps with the zoom combo, the two font combos of the text
// tool, pointer directions, and the shape colours, line widths and kinds. One group shows at a
// time; every button is a command item of the frame.

#include "capture/frame/WBToolBar.h"
#include "platform/base/WinTypes.h"

#include <QString>

#include <array>
#include <span>
#include <vector>

class QComboBox;
class CFontFaceBox;
class QObject;

// What the tools toolbar asks of the window it serves.
class IToolsToolbarCallbackInterface {
public:
    virtual ~IToolsToolbarCallbackInterface() = default;
    // 1.0 is 100 %.
    virtual void OnZoomFactor(double factor) = 0;
    // A double-click on a button of the marker, highlighter or shape group: edit the colour of
    // the palette entry the button's command stands for.
    virtual void OnEditPenColor(UINT id) = 0;
    virtual void OnEditHighlighterColor(UINT id) = 0;
    virtual void OnEditShapeColor(UINT id) = 0;
    // The text tool's font face and size (points) chosen in the font combos.
    virtual void OnFontFace(const QString& face) = 0;
    virtual void OnFontSize(int points) = 0;
};

class CToolsToolBar : public CWBToolBar {
public:
    static constexpr UINT kBarId = 59646;
    static constexpr int kZoomComboId = 15962;
    static constexpr int kFontFaceComboId = 15963;
    static constexpr int kFontSizeComboId = 15964;
    static constexpr int kGroupCount = 8;
    enum Group : int {
        kMarkerGroup = 0,
        kHighlighterGroup = 1,
        kEraserGroup = 2,
        kZoomGroup = 3,
        kTextGroup = 4,
        kSelectorGroup = 5,
        kPointerGroup = 6,
        kShapeGroup = 7
    };

    CToolsToolBar();
    ~CToolsToolBar() override;

    bool Create(CFrameWnd& frame, IToolsToolbarCallbackInterface* callback);

    // The position of the command within its run of option buttons (counting from 0 after each
    // separator), searching the groups in order; -1 when no group has it.
    static int GetButtonGroupIndex(UINT id);
    // The rows of a group: command ids, 0 for a separator, -1 for a placeholder.
    static std::span<const int> GroupRows(int group);
    // The tool buttons, in their order on the bar.
    static std::span<const UINT> ToolCommands();

    // Shows the option group (0..7; any other value shows none); returns the one shown before.
    int SetToolImage(int group);
    int GetCurrentGroup() const { return m_group; }
    // The row's button of the group shows a swatch of the colour.
    void SetColorSwatch(int group, int row, COLORREF colour);
    // The highlighter tool button in the colour; 0 when it already had it.
    int SetMarkerButtonColor(COLORREF colour);
    // The zoom combo's text, "%.0lf%%"; left alone while the user edits it.
    void SetZoomText(double percent);
    // Font choices change nothing while set (the bar itself fills the combos).
    void SetSuppress(bool suppress) { m_suppress = suppress; }
    // The face and size the font combos show.
    void SetFontChoice(const QString& face, int points);

    QComboBox* ZoomCombo() const { return m_zoom; }
    CFontFaceBox* FontFaceCombo() const { return m_fontFace; }
    QComboBox* FontSizeCombo() const { return m_fontSize; }
    // The button of a row of a group; null for separators, placeholders and other rows.
    QAction* GroupButton(int group, int row) const;

    // Applies the size text of the size combo: exactly one integer, else a beep.
    void ApplyFontSizeText(const QString& text);

private:
    void FillFontSizes(const QString& face);
    void ApplyZoomText(const QString& text);
    void OnButtonDoubleClicked(UINT id);

    IToolsToolbarCallbackInterface* m_callback = nullptr;
    int m_group = -1;
    bool m_suppress = false;
    COLORREF m_highlighterColour = 0xFFFFFFFF;
    QAction* m_highlighterButton = nullptr;
    QComboBox* m_zoom = nullptr;
    CFontFaceBox* m_fontFace = nullptr;
    QComboBox* m_fontSize = nullptr;
    // Per group: its leading separator and one action per row (separators included).
    std::array<std::vector<QAction*>, kGroupCount> m_groupActions;
    QObject* m_doubleClickFilter = nullptr;
};
