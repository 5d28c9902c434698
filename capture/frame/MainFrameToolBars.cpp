/*
 * Keeps the main window's tool bars, the stored tool settings and the active view in step. Bar
 * commands change m_settings, and Changed then copies the settings into the active view; another
 * view receives them on the first idle turn after it becomes active. In the other direction,
 * OnIdleUpdate takes over text formats chosen in the view and refreshes what the bars show.
 * Palette edits go through EditPaletteEntry, which stores the colour before the tool settings
 * adopt it. Create must run before the bars are used, and it loads the settings first because the
 * buttons show them.
 */
#include "capture/frame/MainFrameToolBars.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/MarkersPropertiesDlg.h"
#include "capture/frame/ReceiverIndicator.h"
#include "capture/frame/ToolPresets.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/render/RenderSettings.h"
#include "capture/richtext/WBEdit.h"
#include "capture/view/ViewTextEditing.h"
#include "capture/view/WB2View.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/richtext/RichEditWindow.h"
#include "platform/system/OnScreenKeyboard.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/ColorDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace {

constexpr const char16_t* kToolBarSettings = u"Settings";

// Tests the sign first, so the cast to size_t only sees values of 0 or more. A command without a
// position in its group can therefore be passed in with a negative index.
bool InRange(int index, size_t count) { return index >= 0 && size_t(index) < count; }

// Compares only the fields listed, so fonts differing elsewhere count as the same. The face names
// are compared up to their terminators; characters left behind one make no difference.
bool SameFont(const LOGFONTW& a, const LOGFONTW& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic
        && a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet
        && std::u16string_view(a.lfFaceName) == std::u16string_view(b.lfFaceName);
}

// Vertical dots per inch for turning points into pixels and back, 96 without a screen. At 96, 12
// points are 16 pixels. Both directions have to use this value, or a size would change each time
// it is shown and stored.
double ScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// Tool number to the command that selects it.
constexpr UINT kToolCommands[] = { CWB2View::kCmdMarker, CWB2View::kCmdHighlighter, CWB2View::kCmdEraser,
    CWB2View::kCmdZoom, CWB2View::kCmdText, CWB2View::kCmdSelector, CWB2View::kCmdPointer, CWB2View::kCmdShape };

// The mark in the corner of a linked object: two links of a chain on a white tile, so a person
// sees where a click follows the link.
QImage LinkMarkPicture()
{
    constexpr int kSize = 32;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 90, 160), 2));
    p.setBrush(Qt::white);
    // Inset by 1 on each side because the outline is 2 wide and is drawn half outside the
    // rectangle; without the inset its edge would be cut off.
    p.drawRoundedRect(QRectF(1, 1, kSize - 2, kSize - 2), 5, 5);
    p.setPen(QPen(QColor(40, 90, 160), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The origin moves to the middle so the links turn about the tile's centre. They reach from
    // -12 to 2 and from -2 to 12, overlapping by 4 units there, and the radius of 4.5 is half
    // their height, which makes the ends round.
    p.translate(kSize / 2.0, kSize / 2.0);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-12, -4.5, 14, 9), 4.5, 4.5);
    p.drawRoundedRect(QRectF(-2, -4.5, 14, 9), 4.5, 4.5);
    // Painting has to end before the image is returned, as the painter must not outlive its work
    // on it.
    p.end();
    return image;
}

} // namespace

CMainFrameToolBars::CMainFrameToolBars(CWB2MainFrame& frame)
    : m_frame(frame)
    , m_textBar(frame, *this)
    , m_editBar(frame, *this)
{
    // Only registers the handlers; they read the settings and bars when a command or update
    // arrives.
    MapCommands();
}

CMainFrameToolBars::~CMainFrameToolBars() = default;

// Put together from the frame's palette at each call, so handlers see an edited colour the next
// time they ask.
SToolPalette CMainFrameToolBars::Palette() const
{
    CColorPalette& palette = m_frame.Palette();
    return { palette.Colours(CColorPalette::kPen), palette.Colours(CColorPalette::kHighlighter),
        palette.Colours(CColorPalette::kShape) };
}

void CMainFrameToolBars::Create()
{
    // The settings are read against the palette and must be there before the buttons are coloured
    // at the end of this method.
    m_settings.Load(&m_store, Palette());
    // The picture is held by CRenderSettings rather than by this object, so one that is already
    // set is kept.
    if (!CRenderSettings::HyperlinkIcon())
        CRenderSettings::SetHyperlinkIcon(
            std::make_shared<Gdiplus::Bitmap>(LinkMarkPicture(), Gdiplus::PixelFormat32bppARGB));
    // Stays empty without an application, in which case no command is left out of the main and
    // master page bars.
    std::vector<UINT> removed;
    if (IMainFrameApp* app = MainFrameApp())
        removed = app->GetRemovedMenuCommands();
    m_main.Create(m_frame, removed);
    m_tools.Create(m_frame, this);
    m_masterPage.Create(m_frame, removed);
    UpdateColourButtons();
    m_tools.SetMarkerButtonColor(m_settings.GetHighlighterColor());
}

CWB2View* CMainFrameToolBars::ActiveView() const { return dynamic_cast<CWB2View*>(m_frame.GetActivePageView()); }

CWBDoc* CMainFrameToolBars::ActiveDoc() const { return m_frame.GetActiveDoc(); }

// Copies every tool and text setting into the view and overwrites what it had. A view that becomes
// active must get this before its text format is read back, otherwise its initial values would
// replace the stored ones.
void CMainFrameToolBars::PushSettingsToView(CWB2View* view)
{
    if (!view)
        return;
    SDrawingToolSettings& drawing = view->ToolSettings();
    drawing.penColour = m_settings.GetPenColor();
    drawing.penWidth = uint32_t(m_settings.GetPenWidth());
    drawing.highlighterColour = m_settings.GetHighlighterColor();
    drawing.highlighterWidth = uint32_t(m_settings.GetHighlighterWidth());
    drawing.eraserWidth = uint32_t(m_settings.GetEraserWidth());
    drawing.eraserSizeIndex = m_settings.GetEraserPresetIndex();
    for (int marker = 0; marker < CToolSettings::kMarkerCount; ++marker) {
        drawing.markerColours[marker] = m_settings.GetMarkerColor(marker);
        drawing.markerWidths[marker] = uint32_t(m_settings.GetMarkerWidth(marker));
    }
    const SShapeSettings& shape = m_settings.GetShape();
    drawing.shapeStyle.kind = uint32_t(shape.kind);
    drawing.shapeStyle.subKind = uint32_t(shape.subKind);
    drawing.shapeStyle.translucent = shape.translucent ? 1 : 0;
    drawing.shapeStyle.lineColour = shape.lineColour;
    drawing.shapeStyle.lineWidth = uint32_t(shape.lineWidth);
    STextFormat& text = view->TextFormat();
    text.font = m_settings.GetTextFont();
    text.textColour = m_settings.GetTextColor();
    text.fillColour = m_settings.GetTextFillColor();
    text.borderColour = m_settings.GetTextBorderColor();
    text.paragraph.wNumbering = WORD(m_settings.GetParaFormat().numbering);
    text.paragraph.dxStartIndent = m_settings.GetParaFormat().startIndent;
    text.paragraph.wAlignment = WORD(m_settings.GetParaFormat().alignment);
    // Opening the bar forgets an unfinished drag, so that the starting opacity of one picture is
    // not applied to the next.
    view->SetEditBarHandler([this, view](const CRect& picture, int opacity) {
        m_opacityAtDrag.reset();
        m_editBar.ShowBeside(view->GetWidget(), picture, opacity);
    });
    // Tells OnIdleUpdate that this view is up to date, so the settings are not pushed again at
    // each idle turn.
    m_settingsView = view;
}

// Works only with exactly one selected object. While the slider moves, values are applied directly
// for display; the end of the move makes the change that can be undone.
void CMainFrameToolBars::OnEditBarValue(int percent, bool tracking)
{
    CWBDoc* doc = ActiveDoc();
    CPage* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page || page->GetSelection().size() != 1)
        return;
    CWBObject* picture = page->GetSelection().front();
    if (tracking) {
        // Only the first value of a drag stores the opacity; later ones would store a value the
        // drag itself had set.
        if (!m_opacityAtDrag)
            m_opacityAtDrag = picture->GetOpacity();
        doc->PageEdits().ApplyEditBarValue(picture, percent, true, false);
        page->InvalidateObject(picture, -1, -1, false, false);
        page->FlushRedraw(false, false);
        return;
    }
    // A drag is one undo step: from the opacity before it to the last value.
    if (m_opacityAtDrag)
        doc->PageEdits().ApplyEditBarValue(picture, *std::exchange(m_opacityAtDrag, std::nullopt), true, false);
    // Reached after the starting opacity is back in place. Dragging from 80 to 40 and back to 80
    // ends here with a redraw and no undo step.
    if (picture->GetOpacity() == percent) {
        page->InvalidateObject(picture, -1, -1, false, false);
        page->FlushRedraw(false, false);
        return;
    }
    // For a drag from 80 through 60 to 40, the picture was put back to 80 above, so this step runs
    // from 80 to 40 and undo skips the 60 in between.
    doc->PageEdits().ApplyEditBarValue(picture, percent, false, true);
    page->FlushRedraw(false, false);
}

void CMainFrameToolBars::OnEditBarClosed()
{
    // Ends any drag first, so a starting value cannot survive into the next use of the bar.
    m_opacityAtDrag.reset();
    if (CWB2View* view = ActiveView())
        view->ClearSelectionMode();
}

// Only the active view is updated. Without one nothing happens, and the settings reach the next
// view through OnIdleUpdate.
void CMainFrameToolBars::Changed() { PushSettingsToView(ActiveView()); }

// Each position in a palette group is also the position of its button, so the index is passed on
// unchanged.
void CMainFrameToolBars::UpdateColourButtons()
{
    const SToolPalette palette = Palette();
    for (size_t i = 0; i < palette.pen.size(); ++i)
        m_tools.SetColorSwatch(CToolsToolBar::kMarkerGroup, int(i), palette.pen[i]);
    for (size_t i = 0; i < palette.highlighter.size(); ++i)
        m_tools.SetColorSwatch(CToolsToolBar::kHighlighterGroup, int(i), palette.highlighter[i]);
    for (size_t i = 0; i < palette.shape.size(); ++i)
        m_tools.SetColorSwatch(CToolsToolBar::kShapeGroup, int(i), palette.shape[i]);
}

// Goes through the frame's command as if the person had chosen the tool, and skips it when the
// tool is already active. Without a view there is no tool to change.
void CMainFrameToolBars::SelectToolIfOther(int tool, UINT command)
{
    CWB2View* view = ActiveView();
    if (view && view->GetTool() != tool)
        m_frame.ExecuteCommand(command);
}

void CMainFrameToolBars::MapCommands()
{
    // Colours by their position in the palette; commands past the palette's end do nothing.
    MapCommandRange(kCmdPenColourFirst, kCmdPenColourLast, [this](UINT id) {
        // A position beyond the palette makes the selection fail, and then neither the view nor
        // the tool is changed.
        if (!m_settings.SelectPenColor(CToolsToolBar::GetButtonGroupIndex(id), Palette()))
            return;
        Changed();
        SelectToolIfOther(CWB2View::kMarker, CWB2View::kCmdMarker);
    });
    MapUpdateCommandUIRange(kCmdPenColourFirst, kCmdPenColourLast, [this](CCmdUI* ui) {
        const int index = CToolsToolBar::GetButtonGroupIndex(ui->m_nID);
        ui->Enable(InRange(index, Palette().pen.size()));
        // The test for a negative index matters: a button without a position and a colour without
        // one could otherwise both be -1 and appear as a match.
        ui->SetCheck(index >= 0 && index == m_settings.GetPenColorIndex());
    });
    MapCommandRange(kCmdHighlighterColourFirst, kCmdHighlighterColourLast, [this](UINT id) {
        if (!m_settings.SelectHighlighterColor(CToolsToolBar::GetButtonGroupIndex(id), Palette()))
            return;
        // The highlighter's own button shows the colour in use, so it has to follow each choice.
        m_tools.SetMarkerButtonColor(m_settings.GetHighlighterColor());
        Changed();
        SelectToolIfOther(CWB2View::kHighlighter, CWB2View::kCmdHighlighter);
    });
    MapUpdateCommandUIRange(kCmdHighlighterColourFirst, kCmdHighlighterColourLast, [this](CCmdUI* ui) {
        const int index = CToolsToolBar::GetButtonGroupIndex(ui->m_nID);
        ui->Enable(InRange(index, Palette().highlighter.size()));
        ui->SetCheck(index >= 0 && index == m_settings.GetHighlighterColorIndex());
    });
    MapCommandRange(kCmdEraserSizeFirst, kCmdEraserSizeLast, [this](UINT id) {
        // Unlike the pen and highlighter colours, choosing an eraser size does not switch to the
        // eraser.
        if (m_settings.SelectEraserPreset(CToolsToolBar::GetButtonGroupIndex(id)))
            Changed();
    });
    MapUpdateCommandUIRange(kCmdEraserSizeFirst, kCmdEraserSizeLast, [this](CCmdUI* ui) {
        const int index = CToolsToolBar::GetButtonGroupIndex(ui->m_nID);
        ui->Enable(InRange(index, CToolSettings::kEraserWidths.size()));
        ui->SetCheck(index >= 0 && index == m_settings.GetEraserPresetIndex());
    });

    // Widths: the new width also goes to the strokes selected on the current page.
    MapCommandRange(kCmdPenWidthFirst, kCmdPenWidthLast, [this](UINT id) {
        // The command's offset is used as the table index without a check, so the id range must
        // not be longer than the width table. The third command of the range, for example, takes
        // kPenWidths[2].
        const int width = CToolSettings::kPenWidths[id - kCmdPenWidthFirst];
        m_settings.ChangePenWidth(width);
        if (CWBDoc* doc = ActiveDoc())
            if (CPage* page = doc->GetCurrentPage(); page && !page->GetSelection().empty()) {
                // Changes strokes already on the page, so the document is marked as modified. With
                // nothing selected only the setting changes and the document stays as it was.
                page->SetSelectedPenWidth(uint32_t(width));
                doc->SetModifiedFlag(true);
            }
        Changed();
    });
    MapUpdateCommandUIRange(kCmdPenWidthFirst, kCmdPenWidthLast, [this](CCmdUI* ui) {
        ui->SetCheck(m_settings.GetPenWidth() == CToolSettings::kPenWidths[ui->m_nID - kCmdPenWidthFirst]);
    });
    MapCommandRange(kCmdHighlighterWidthFirst, kCmdHighlighterWidthLast, [this](UINT id) {
        // Indexed by the command's offset as for the pen, so this range and kHighlighterWidths
        // have to stay the same length.
        const int width = CToolSettings::kHighlighterWidths[id - kCmdHighlighterWidthFirst];
        m_settings.ChangeHighlighterWidth(width);
        if (CWBDoc* doc = ActiveDoc())
            if (CPage* page = doc->GetCurrentPage(); page && !page->GetSelection().empty()) {
                page->SetSelectedHighlighterWidth(uint32_t(width));
                doc->SetModifiedFlag(true);
            }
        Changed();
    });
    MapUpdateCommandUIRange(kCmdHighlighterWidthFirst, kCmdHighlighterWidthLast, [this](CCmdUI* ui) {
        ui->SetCheck(m_settings.GetHighlighterWidth()
            == CToolSettings::kHighlighterWidths[ui->m_nID - kCmdHighlighterWidthFirst]);
    });

    // Shapes: colour, line width (by the button's position; 2032 has none) and kind.
    MapCommandRange(kCmdShapeColourFirst, kCmdShapeColourLast, [this](UINT id) {
        if (m_settings.SelectShapeColor(CToolsToolBar::GetButtonGroupIndex(id), Palette()))
            Changed();
    });
    MapUpdateCommandUIRange(kCmdShapeColourFirst, kCmdShapeColourLast, [this](CCmdUI* ui) {
        const int index = CToolsToolBar::GetButtonGroupIndex(ui->m_nID);
        const SToolPalette palette = Palette();
        // Compares the colour itself, not a remembered position, so two equal palette entries are
        // both shown as checked.
        ui->SetCheck(
            InRange(index, palette.shape.size()) && m_settings.GetShape().lineColour == palette.shape[size_t(index)]);
    });
    MapCommandRange(kCmdShapeWidthFirst, kCmdShapeWidthLast, [this](UINT id) {
        if (m_settings.SelectShapeLineWidthPreset(CToolsToolBar::GetButtonGroupIndex(id)))
            Changed();
    });
    MapUpdateCommandUIRange(kCmdShapeWidthFirst, kCmdShapeWidthLast, [this](CCmdUI* ui) {
        const int index = CToolsToolBar::GetButtonGroupIndex(ui->m_nID);
        const bool known = InRange(index, ShapeLineWidthTable().size());
        ui->Enable(known);
        // The table is read only when the position is known; the order of this condition keeps an
        // unknown button from indexing outside it.
        ui->SetCheck(known && m_settings.GetShape().lineWidth == ShapeLineWidthTable()[size_t(index)]);
    });
    MapCommandRange(kCmdShapePresetFirst, kCmdShapePresetLast, [this](UINT id) {
        const int index = CToolsToolBar::GetButtonGroupIndex(id);
        if (!InRange(index, ShapePresetTable().size()))
            return;
        const SShapePreset& preset = ShapePresetTable()[size_t(index)];
        // A preset sets kind, subkind and translucency together, and the update handler below
        // checks a button only when all three agree. Line colour and width are left alone.
        m_settings.SetShapeKind(preset.type, preset.subtype, preset.transparent);
        Changed();
    });
    MapUpdateCommandUIRange(kCmdShapePresetFirst, kCmdShapePresetLast, [this](CCmdUI* ui) {
        const int index = CToolsToolBar::GetButtonGroupIndex(ui->m_nID);
        // Leaves before the table is read, so a button without a preset is disabled and its check
        // is not touched.
        if (!InRange(index, ShapePresetTable().size()))
            return ui->Enable(false);
        const SShapePreset& preset = ShapePresetTable()[size_t(index)];
        const SShapeSettings& shape = m_settings.GetShape();
        ui->SetCheck(
            shape.kind == preset.type && shape.subKind == preset.subtype && shape.translucent == preset.transparent);
    });

    // Another pen colour replaces the entry of the pen colour in use.
    MapCommand(kCmdOtherPenColour,
        [this] { OnEditPenColor(kCmdPenColourFirst + UINT(std::max(0, m_settings.GetPenColorIndex()))); });

    MapCommand(kCmdSleeveSettings, [this] { OnSleeveSettings(); });
    // The settings dialog can be opened only while the device session is open.
    MapUpdateCommandUI(kCmdSleeveSettings, [this](CCmdUI* ui) { ui->Enable(m_frame.DeviceSession().IsOpen()); });

    MapCommand(CMainToolBar::kGoToPageCommand, [this] { OnGoToTypedPage(); });

    MapCommand(CTextDialogBar::kIdKeyboard, [this] { OnToggleOnScreenKeyboard(); });
    MapUpdateCommandUI(CTextDialogBar::kIdKeyboard, [this](CCmdUI* ui) {
        // Without a keyboard program the button is disabled. The check follows the process, so it
        // also clears when the person closes the keyboard directly.
        ui->Enable(!KeyboardProgram().empty());
        ui->SetCheck(m_keyboard && m_keyboard->state() != QProcess::NotRunning);
    });
}

// An empty result is remembered as well, so a keyboard installed while the program runs is not
// noticed by this object.
const std::string& CMainFrameToolBars::KeyboardProgram()
{
    // The button's state is asked for at every idle turn: search the path once.
    if (!m_keyboardProgram)
        m_keyboardProgram = kavro::FindOnScreenKeyboard();
    return *m_keyboardProgram;
}

void CMainFrameToolBars::OnToggleOnScreenKeyboard()
{
    if (m_keyboard && m_keyboard->state() != QProcess::NotRunning) {
        // Only asks the process to end and does not wait; the button stays checked until the
        // process has really stopped.
        m_keyboard->terminate();
    } else {
        // The desktop's own keyboard, started without a shell; kept so the button can close it.
        const std::string& program = KeyboardProgram();
        if (program.empty())
            return;
        // Removes a finished process that still waits for its deferred deletion. If that has
        // already happened the QPointer is null and the delete does nothing.
        delete m_keyboard.data();
        m_keyboard = new QProcess(m_frame.GetWidget());
        // The process deletes itself when it ends, which also clears m_keyboard; being a child of
        // the frame's widget, it is deleted with that at the latest.
        QObject::connect(m_keyboard.data(), &QProcess::finished, m_keyboard.data(), &QObject::deleteLater);
        m_keyboard->start(QString::fromStdString(program), {});
    }
    // Clicking the button may take the focus from the text being edited. It is given back so that
    // the keyboard's input goes there.
    if (CWB2View* view = ActiveView())
        if (CWBEdit* editor = view->GetActiveTextEditor(); editor && editor->GetWindow())
            editor->GetWindow()->FocusEditor();
}

void CMainFrameToolBars::UpdateTextBar(CWB2View* view)
{
    CWBEdit* editor = view ? view->GetActiveTextEditor() : nullptr;
    IRichEditWindow* window = editor ? editor->GetWindow() : nullptr;
    // The window exists only if there is a view with an editor, so the later tests can use view
    // without checking it again.
    if (!window || !view->GetWidget() || !m_frame.GetWidget() || !m_frame.GetWidget()->isVisible()) {
        m_textBar.Hide();
        return;
    }
    m_textBar.ShowBeside(view->GetWidget(), window->RectInParent());
    // The face and size at the editor's selection, else the current format's.
    CHARFORMATW cf;
    // The returned mask says which fields of cf hold a value for the selection. A field whose bit
    // is missing is not read, and the view's own format supplies the value instead.
    const DWORD valid = editor->GetSelectionCharFormat(cf);
    const LOGFONTW& font = view->TextFormat().font;
    const QString face = (valid & CFM_FACE) ? QString::fromStdU16String(std::u16string(cf.szFaceName))
                                            : QString::fromStdU16String(std::u16string(font.lfFaceName));
    // The editor gives its height in twips, 20 to a point. The view's font gives pixels, often
    // negative, hence the absolute value: -16 at 96 dots per inch is 12 points.
    const int points = (valid & CFM_SIZE) ? CTextDialogBar::PointsOfTwips(cf.yHeight)
                                          : int(std::lround(std::abs(font.lfHeight) * 72.0 / ScreenDpi()));
    m_textBar.ShowFont(face, points);
    m_textBar.ShowColours(view->GetShownTextColor(), view->GetCurrentFillColor(), view->GetCurrentBorderColor());
}

// Asks for a new colour for one palette entry, then stores it and refreshes the buttons that show
// it. On a bad index or a cancelled dialog it returns false, with the palette and chosen
// unchanged.
bool CMainFrameToolBars::EditPaletteEntry(int group, int index, COLORREF& chosen)
{
    const auto paletteGroup = CColorPalette::Group(group);
    CColorPalette& palette = m_frame.Palette();
    if (!InRange(index, palette.Colours(paletteGroup).size()))
        return false;
    CWBColorDialog dialog(palette.Colour(paletteGroup, index), 0, &m_frame);
    if (dialog.DoModal() != IDOK)
        return false;
    chosen = dialog.GetColor();
    // The palette has to hold the new colour before Save and the two refreshes below, since they
    // all read it from there.
    palette.SetColour(paletteGroup, index, chosen);
    if (IMainFrameApp* app = MainFrameApp())
        palette.Save(paletteGroup, [app](const CString& name, const CString& value) {
            app->WriteStringSetting(kToolBarSettings, name, value);
        });
    UpdateColourButtons();
    m_frame.RefreshColourItems();
    return true;
}

// The edited colour also becomes the colour in use, and the pen is selected, as after a click on a
// colour button.
void CMainFrameToolBars::OnEditPenColor(UINT id)
{
    const int index = CToolsToolBar::GetButtonGroupIndex(id);
    COLORREF colour = 0;
    if (!EditPaletteEntry(CColorPalette::kPen, index, colour))
        return;
    m_settings.SetPenColor(colour, index);
    Changed();
    SelectToolIfOther(CWB2View::kMarker, CWB2View::kCmdMarker);
}

void CMainFrameToolBars::OnEditHighlighterColor(UINT id)
{
    const int index = CToolsToolBar::GetButtonGroupIndex(id);
    COLORREF colour = 0;
    if (!EditPaletteEntry(CColorPalette::kHighlighter, index, colour))
        return;
    m_settings.SetHighlighterColor(colour, index);
    // Updates the highlighter's button directly; UpdateColourButtons has only coloured the palette
    // swatches.
    m_tools.SetMarkerButtonColor(colour);
    Changed();
}

void CMainFrameToolBars::OnEditShapeColor(UINT id)
{
    const int index = CToolsToolBar::GetButtonGroupIndex(id);
    COLORREF colour = 0;
    if (!EditPaletteEntry(CColorPalette::kShape, index, colour))
        return;
    // Passes the colour with its position, so the shape settings follow the entry just edited. The
    // current tool stays as it is.
    m_settings.SetShapeColor(colour, index);
    Changed();
}

void CMainFrameToolBars::OnZoomFactor(double factor)
{
    // A factor of 0 or less is ignored, and one above kMaxZoom is reduced to that limit.
    if (CWB2View* view = ActiveView(); view && factor > 0)
        view->SetZoomCentered(std::min(factor, CWB2View::kMaxZoom));
}

void CMainFrameToolBars::OnFontFace(const QString& face)
{
    LOGFONTW font = m_settings.GetTextFont();
    // The whole field is cleared before the copy, so a shorter name leaves no tail of the old one.
    // At most LF_FACESIZE - 1 characters are copied, which keeps the last place for the
    // terminator.
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    const std::u16string name = face.left(LF_FACESIZE - 1).toStdU16String();
    std::copy(name.begin(), name.end(), font.lfFaceName);
    m_settings.SetTextFont(font);
    if (CWB2View* view = ActiveView()) {
        // The view's format must change along with the settings. If it kept the old font,
        // StoreTextFormat would see a difference at the next idle turn and write the old font
        // back.
        view->TextFormat().font = font;
        if (CWBEdit* editor = view->GetActiveTextEditor())
            editor->SetFontFace(font);
    }
    if (CWBDoc* doc = ActiveDoc())
        doc->UpdateAllViews(kHintTextFont, 0);
}

void CMainFrameToolBars::OnFontSize(int points)
{
    LOGFONTW font = m_settings.GetTextFont();
    // A negative height means the height of the characters without the internal leading. At 96
    // dots per inch, 18 points become -24.
    font.lfHeight = -LONG(std::lround(points * ScreenDpi() / 72.0));
    m_settings.SetTextFont(font);
    if (CWB2View* view = ActiveView()) {
        view->TextFormat().font = font;
        // The editor takes its height in twips, so 18 points are passed as 360.
        if (CWBEdit* editor = view->GetActiveTextEditor())
            editor->SetFontHeight(points * 20);
    }
    if (CWBDoc* doc = ActiveDoc())
        doc->UpdateAllViews(kHintTextFont, 0);
}

void CMainFrameToolBars::OnGoToTypedPage()
{
    CWBDoc* doc = ActiveDoc();
    // The typed number counts from 1 and GoToPage from 0: 3 leads to index 2. Anything outside 1
    // to the page count, such as 7 in a document of 5 pages, is ignored.
    const int page = m_main.GetTypedPage();
    if (doc && page >= 1 && page <= doc->GetPageCount())
        doc->GoToPage(page - 1, false, true, false);
    // The edit shows the page that is current now, whatever was typed.
    if (QWidget* view = m_frame.GetActivePageView() ? m_frame.GetActivePageView()->GetWidget() : nullptr)
        view->setFocus();
}

void CMainFrameToolBars::OnSleeveSettings()
{
    // The dialog works on m_settings itself, so its changes are already there when exec returns.
    CMarkersPropertiesDlg dialog(m_settings, ActiveDoc(), &m_store, m_frame.GetWidget());
    dialog.exec();
    // New colours and widths hold for the next strokes even when the dialog was cancelled after
    // its confirmation was refused.
    Changed();
}

// Runs at each idle turn, so the steps that cost more are done only when something differs. It
// also has to work without a view or document, and then shows no tool and page 0 of 0.
void CMainFrameToolBars::OnIdleUpdate()
{
    CWB2View* view = ActiveView();
    if (view && view != m_settingsView)
        PushSettingsToView(view);
    // Has to come after the push above. A view that has just become active still has its own
    // format, and storing that first would overwrite the person's settings.
    if (view)
        StoreTextFormat(view->TextFormat());
    const int group = view ? view->GetTool() : -1;
    // Without a view the group is -1. The image is set only when the tool has changed, not at each
    // turn.
    if (group != m_tools.GetCurrentGroup())
        m_tools.SetToolImage(group);
    // The view keeps a factor and the bar shows a percentage: 1.5 becomes 150.
    if (view)
        m_tools.SetZoomText(view->GetZoomFactor() * 100.0);
    const LOGFONTW& font = m_settings.GetTextFont();
    // The font boxes are filled only while the text tool's group is shown.
    if (group == CToolsToolBar::kTextGroup)
        m_tools.SetFontChoice(QString::fromStdU16String(std::u16string(font.lfFaceName)),
            int(std::lround(std::abs(font.lfHeight) * 72.0 / ScreenDpi())));

    CWBDoc* doc = ActiveDoc();
    if (doc)
        m_main.SetPageText(
            doc->IsMasterPageMode() ? CWBDoc::kMasterPageId : doc->GetCurrentPageNumber(), doc->GetPageCount());
    else
        m_main.SetPageText(0, 0);
    m_main.SetReceiverState(m_frame.DeviceSession().IsOpen());
    if (CReceiverIndicator* indicator = m_main.Indicator())
        indicator->SetFlipchart(!m_frame.Calibration().IsWhiteboard());
    // The master page bar follows the mode of the active document and is kept hidden in full
    // screen, even while a master page is being edited.
    m_masterPage.Show(doc && doc->IsMasterPageMode() && !m_frame.IsFullScreen());
    UpdateTextBar(view);
    // The edit bar goes with the picture editing it serves.
    if (m_editBar.IsShown()
        && (!view || !view->IsEditingPicture() || m_editBar.GetWidget()->parentWidget() != view->GetWidget()))
        m_editBar.Hide();
}

// Compares before each set because it runs at every idle turn; a setting is written only when the
// view's value really differs.
void CMainFrameToolBars::StoreTextFormat(const STextFormat& text)
{
    // The view's text commands change its format; what they chose is kept for the next start.
    if (!SameFont(text.font, m_settings.GetTextFont()))
        m_settings.SetTextFont(text.font);
    if (text.textColour != m_settings.GetTextColor())
        m_settings.SetTextColor(text.textColour);
    if (text.fillColour != m_settings.GetTextFillColor())
        m_settings.SetTextFillColor(text.fillColour);
    if (text.borderColour != m_settings.GetTextBorderColor())
        m_settings.SetTextBorderColor(text.borderColour);
    const STextParagraph paragraph { text.paragraph.wNumbering, int(text.paragraph.dxStartIndent),
        text.paragraph.wAlignment };
    // A reference, so all three fields are compared before SetParaFormat changes the stored
    // format.
    const STextParagraph& stored = m_settings.GetParaFormat();
    if (paragraph.numbering != stored.numbering || paragraph.startIndent != stored.startIndent
        || paragraph.alignment != stored.alignment)
        m_settings.SetParaFormat(paragraph);
}
