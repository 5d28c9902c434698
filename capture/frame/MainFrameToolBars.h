#pragma once
// CMainFrameToolBars: the main window's toolbars and the tool settings they change. It answers
// the palette, width, eraser-size and shape commands of the menus and the tools toolbar (the
// main window routes them here), keeps the settings in the program's settings store, hands them
// to the page view that draws the next object, and brings the bars up to date when the program
// goes idle: the option group of the view's tool, the page number, the zoom, the receiver.

#include "capture/document/ToolSettings.h"
#include "capture/frame/CloseToolBar.h"
#include "capture/frame/EditDialogBar.h"
#include "capture/frame/MainToolBar.h"
#include "capture/frame/MeetingSettingsStore.h"
#include "capture/frame/TextDialogBar.h"
#include "capture/frame/ToolsToolBar.h"
#include "platform/ui/CmdTarget.h"

#include <QPointer>
#include <QProcess>

#include <memory>
#include <optional>
#include <string>

class CWB2MainFrame;
class CWB2View;
class CWBDoc;
struct STextFormat;

class CMainFrameToolBars : public CCmdTarget,
                           private IToolsToolbarCallbackInterface,
                           private ITextDialogBarCallbackInterface,
                           private IEditDialogBarCallbackInterface {
public:
    // Commands of the tool settings.
    enum : UINT {
        kCmdPenColourFirst = 1615,
        kCmdPenColourLast = 1620,
        kCmdHighlighterColourFirst = 1621,
        kCmdHighlighterColourLast = 1626,
        kCmdEraserSizeFirst = 1627,
        kCmdEraserSizeLast = 1632,
        kCmdPenWidthFirst = 1557,
        kCmdPenWidthLast = 1560,
        kCmdHighlighterWidthFirst = 1582,
        kCmdHighlighterWidthLast = 1585,
        kCmdShapeColourFirst = 2020,
        kCmdShapeColourLast = 2027,
        kCmdShapeWidthFirst = 2031,
        kCmdShapeWidthLast = 2035,
        kCmdShapePresetFirst = 2041,
        kCmdShapePresetLast = 2048,
        kCmdSleeveSettings = 1668,
        kCmdOtherPenColour = 34005,
    };
    static constexpr int kHintTextFont = 118;

    explicit CMainFrameToolBars(CWB2MainFrame& frame);
    ~CMainFrameToolBars() override;

    // Reads the tool settings and makes the three bars in the frame's window.
    void Create();
    // Brings the bars in line with the active document and view.
    void OnIdleUpdate();

    CToolSettings& Settings() { return m_settings; }
    SToolPalette Palette() const;
    CToolsToolBar& Tools() { return m_tools; }
    CMainToolBar& Main() { return m_main; }
    CCloseToolBar& MasterPage() { return m_masterPage; }
    // Shown beside the text box being edited.
    CTextDialogBar& TextBar() { return m_textBar; }
    // Shown beside the picture being edited.
    CEditDialogBar& EditBar() { return m_editBar; }

    // Gives the view the settings it draws the next objects with.
    void PushSettingsToView(CWB2View* view);
    // The tools toolbar's colour buttons show the palette.
    void UpdateColourButtons();

    // --- IToolsToolbarCallbackInterface (public for the menu and tests)
    void OnZoomFactor(double factor) override;
    void OnEditPenColor(UINT id) override;
    void OnEditHighlighterColor(UINT id) override;
    void OnEditShapeColor(UINT id) override;
    void OnFontFace(const QString& face) override;
    void OnFontSize(int points) override;
    // --- IEditDialogBarCallbackInterface
    void OnEditBarValue(int percent, bool tracking) override;
    void OnEditBarClosed() override;

private:
    void MapCommands();
    CWB2View* ActiveView() const;
    CWBDoc* ActiveDoc() const;
    // The settings changed: the view draws with them from now on.
    void Changed();
    void SelectToolIfOther(int tool, UINT command);
    void OnGoToTypedPage();
    void OnSleeveSettings();
    // The text bar follows the view's editor: shown beside it with the format at its selection.
    void UpdateTextBar(CWB2View* view);
    void OnToggleOnScreenKeyboard();
    const std::string& KeyboardProgram();
    // Keeps what the view's text format holds now in the settings.
    void StoreTextFormat(const STextFormat& text);
    // The colour dialog for a palette entry; true with the entry replaced and its list stored.
    bool EditPaletteEntry(int group, int index, COLORREF& chosen);

    CWB2MainFrame& m_frame;
    CMeetingSettingsStore m_store;
    CToolSettings m_settings;
    CToolsToolBar m_tools;
    CMainToolBar m_main;
    CCloseToolBar m_masterPage;
    CTextDialogBar m_textBar;
    CEditDialogBar m_editBar;
    // The picture's opacity when the slider's thumb was taken, while it is held.
    std::optional<int> m_opacityAtDrag;
    // The desktop's on-screen keyboard while the text bar's keyboard button started it.
    QPointer<QProcess> m_keyboard;
    std::optional<std::string> m_keyboardProgram;
    // The view the settings were last handed to (compared, never dereferenced).
    const void* m_settingsView = nullptr;
};
