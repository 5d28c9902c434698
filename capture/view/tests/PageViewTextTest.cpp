// The text tool of the page view: a press opens the in-place editor, keys type into it, the
// formatting commands reach its selection, and ending the edit stores the text in its box as
// one undo step; text boxes draw at the view's zoom.
#include "ViewTestSupport.h"
#include "capture/document/DocumentSnapshot.h"
#include "capture/document/MeetingInboxRecords.h"
#include "capture/render/DocumentExport.h"

#include "capture/model/WBText.h"
#include "capture/render/RichEditTextEngine.h"
#include "capture/resources/Resource.h"
#include "capture/richtext/WBEdit.h"
#include "capture/view/WB2SelectionBox.h"
#include "platform/richtext/RichEditWindow.h"
#include "platform/richtext/RtfReader.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/DoubleClickSettings.h"
#include "platform/ui/FontDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

using namespace view_test;

namespace {

// The tests drive the text tool as a person would: a press in client pixels opens a CWBEdit over
// the page, key events go to its QTextEdit, and a press elsewhere ends the edit and leaves a
// CWBText on the page. Boxes are placed in page units, so a test maps a box's centre to client
// pixels before pressing on it, and maps it again after a zoom. Stored text is RTF and is checked
// through ReadRtf, which narrows each character to one byte and gives empty content where the
// reader fails. Commands reach the open editor, or the tool's own format when none is open.
CRichTextContent ReadRtf(const CString& rtf)
{
    std::string bytes;
    for (char16_t c : rtf.view())
        bytes += static_cast<char>(c);
    return CRtfReader::Read(bytes).value_or(CRichTextContent {});
}

// Keeps no state of its own: the helpers ask the view and the page afresh at each call, because
// editors and boxes come and go as edits begin, end and are undone.
class PageViewText : public ::testing::Test, public ViewFixture {
protected:
    // The text engine is installed before a test can make text, and the text tool is chosen, so
    // the first press in a test already opens an editor.
    PageViewText()
    {
        InstallRichEditTextEngine();
        view->SelectTool(CWB2View::kText);
    }
    // Gives the Qt widget under the active editor. The result is null when no edit is open, when
    // the editor has no window, or when its widget is not a QTextEdit.
    QTextEdit* Editor() const
    {
        CWBEdit* edit = view->GetActiveTextEditor();
        return edit && edit->GetWindow() ? qobject_cast<QTextEdit*>(edit->GetWindow()->Window()->GetWidget()) : nullptr;
    }
    // Sends the press straight to the editor's widget and returns once it is handled, so neither
    // keyboard focus nor the window's shortcuts play a part. An editor has to be open; no release
    // is sent.
    void Key(int key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(Editor(), &press);
    }
    // Letters become Qt key codes by their place in the alphabet: 'h' is 7 past 'A', so Key_H.
    // Other characters use their own code, which fits Qt for a blank or '!'. The case travels in
    // the event's text. This mapping suits ASCII text.
    void Type(const QString& text)
    {
        for (QChar c : text)
            Key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
    }
    void Click(int x, int y)
    {
        Press(x, y);
        Release(x, y);
    }
    // Lists the text boxes in the page's object order, so a box added later comes later. The
    // pointers belong to the page; tests fetch the list again after undo instead of keeping old
    // ones.
    std::vector<CWBText*> Texts() const
    {
        std::vector<CWBText*> texts;
        const CWBArray& objects = Page()->GetObjects();
        for (INT_PTR i = 0; i < objects.GetSize(); ++i)
            if (auto* text = dynamic_cast<CWBText*>(objects.GetAt(i)))
                texts.push_back(text);
        return texts;
    }
    // A page width of 0 or less means the page has none of its own, and the board's width stands
    // in.
    int CurrentPageWidth() const { return Page()->GetWidth(true) > 0 ? Page()->GetWidth(true) : doc.GetBoardWidth(); }
    // Asks the view for a command's state the way a toolbar would, with an object that records
    // SetCheck. The value stays at -1 if SetCheck is never called, and that counts as not ticked,
    // as does 0.
    bool Checked(UINT command)
    {
        struct CRecordingCmdUI : CCmdUI {
            using CCmdUI::CCmdUI;
            void SetCheck(int check) override { checked = check; }
            int checked = -1;
        } ui(command);
        view->OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.checked == 1;
    }
};

TEST_F(PageViewText, TypedTextWithABoldRedWordBecomesATextBoxThatOneUndoTakesAway)
{
    EXPECT_EQ(CWB2View::kModeText, view->GetCursorMode());
    Click(200, 150);
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    ASSERT_NE(Editor(), nullptr);
    Type("Hello world");
    // The end of a selection is exclusive: in "Hello world" the second word takes positions 6 to
    // 10, so 6 to 11 selects just that word.
    view->GetActiveTextEditor()->SetSel(6, 11);
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextBold));
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextPaletteFirst + 1)); // red
    EXPECT_TRUE(Checked(CWB2View::kCmdTextBold));
    // The caret goes behind the last letter first, as typing with "world" still selected would
    // replace it.
    view->GetActiveTextEditor()->SetSel(11, 11);
    Type("!");

    Click(600, 500); // a press elsewhere ends the edit and opens nothing new
    EXPECT_EQ(view->GetActiveTextEditor(), nullptr);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    const CWBText* text = texts[0];
    EXPECT_TRUE(text->IsRichText());
    EXPECT_FALSE(text->IsHiddenForEditing());
    const CRichTextContent content = ReadRtf(text->GetText());
    ASSERT_EQ(content.paragraphs.size(), 1u);
    std::u16string all;
    bool boldRedWorld = false;
    bool plainHello = false;
    // The words are looked for inside the runs rather than matched against whole runs, since the
    // "!" typed behind "world" may share its run.
    for (const SRichRun& run : content.paragraphs[0].runs) {
        all += run.text;
        // Red reads 0xFF0000 in the parsed text, with red in the high byte, whereas a COLORREF has
        // red in the low byte, as 0x0000FF.
        if (run.text.find(u"world") != std::u16string::npos)
            boldRedWorld = run.format.bold && !run.format.autoColour && run.format.colour == 0xFF0000;
        if (run.text.find(u"Hello") != std::u16string::npos)
            plainHello = !run.format.bold;
    }
    EXPECT_EQ(all, u"Hello world!");
    EXPECT_TRUE(boldRedWorld);
    EXPECT_TRUE(plainHello);
    // The box starts where the press was (0.8 pixels per unit, page at 4, 4) and took the
    // width the text needed.
    const SWBPoint corner = view->MapClientToPage(200, 150);
    // At that scale the press at (200, 150) lies at about (245, 182.5) in page units: 196 / 0.8
    // and 146 / 0.8.
    EXPECT_EQ(text->GetRect().TopLeft(), CPoint(corner.x, corner.y));
    EXPECT_GT(text->GetRect().Width(), 40);

    // One undo has to take back the box, its typing, the bold and the colour together, leaving no
    // empty box behind.
    EXPECT_TRUE(Page()->Undo());
    EXPECT_TRUE(Texts().empty());
}

// Opens a stored box, adds a letter and undoes it, comparing the raw RTF, so a formatting change
// left by the undo would be caught as well as a letter.
TEST_F(PageViewText, EditingABoxInPlaceChangesItsTextAsOneStep)
{
    Click(200, 150);
    Type("Plan");
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    CWBText* text = Texts()[0];
    const CString before = text->GetText();

    // A press on the box opens it again with its text; Escape ends the edit.
    const CPoint inside = text->GetRect().CenterPoint();
    const POINT client = view->MapPageToClient(POINT { inside.x, inside.y });
    // With the text tool a single press opens the box; with the selector it takes a second press
    // on the selected box.
    Click(client.x, client.y);
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    EXPECT_EQ(view->GetActiveTextEditor()->GetTextRange(0, -1), u"Plan");
    EXPECT_TRUE(text->IsHiddenForEditing());
    // The pair -1, -1 puts the caret at the end of the text, so the next letter is added rather
    // than put in front.
    view->GetActiveTextEditor()->SetSel(-1, -1);
    Type("B");
    Key(Qt::Key_Escape);
    // Lets work that Escape may have left in the event queue run before the editor is looked for.
    QApplication::processEvents();
    EXPECT_EQ(view->GetActiveTextEditor(), nullptr);
    ASSERT_EQ(Texts().size(), 1u);
    // The same object has to hold the new text: an edit changes the box in place and does not put
    // another in its stead.
    EXPECT_EQ(Texts()[0], text);
    EXPECT_NE(text->GetText(), before);

    EXPECT_TRUE(Page()->Undo());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0]->GetText(), before);

    // Scrolling the page ends the edit: the editor would no longer lie over its box.
    view->SetZoom(2.0, 0, 0);
    // The zoom moved the box in the window, so the place to press is worked out again from its
    // page position.
    const CPoint again = Texts()[0]->GetRect().CenterPoint();
    const POINT shown = view->MapPageToClient(POINT { again.x, again.y });
    Click(shown.x, shown.y);
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    view->ScrollToPosition(CPoint(view->GetScrollPosition().x + 40, view->GetScrollPosition().y));
    EXPECT_EQ(view->GetActiveTextEditor(), nullptr);
    EXPECT_FALSE(Texts()[0]->IsHiddenForEditing());
}

// Saves, takes a snapshot and renders while the editor is still open. Each has to find the text
// typed so far, without closing the editor or splitting the edit into several undo steps.
TEST_F(PageViewText, EveryRoadThatReadsTheDocumentFindsTheTextBeingTyped)
{
    doc_test::CTempDir dir;
    // Looks for the word in the raw bytes, which works as long as the file keeps the text as plain
    // characters in one piece.
    auto fileHolds = [](const std::string& path, const std::string& word) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.find(word) != std::string::npos;
    };
    // The snapshot is copied in steps. An hour's allowance lets each step go far, and the loop
    // goes on until the state is no longer kCopying; only then are the bytes written and searched.
    auto snapshotHolds = [this](const std::string& word) {
        CDocumentSnapshot snapshot(doc);
        while (snapshot.Step(std::chrono::hours(1)) == CDocumentSnapshot::EState::kCopying) { }
        const std::vector<std::uint8_t> bytes = snapshot.WriteFile();
        return std::string(bytes.begin(), bytes.end()).find(word) != std::string::npos;
    };
    // The box's page units are used directly as pixel positions, which fits because the picture is
    // as wide as the page, 1000. In the view the box is hidden while edited, so dark pixels here
    // show that the export draws it all the same.
    auto darkPixelsInBox = [this] {
        const QImage picture = CDocumentExport(doc).RenderPagePicture(1, CSize(1000, 750));
        const CRect box = Texts().at(0)->GetRect();
        int dark = 0;
        // The loops are held to the picture, because a box may reach past its edges and pixel()
        // needs a position inside.
        for (int y = std::max<int>(0, box.top); y < std::min<int>(picture.height(), box.bottom); ++y)
            for (int x = std::max<int>(0, box.left); x < std::min<int>(picture.width(), box.right); ++x)
                dark += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
        return dark;
    };

    // A new box: typed, not yet ended.
    Click(200, 150);
    Type("Photosynthesis");
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.SavePagesToFile(dir.Path("typed.qsa"), nullptr, false, true));
    EXPECT_TRUE(fileHolds(dir.File("typed.qsa"), "Photosynthesis"));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(snapshotHolds("Photosynthesis"));
    EXPECT_GT(darkPixelsInBox(), 20);
    // The person goes on typing in the same editor; the view still leaves the box to it.
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    EXPECT_TRUE(Texts().at(0)->IsHiddenForEditing());
    // The save has just cleared the modified flag, so these letters alone must set it again,
    // though the editor was never closed.
    Type(" matters");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(snapshotHolds("matters"));
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(ReadRtf(Texts()[0]->GetText()).paragraphs.size() == 1);
    // The edit, the stores in between included, is one step.
    EXPECT_TRUE(Page()->Undo());
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(Page()->Redo());
    ASSERT_EQ(Texts().size(), 1u);

    // A saved box opened again: the first key makes the document one with changes to ask about.
    ASSERT_TRUE(doc.SavePagesToFile(dir.Path("again.qsa"), nullptr, false, true));
    ASSERT_FALSE(doc.IsModified());
    const CPoint inside = Texts()[0]->GetRect().CenterPoint();
    const POINT client = view->MapPageToClient(POINT { inside.x, inside.y });
    Click(client.x, client.y);
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    // Opening a box to look at it is no change; the flag has to wait for the first key.
    EXPECT_FALSE(doc.IsModified());
    view->GetActiveTextEditor()->SetSel(-1, -1);
    Type("X");
    EXPECT_TRUE(doc.IsModified());
    ASSERT_TRUE(doc.SavePagesToFile(dir.Path("again.qsa"), nullptr, false, true));
    // The letter follows the old last word without a break, which also shows that it went in at
    // the end of the stored text.
    EXPECT_TRUE(fileHolds(dir.File("again.qsa"), "mattersX"));
}

// While an editor is open, undo works on its text step by step. The text the box opened with is
// the floor: undo stops there and the command is then disabled.
TEST_F(PageViewText, UndoInTheEditorTakesBackTypingAndFormatsButNotTheTextTheBoxOpenedWith)
{
    Click(200, 150);
    Type("Plan");
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    const CPoint inside = Texts()[0]->GetRect().CenterPoint();
    const POINT client = view->MapPageToClient(POINT { inside.x, inside.y });
    Click(client.x, client.y);
    CWBEdit* editor = view->GetActiveTextEditor();
    ASSERT_NE(editor, nullptr);
    // Reads the enabled state through the view's command update, so this also checks that the view
    // asks the editor rather than the page, which does have a step to undo.
    auto undoEnabled = [&] {
        CCmdUI ui(tavrin_res::ID_EDIT_UNDO);
        view->OnCmdMsg(tavrin_res::ID_EDIT_UNDO, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_bEnabled;
    };
    EXPECT_FALSE(undoEnabled()) << "nothing typed yet";

    editor->SetSel(-1, -1);
    Type(" B");
    // Return carries "\r" as its text, and the editor reports a paragraph break as that one
    // character. "Plan B\rC" thus has 8 characters, with C at position 7.
    Key(Qt::Key_Return, QStringLiteral("\r"));
    Type("C");
    EXPECT_EQ(editor->GetTextRange(0, -1), u"Plan B\rC");
    // A format over two paragraphs is one step.
    editor->SetSel(0, -1);
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextBold));
    EXPECT_TRUE(Checked(CWB2View::kCmdTextBold));
    EXPECT_TRUE(undoEnabled());

    EXPECT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_UNDO));
    // Position 0 lies in the first paragraph and 7 in the second. One character is selected at
    // each, so the tick shows the format of that character alone, and a format left in either
    // paragraph would be seen.
    for (long at : { 0L, 7L }) {
        editor->SetSel(at, at + 1);
        EXPECT_FALSE(Checked(CWB2View::kCmdTextBold)) << "the format went first, at " << at;
    }
    EXPECT_EQ(editor->GetTextRange(0, -1), u"Plan B\rC");
    // The font dialog's choice, face, size, underline and italic, goes back in one step too.
    editor->SetSel(0, 1);
    // The face and size of the first character are kept now, to be compared once the dialog's
    // choice has been undone.
    CHARFORMATW before;
    editor->GetSelectionCharFormat(before);
    const std::u16string faceBefore(before.szFaceName);
    editor->SetSel(0, -1);
    // The command below does not return until the dialog closes, so this is queued first: the
    // dialog's own event loop runs it, and it makes the choices and accepts.
    QTimer::singleShot(0, [&faceBefore] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Picks the first listed face that is not the present one, since choosing the same face
        // again would leave nothing for undo to prove.
        if (auto* faces = dialog->findChild<QListWidget*>(QStringLiteral("IDC_FONT_FACE")))
            for (int row = 0; row < faces->count(); ++row)
                if (faces->item(row)->text().toStdU16String() != faceBefore) {
                    faces->setCurrentRow(row);
                    break;
                }
        if (auto* underline = dialog->findChild<QCheckBox*>(QStringLiteral("IDC_FONT_UNDERLINE")))
            underline->setChecked(true);
        if (auto* styles = dialog->findChild<QListWidget*>(QStringLiteral("IDC_FONT_STYLE")))
            styles->setCurrentRow(1); // Italic
        dialog->accept();
    });
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextFont));
    editor->SetSel(0, 1);
    // These stop the test if the dialog's choices did not arrive; the checks after the undo would
    // otherwise pass without anything having been taken back.
    ASSERT_TRUE(Checked(CWB2View::kCmdTextUnderline));
    ASSERT_TRUE(Checked(CWB2View::kCmdTextItalic));
    CHARFORMATW chosen;
    editor->GetSelectionCharFormat(chosen);
    ASSERT_NE(std::u16string(chosen.szFaceName), faceBefore);
    EXPECT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_UNDO));
    editor->SetSel(0, 1);
    EXPECT_FALSE(Checked(CWB2View::kCmdTextUnderline));
    EXPECT_FALSE(Checked(CWB2View::kCmdTextItalic));
    CHARFORMATW after;
    editor->GetSelectionCharFormat(after);
    EXPECT_EQ(std::u16string(after.szFaceName), faceBefore);
    EXPECT_EQ(after.yHeight, before.yHeight);
    // Ctrl+Z in the editor itself does the same.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    // Ten presses at most, so an editor that went on reporting steps to undo could not keep the
    // test running for ever.
    for (int i = 0; i < 10 && editor->CanUndo(); ++i)
        QApplication::sendEvent(Editor(), &press);
    EXPECT_EQ(editor->GetTextRange(0, -1), u"Plan");
    EXPECT_FALSE(undoEnabled());
}

// Two presses close together open a box under the selector. The test tries the largest distance
// that still counts and one pixel more, first with the desktop's setting and then with a stored
// one.
TEST_F(PageViewText, ASecondPressWithinTheDesktopsDoubleClickSizeOpensTheSelectedBox)
{
    // The suite's own double-click setting in a store of the test's own: none at first.
    QTemporaryDir registry;
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end for the tests that follow.
    const QByteArray previousRegistry = qgetenv("KAVRO_REGISTRY_DIR");
    qputenv("KAVRO_REGISTRY_DIR", registry.path().toUtf8());
    Click(200, 150);
    Type("Plan for the whole week");
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    QStyleHints* hints = QGuiApplication::styleHints();
    // The style hints are shared by the whole application as well; both values changed below are
    // restored at the end.
    const int interval = hints->mouseDoubleClickInterval();
    const int drag = hints->startDragDistance();
    hints->setMouseDoubleClickInterval(60000); // the presses here are never too far apart in time
    hints->setStartDragDistance(40); // the distance that starts a drag is no double-click size
    // The distance is split between the two sides and rounded up: a distance of 5 gives (5 + 1) /
    // 2 = 3, so an offset of 3 has to open the box and 4 must not.
    const int desktopHalf = (hints->mouseDoubleClickDistance() + 1) / 2;

    view->SelectTool(CWB2View::kSelector);
    const CPoint inside = Texts()[0]->GetRect().CenterPoint();
    const POINT client = view->MapPageToClient(POINT { inside.x, inside.y });
    // Starts with nothing selected, selects the box with one press and presses again at the given
    // offset, the second number counting upwards. An opened editor is closed before returning, so
    // the calls do not affect one another.
    const auto opensAt = [&](int offsetX, int offsetY) {
        Click(700, 560); // nothing there: the selection goes
        Click(client.x, client.y);
        EXPECT_EQ(Page()->GetSelection().size(), 1u);
        Click(client.x + offsetX, client.y - offsetY);
        // Noted before Escape, which closes the editor and would leave nothing to see.
        const bool opened = view->GetActiveTextEditor() != nullptr;
        if (opened)
            Key(Qt::Key_Escape);
        QApplication::processEvents();
        return opened;
    };
    EXPECT_TRUE(opensAt(desktopHalf, desktopHalf));
    EXPECT_FALSE(opensAt(desktopHalf + 1, desktopHalf + 1));

    // While the pen works the desktop, its front end widens the double-click area (20 x 20):
    // a stylus's second tap lands up to 10 pixels to either side (the box is wider than that).
    ASSERT_GT(view->MapPageToClient(POINT { Texts()[0]->GetRect().right, inside.y }).x - client.x, 12);
    // A width of 20 reaches 10 pixels to either side: an offset of 10 still counts as the same
    // place and 11 does not.
    ASSERT_TRUE(CDoubleClickSettings::Write({ 5000, 20, 20 }));
    EXPECT_TRUE(opensAt(10, 0));
    EXPECT_FALSE(opensAt(11, 0));
    // After the stored setting is dropped, the same offset of 10 that opened the box a moment ago
    // must no longer do so.
    CDoubleClickSettings::Forget();
    EXPECT_FALSE(opensAt(10, 0)) << "back to the desktop's own once the front end puts it back";

    hints->setMouseDoubleClickInterval(interval);
    hints->setStartDragDistance(drag);
    qputenv("KAVRO_REGISTRY_DIR", previousRegistry);
}

// An edit ended without a letter leaves no box on the page. A locked box is tried with the same
// press that opens an unlocked one.
TEST_F(PageViewText, NothingTypedLeavesNoBoxAndLockedBoxesAreNotEdited)
{
    Click(200, 150);
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    Click(600, 500);
    EXPECT_TRUE(Texts().empty());

    Click(200, 150);
    Type("Fixed");
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    Texts()[0]->SetLocked(true);
    const CPoint inside = Texts()[0]->GetRect().CenterPoint();
    const POINT client = view->MapPageToClient(POINT { inside.x, inside.y });
    Click(client.x, client.y);
    // The press must neither open the locked box nor begin a new one on top of it, hence the count
    // below as well.
    EXPECT_EQ(view->GetActiveTextEditor(), nullptr);
    EXPECT_EQ(Texts().size(), 1u);
}

// With no editor open, the format commands change the view's TextFormat, and the next box starts
// from it. The test checks the format first and then the RTF of a box typed afterwards.
TEST_F(PageViewText, FormatCommandsWithoutAnEditorSetTheFormatOfTheNextBox)
{
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextBold));
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextAlignCenter));
    // 700 is the usual weight for bold in a LOGFONT; in the stored text it comes back as the bold
    // flag of the run.
    EXPECT_EQ(view->TextFormat().font.lfWeight, 700);
    EXPECT_EQ(view->TextFormat().paragraph.wAlignment, PFA_CENTER);
    // Size steps change only text being edited.
    struct CEnableCmdUI : CCmdUI {
        using CCmdUI::CCmdUI;
        // The recorded value starts as true, so false means that the view really disabled the
        // command.
        void Enable(BOOL on) override { enabled = on; }
        bool enabled = true;
    } grow(CWB2View::kCmdTextGrow);
    view->OnCmdMsg(CWB2View::kCmdTextGrow, CN_UPDATE_COMMAND_UI, &grow, nullptr);
    EXPECT_FALSE(grow.enabled);
    // A fill chosen with "Transparent" keeps its colour and marks it as none.
    const auto previous = CWBColorDialog::SetResponder([](COLORREF, bool) {
        // The answer is green with the transparent flag set, given without a dialog coming up.
        return std::optional<CWBColorDialog::SChoice>({ 0x00FF00, true });
    });
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextFill));
    CWBColorDialog::SetResponder(previous);
    // The mark sits in the top byte: 0x01000000 added to the colour 0x00FF00 gives 0x0100FF00.
    EXPECT_EQ(view->TextFormat().fillColour, 0x0100FF00u);

    Click(200, 150);
    Type("Title");
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    const CRichTextContent content = ReadRtf(Texts()[0]->GetText());
    ASSERT_FALSE(content.paragraphs.empty());
    EXPECT_EQ(content.paragraphs[0].format.alignment, PFA_CENTER);
    ASSERT_FALSE(content.paragraphs[0].runs.empty());
    EXPECT_TRUE(content.paragraphs[0].runs[0].format.bold);
}

// Commands given while a box is edited belong to that box. The test formats one box heavily, opens
// and leaves it once more, and then expects a new box to match the format the tool had at the
// start.
TEST_F(PageViewText, ANewBoxTakesTheTextToolsFormatNotTheLastBoxs)
{
    // This is a copy, not a reference, so later changes to the view's format cannot alter what the
    // second box is compared with.
    const STextFormat tool = view->TextFormat();
    // Reads the paragraph format from the box's RTF. A box without paragraphs gives a default
    // format rather than an access past the end.
    auto boxFormat = [this](const CWBText* text) {
        const CRichTextContent content = ReadRtf(text->GetText());
        return content.paragraphs.empty() ? SRichParaFormat {} : content.paragraphs[0].format;
    };
    // A yellow, bulleted, centred first box.
    Click(200, 150);
    Type("First");
    const auto previous = CWBColorDialog::SetResponder([](COLORREF, bool) {
        // The same answer serves both the fill and the border command below, which is why both are
        // expected to be 0x00FFFF, yellow in a COLORREF.
        return std::optional<CWBColorDialog::SChoice>({ 0x00FFFF, false });
    });
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextFill));
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextBorder));
    CWBColorDialog::SetResponder(previous);
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextBullets));
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextAlignCenter));
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextBold));
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    const CWBText* first = Texts()[0];
    EXPECT_EQ(first->GetFillColour(), 0x00FFFFu);
    EXPECT_EQ(first->GetBorderColour(), 0x00FFFFu);
    EXPECT_TRUE(boxFormat(first).bullets);
    EXPECT_EQ(boxFormat(first).alignment, PFA_CENTER);

    // Opened again and left, then a new box: it starts as the tool's format stands.
    const CPoint inside = first->GetRect().CenterPoint();
    const POINT client = view->MapPageToClient(POINT { inside.x, inside.y });
    Click(client.x, client.y);
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    Click(600, 500);
    // This press lies well below the first box, so it begins a new box instead of opening the
    // first one again.
    Click(200, 400);
    Type("Second");
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 2u);
    const CWBText* second = Texts()[1];
    EXPECT_EQ(second->GetFillColour(), tool.fillColour);
    EXPECT_EQ(second->GetBorderColour(), tool.borderColour);
    EXPECT_FALSE(boxFormat(second).bullets);
    EXPECT_EQ(boxFormat(second).alignment, tool.paragraph.wAlignment);
    const CRichTextContent content = ReadRtf(second->GetText());
    ASSERT_FALSE(content.paragraphs.empty() || content.paragraphs[0].runs.empty());
    EXPECT_FALSE(content.paragraphs[0].runs[0].format.bold);
    // The tool's own format has to be untouched too, or the difference would show up in the box
    // after this one.
    EXPECT_EQ(view->TextFormat().fillColour, tool.fillColour);
    EXPECT_EQ(view->TextFormat().paragraph.wNumbering, tool.paragraph.wNumbering);
}

// Tells apart commands that have a state to show from those that only open something, by whether
// the view calls SetCheck for them at all.
TEST_F(PageViewText, TheColourCommandsOpenADialogAndAreNeverTickedLikeTheFormatStates)
{
    struct CCheckCmdUI : CCmdUI {
        using CCmdUI::CCmdUI;
        void SetCheck(int check) override { checked = check; }
        int checked = -1;
    };
    const struct {
        UINT command;
        bool hasState;
    } cases[] = { { CWB2View::kCmdTextBold, true }, { CWB2View::kCmdTextBullets, true },
        { CWB2View::kCmdTextColour, false }, { CWB2View::kCmdTextColourMenu, false }, { CWB2View::kCmdTextFill, false },
        { CWB2View::kCmdTextBorder, false } };
    for (const auto& c : cases) {
        CCheckCmdUI ui(c.command);
        view->OnCmdMsg(c.command, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        // The value does not matter here, just whether it was set: bold that is off gives 0, which
        // still counts as having a state, while -1 means SetCheck was not called.
        EXPECT_EQ(ui.checked != -1, c.hasState) << c.command;
        EXPECT_TRUE(ui.m_bEnabled) << c.command;
    }
}

// Follows one colour from the dialog to the selected word, then reads it back at a caret inside
// and outside that word, both in the running edit and after the box has been stored and opened
// again.
TEST_F(PageViewText, TheTextBarAndTheColourDialogShowTheColourAtTheSelection)
{
    std::vector<COLORREF> offered;
    std::optional<COLORREF> answer = 0x0000FF;
    // Records the colour the dialog would start from and answers with the choice, or with none, as
    // if cancelled. It refers to this test's local variables, so the previous responder must be
    // put back before they go.
    const auto previous = CWBColorDialog::SetResponder([&](COLORREF initial, bool) {
        offered.push_back(initial);
        return answer ? std::optional<CWBColorDialog::SChoice>({ *answer, false }) : std::nullopt;
    });
    Click(200, 150);
    Type("Hello world");
    CWBEdit* editor = view->GetActiveTextEditor();
    editor->SetSel(6, 11);
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextColour));
    // In a box made by this edit the dialog starts from the colour just chosen.
    answer.reset();
    // Position 8 is inside "world", which starts at 6, so the caret stands in the red word;
    // position 2, used below, is inside "Hello".
    editor->SetSel(8, 8);
    EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextColour));
    ASSERT_EQ(offered.size(), 2u);
    // The first entry is the colour offered before the choice; the second has to be the red just
    // applied, although the dialog was cancelled that time.
    EXPECT_EQ(offered[1], 0x0000FFu);
    EXPECT_EQ(view->GetShownTextColor(), 0x0000FFu);
    editor->SetSel(2, 2);
    EXPECT_EQ(view->GetShownTextColor(), 0u);

    // Opened again, each word shows its own colour, whatever the box's colour.
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    const CPoint inside = Texts()[0]->GetRect().CenterPoint();
    const POINT client = view->MapPageToClient(POINT { inside.x, inside.y });
    Click(client.x, client.y);
    ASSERT_NE(view->GetActiveTextEditor(), nullptr);
    view->GetActiveTextEditor()->SetSel(2, 2);
    // The caret in "Hello" has to show black again, so the red of the other word was not taken as
    // the colour of the whole box.
    EXPECT_EQ(view->GetShownTextColor(), 0u);
    view->GetActiveTextEditor()->SetSel(8, 8);
    EXPECT_EQ(view->GetShownTextColor(), 0x0000FFu);
    CWBColorDialog::SetResponder(previous);
}

// The dialog has to show the name stored in the format, not the name of a substitute, and OK
// without a change must keep it. Installed and missing faces are both tried, with OK, a new choice
// and cancel as answers.
TEST_F(PageViewText, TheFontDialogShowsTheTextsOwnFaceEvenWhereTheMachineLacksItAndOkKeepsIt)
{
    // A face the machine has; faces documents name that it may lack, drawn with a substitute.
    QString family;
    // Keeps the first scalable family. A name with '[' is passed over because Qt adds the foundry
    // in brackets where several share a family name.
    for (const QString& listed : QFontDatabase::families())
        if (family.isEmpty() && QFontDatabase::isScalable(listed) && !listed.contains(u'['))
            family = listed;
    ASSERT_FALSE(family.isEmpty());
    const std::u16string installed = family.toStdU16String();
    enum Answer { kOkUnchanged, kOkWithTheInstalledFace, kCancel };
    // Each row gives the face set beforehand, the answer to the dialog and the face expected in
    // the format afterwards.
    const struct {
        std::u16string face;
        Answer answer;
        std::u16string stored;
    } cases[] = {
        { u"Arial", kOkUnchanged, u"Arial" },
        { u"Kavro Face No Machine Has", kOkUnchanged, u"Kavro Face No Machine Has" },
        { installed, kOkUnchanged, installed },
        { u"Arial", kOkWithTheInstalledFace, installed },
        { u"Kavro Face No Machine Has", kCancel, u"Kavro Face No Machine Has" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.face).toStdString() + " answered " + std::to_string(c.answer));
        // A reference to the view's own format: what is written here is what the dialog starts
        // from, and its result is read back through the same variable.
        LOGFONTW& font = view->TextFormat().font;
        // The array is cleared first because the copy below adds no closing null. Without this,
        // "Arial" after a longer name would keep that name's tail. The 25 characters of the
        // longest literal fit the usual 32.
        std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
        std::copy(c.face.begin(), c.face.end(), font.lfFaceName);
        // The dialog works in points, so the height has to survive a conversion: 32 x 72 / 96 = 24
        // points, and 24 x 96 / 72 = 32 again. The minus sign marks it as a character height.
        font.lfHeight = -32;
        font.lfWeight = 700;
        QString shown;
        bool asked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            asked = true;
            auto* faces = dialog->findChild<QListWidget*>(QStringLiteral("IDC_FONT_FACE"));
            // The face is read before the answer changes the choice, and is empty when the list
            // has no current item, which fails the comparison below.
            shown = faces && faces->currentItem() ? faces->currentItem()->text() : QString();
            if (faces && c.answer == kOkWithTheInstalledFace)
                faces->setCurrentItem(
                    faces->findItems(QString::fromStdU16String(installed), Qt::MatchExactly).value(0));
            if (c.answer == kCancel)
                dialog->reject();
            else
                dialog->accept();
        });
        EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextFont));
        // Tells a dialog that never came from one that showed the wrong face.
        ASSERT_TRUE(asked) << "no font dialog";
        EXPECT_EQ(shown.toStdU16String(), c.face) << "the face chosen when the dialog opens";
        EXPECT_EQ(std::u16string(font.lfFaceName), c.stored);
        EXPECT_EQ(font.lfHeight, -32) << "24 points at 96 dots an inch";
        EXPECT_EQ(font.lfWeight, 700);
    }
}

// Checks what is sent at two moments: when the empty box opens, and when the edit ends. The first
// byte of a packet is its type, and the box's state has to go out before its rich text.
TEST_F(PageViewText, InAMeetingTheNewBoxAndThenItsTextGoToThePeers)
{
    doc.inMeeting = true;
    Click(200, 150);
    ASSERT_FALSE(doc.packets.empty());
    EXPECT_EQ(doc.packets.front()[0], 46) << "the empty box as it opens";
    Type("Hi");
    // What was sent while opening and typing is dropped, so the types found below come from ending
    // the edit.
    doc.packets.clear();
    Click(600, 500);
    const std::vector<uint8_t> types = doc.Types();
    // The second search begins where this one stopped, so a 59 that came before the 57 would not
    // be accepted.
    const auto state = std::find(types.begin(), types.end(), uint8_t { 57 });
    ASSERT_NE(state, types.end());
    EXPECT_NE(std::find(state, types.end(), uint8_t { 59 }), types.end()) << "the rich text follows its box";
    // The types stand in the order of the packets, so the distance from the start of the list is
    // also the packet's index.
    const auto received = SReceivedRecords::Text(doc.packets[static_cast<size_t>(state - types.begin())]);
    ASSERT_TRUE(received.has_value());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(received->objectId, Texts()[0]->GetObjectId());
    EXPECT_EQ(received->props.rect, Texts()[0]->GetRect());
}

// Compares how much wider the drawn letters become with how much wider the page becomes, which
// should match when the text is drawn at the view's scale.
TEST_F(PageViewText, TextBoxesDrawAtTheViewsZoom)
{
    view->TextFormat().font.lfHeight = -40;
    Click(100, 100);
    Type("WWWW");
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    // The extent of the text's dark pixels within its box grows with the zoom.
    const CWBText* text = Texts()[0];
    // Measures from the leftmost to the rightmost dark column within the box. With no dark pixel,
    // left stays at the image's width and right at -1, so the result is negative and the check for
    // more than 40 fails.
    auto darkWidth = [this, text] {
        const QImage image = Grab();
        const POINT a = view->MapPageToClient(POINT { text->GetRect().left, text->GetRect().top });
        const POINT b = view->MapPageToClient(POINT { text->GetRect().right, text->GetRect().bottom });
        int left = image.width();
        int right = -1;
        // After zooming, part of the box may lie outside the window, so the loops are held to the
        // image.
        for (int y = std::max<int>(0, a.y); y < std::min<int>(image.height(), b.y); ++y)
            for (int x = std::max<int>(0, a.x); x < std::min<int>(image.width(), b.x); ++x)
                if (qGray(image.pixel(x, y)) < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    // The growth is taken from how many pixels 1000 page units cover, not from the number 1.5,
    // because the fitted view does not start at a scale of 1.
    auto pagePixels = [this] {
        return view->MapPageToClient(POINT { 1000, 0 }).x - view->MapPageToClient(POINT { 0, 0 }).x;
    };
    const int fitted = darkWidth();
    const int fittedPage = pagePixels();
    ASSERT_GT(fitted, 40);
    view->SetZoom(1.5, 0, 0);
    const int zoomed = darkWidth();
    const double scale = static_cast<double>(pagePixels()) / fittedPage;
    ASSERT_GT(scale, 1.2);
    // The tolerance is a tenth of the scale, room for letter edges falling on different pixels: a
    // scale of 2 allows ratios from 1.8 to 2.2.
    EXPECT_NEAR(static_cast<double>(zoomed) / fitted, scale, 0.1 * scale);
}

// A zoom chosen while a box is being typed ends the edit: the box keeps the size it was typed
// at, in page units, instead of taking the editor's pixels at the new zoom.
TEST_F(PageViewText, AZoomChangedWhileTypingKeepsTheBoxAsTyped)
{
    // The pairs go down, up and up again, so an error in either direction of the conversion
    // between pixels and page units shows.
    struct Case {
        double typedAt, zoomedTo;
    };
    const Case cases[] = { { 3.0, 1.0 }, { 1.0, 3.0 }, { 2.0, 5.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.typedAt) + " to " + std::to_string(c.zoomedTo));
        // The same box typed and ended at one zoom...
        view->SetZoomCentered(c.typedAt);
        Click(300, 300);
        Type("zoomed");
        view->OnEndEdit();
        ASSERT_EQ(Texts().size(), 1u);
        // The first box is the measure for the second: same zoom, same press and same letters, so
        // the change of zoom is the one thing that differs.
        const CRect expected = Texts()[0]->GetRect();
        // Empties the page, so the same press starts a new box rather than opening this one.
        Page()->RemoveAllObjects(true, true);
        // ...and typed at that zoom, then zoomed away from while the editor is open.
        view->SetZoomCentered(c.typedAt);
        Click(300, 300);
        Type("zoomed");
        view->SetZoomCentered(c.zoomedTo);
        // OnEndEdit is not called in this second run: the change of zoom has to end the edit by
        // itself.
        ASSERT_EQ(view->GetActiveTextEditor(), nullptr);
        ASSERT_EQ(Texts().size(), 1u);
        const CRect kept = Texts()[0]->GetRect();
        EXPECT_EQ(kept, expected) << "typed box " << expected.Width() << " x " << expected.Height() << ", kept "
                                  << kept.Width() << " x " << kept.Height();
        Page()->RemoveAllObjects(true, true);
    }
}

// The fitted page changes its scale with the window: a resize while a box is typed ends the
// edit at the scale the box was typed at.
TEST_F(PageViewText, AWindowResizedWhileTypingKeepsTheBoxAsTyped)
{
    // This first run, without a resize, gives the size the second box has to keep.
    Click(300, 300);
    Type("zoomed");
    view->OnEndEdit();
    ASSERT_EQ(Texts().size(), 1u);
    const CRect expected = Texts()[0]->GetRect();
    Page()->RemoveAllObjects(true, true);

    Click(300, 300);
    Type("zoomed");
    view->GetWidget()->resize(kClientWidth * 2, kClientHeight * 2);
    // Delivers the resize to the view before the edit is ended below; otherwise the box could be
    // stored before the scale has changed.
    QCoreApplication::processEvents();
    view->OnEndEdit();
    ASSERT_EQ(Texts().size(), 1u);
    const CRect kept = Texts()[0]->GetRect();
    // The size is compared here and not the position, which is looser than in the zoom test.
    EXPECT_EQ(kept.Size(), expected.Size()) << "typed box " << expected.Width() << " x " << expected.Height()
                                            << ", kept " << kept.Width() << " x " << kept.Height();
}

TEST_F(PageViewText, FormatKeysWinOverTheMenusWhileEditingAndUndoTakesTheFormatAway)
{
    Click(200, 150);
    Type("Word");
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    CWBText* text = Texts()[0];
    // The argument picks which flag of the character format to read, so one function serves the
    // three effects. A box without text gives false.
    auto effectOfFirstRun = [text](bool SRichCharFormat::*effect) {
        const CRichTextContent content = ReadRtf(text->GetText());
        return !content.paragraphs.empty() && !content.paragraphs[0].runs.empty()
            && content.paragraphs[0].runs[0].format.*effect;
    };
    struct Case {
        int key;
        UINT command;
        bool SRichCharFormat::*effect;
    } const cases[] = {
        { Qt::Key_B, CWB2View::kCmdTextBold, &SRichCharFormat::bold },
        { Qt::Key_I, CWB2View::kCmdTextItalic, &SRichCharFormat::italic },
        { Qt::Key_U, CWB2View::kCmdTextUnderline, &SRichCharFormat::underline },
    };
    // The same box is used in each pass. The undo at the end makes it plain again, so the next
    // effect is tried on unformatted text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const CPoint inside = text->GetRect().CenterPoint();
        const POINT client = view->MapPageToClient(POINT { inside.x, inside.y });
        Click(client.x, client.y);
        ASSERT_NE(Editor(), nullptr);
        view->GetActiveTextEditor()->SetSel(0, -1);
        // The window's shortcuts give way to the text key, which reaches the view's command.
        QKeyEvent shortcut(QEvent::ShortcutOverride, c.key, Qt::ControlModifier);
        // Qt asks with this event before it gives a key to a shortcut. Accepting it means the key
        // then arrives at the widget as an ordinary press, which the test has to send itself.
        QApplication::sendEvent(Editor(), &shortcut);
        EXPECT_TRUE(shortcut.isAccepted());
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier);
        QApplication::sendEvent(Editor(), &press);
        EXPECT_TRUE(Checked(c.command));
        // Ends the edit, so the undo below works on the page and no longer on the steps inside the
        // editor.
        Click(600, 500);
        EXPECT_TRUE(effectOfFirstRun(c.effect));
        // The edit is one step of the page: undo takes the format away again.
        EXPECT_TRUE(view->ExecuteCommand(tavrin_res::ID_EDIT_UNDO));
        EXPECT_FALSE(effectOfFirstRun(c.effect));
    }
}

// First lets the font grow in an open editor and checks that both the editor and the stored box
// follow; then starts a box close to the right edge, where the text has to wrap.
TEST_F(PageViewText, ABoxGrowsWithItsFontAndWrapsInsideThePage)
{
    Click(200, 150);
    Type("Big");
    IRichEditWindow* window = view->GetActiveTextEditor()->GetWindow();
    // Measured in the parent's pixels before the font grows; the stored box is later converted to
    // pixels so that it can be held against the same number.
    const int before = window->RectInParent().Height();
    view->GetActiveTextEditor()->SetSel(0, -1);
    for (int step = 0; step < 6; ++step)
        EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextGrow));
    EXPECT_GT(window->RectInParent().Height(), before + 20) << "the last line stays in view";
    Click(600, 500);
    ASSERT_EQ(Texts().size(), 1u);
    const CRect grown = Texts()[0]->GetRect();
    EXPECT_GT(view->MapPageToClient(POINT { 0, grown.bottom }).y - view->MapPageToClient(POINT { 0, grown.top }).y,
        before + 20);
    ASSERT_TRUE(Page()->Undo());

    // A box begun near the page's right edge wraps there instead of running off the page.
    const POINT pageRight = view->MapPageToClient(POINT { CurrentPageWidth(), 0 });
    // Leaves just 60 pixels to the page's edge, far less than the sentence needs on one line.
    Click(pageRight.x - 60, 150);
    Type("many words that cannot fit in one short line");
    Click(10, 500);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_LE(Texts()[0]->GetRect().right, CurrentPageWidth());
}

// Goes through three things in turn: how a box grows near the edge, whether zoom changes the width
// it may take, and what dragging its right side does to its lines and letters.
TEST_F(PageViewText, ABoxWidensToThePagesEdgeWrapsWholeWordsAndItsSideWidensItAtAnyZoom)
{
    // Every line the editor broke ends at a blank: no word is cut in two.
    auto wholeWords = [](CWBEdit* editor) {
        // Takes the character just before each following line and expects a blank. With one line
        // there is nothing to test and the answer is true, so the first use also demands more than
        // one line.
        for (int line = 0; line + 1 < editor->GetLineCount(); ++line) {
            const long next = editor->LineIndex(line + 1);
            if (editor->GetTextRange(next - 1, next) != u" ")
                return false;
        }
        return true;
    };
    const POINT pageRight = view->MapPageToClient(POINT { CurrentPageWidth(), 0 });
    const char* text = "Photosynthesis is important for every green plant";
    // Begun nearer the page's edge than its first word is long, the box widens to that edge (the
    // dashed frame around it reaching the edge) and then leftwards until the word fits; its lines
    // wrap between words.
    Click(pageRight.x - 110, 150);
    Type(text);
    CWBEdit* editor = view->GetActiveTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_GT(editor->GetLineCount(), 1);
    EXPECT_TRUE(wholeWords(editor));
    const CWB2SelectionBox* frame = view->GetSelectionManager().GetBox(0);
    ASSERT_NE(frame, nullptr);
    // Corner 1 lies on the frame's right side. It may stop up to 5 page units short of the edge
    // but not pass it.
    EXPECT_GE(frame->m_corners[1].fx, float(CurrentPageWidth() - 5));
    EXPECT_LE(frame->m_corners[1].fx, float(CurrentPageWidth()));
    Click(10, 500);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_LE(Texts()[0]->GetRect().right, CurrentPageWidth());
    // The left side has to lie left of the press: with the right side at the edge, that was the
    // only direction in which the box could still grow.
    EXPECT_LT(Texts()[0]->GetRect().left, view->MapClientToPage(float(pageRight.x - 110), 150.0f).x);
    EXPECT_GE(Texts()[0]->GetRect().left, 0);
    ASSERT_TRUE(Page()->Undo());

    // At a high zoom the box is not held to the view's visible part: it takes as much of the page
    // as at any zoom.
    auto boxWidthAt = [&](double zoom) {
        // Types the same text at the given zoom, where -1 fits the page, and returns the width in
        // page units, so that widths at different zooms compare. The box is undone afterwards; 0
        // means that none was stored.
        view->SetZoom(zoom, 0, 0);
        Click(100, 100);
        Type(text);
        Click(10, 590);
        const int width = Texts().empty() ? 0 : Texts().back()->GetRect().Width();
        Page()->Undo();
        return width;
    };
    const int fitted = boxWidthAt(-1);
    const int zoomed = boxWidthAt(3.0);
    view->SetZoom(-1, 0, 0);
    EXPECT_GT(fitted, 0);
    // A quarter of the fitted width is allowed either way: 400 units would accept 300 to 500.
    EXPECT_NEAR(zoomed, fitted, fitted / 4);

    // The right side of the box, dragged, makes it wider: fewer lines, letters of the same size.
    Click(100, 150);
    Type(text);
    editor = view->GetActiveTextEditor();
    ASSERT_NE(editor, nullptr);
    CRect shown = editor->GetWindow()->RectInParent();
    // Taken before the first drag, so the letter size in it can be compared with the size that is
    // finally stored.
    const SWBEditResult before = editor->CurrentResult();
    POINT side { shown.right, shown.CenterPoint().y };
    // The place to grip may lie a little outside the editor, so the point moves right by a pixel
    // at a time, up to 12, until the view takes it for the side.
    for (int x = shown.right; x <= shown.right + 12 && !view->IsOnEditedBoxSide(side); ++x)
        side.x = x;
    ASSERT_TRUE(view->IsOnEditedBoxSide(side));
    // This is the width before either drag; the last checks want the box wider than this, not just
    // wider than when it was narrowed.
    const int narrowWidth = shown.Width();
    // First narrower: the text takes more lines.
    Drag(side.x, side.y, side.x - narrowWidth / 2, side.y);
    ASSERT_EQ(view->GetActiveTextEditor(), editor) << "the drag keeps the editor open";
    const int narrowLines = editor->GetLineCount();
    EXPECT_TRUE(wholeWords(editor));
    // The drag has moved the side, so the editor's place is read again and the grip looked for
    // anew.
    shown = editor->GetWindow()->RectInParent();
    side = POINT { shown.right, shown.CenterPoint().y };
    while (!view->IsOnEditedBoxSide(side) && side.x < shown.right + 12)
        ++side.x;
    Drag(side.x, side.y, side.x + 400, side.y);
    EXPECT_LT(editor->GetLineCount(), narrowLines);
    EXPECT_GT(editor->GetWindow()->RectInParent().Width(), narrowWidth);
    Click(10, 590);
    ASSERT_EQ(Texts().size(), 1u);
    const CRichTextContent stored = ReadRtf(Texts()[0]->GetText());
    const CRichTextContent typed = ReadRtf(before.text);
    ASSERT_FALSE(stored.paragraphs.empty() || stored.paragraphs[0].runs.empty());
    ASSERT_FALSE(typed.paragraphs.empty() || typed.paragraphs[0].runs.empty());
    // Dragging has to wrap the text anew at the same letter size; a box that was stretched instead
    // would store another height.
    EXPECT_EQ(stored.paragraphs[0].runs[0].format.heightTwips, typed.paragraphs[0].runs[0].format.heightTwips);
    EXPECT_GT(view->MapPageToClient(POINT { Texts()[0]->GetRect().right, 0 }).x
            - view->MapPageToClient(POINT { Texts()[0]->GetRect().left, 0 }).x,
        narrowWidth);
}

// Begins boxes where little room is left to the right, below or both, enlarges the text and drags
// the left side. The editor, its frame and the stored box each have to stay on the page.
TEST_F(PageViewText, ABoxBegunNearThePagesEdgeTakesASensibleWidthAndNeverRunsOffThePage)
{
    // Width and height each fall back to the board's when the page gives none of its own.
    const CSize page(CurrentPageWidth(), Page()->GetHeight(true) > 0 ? Page()->GetHeight(true) : doc.GetBoardHeight());
    const POINT topLeft = view->MapPageToClient(POINT { 0, 0 });
    const POINT bottomRight = view->MapPageToClient(POINT { page.cx, page.cy });
    const int pageWidth = bottomRight.x - topLeft.x;
    const int pageHeight = bottomRight.y - topLeft.y;
    struct Case {
        const char* where;
        double across;
        double down;
    };
    // The places are shares of the page as shown. On a page 800 pixels wide, 0.95 across leaves 40
    // pixels to the right edge.
    const Case cases[] = {
        { "three quarters across", 0.75, 0.3 },
        { "in the lower quarter", 0.3, 0.9 },
        { "in the bottom right corner", 0.95, 0.97 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Click(topLeft.x + int(pageWidth * c.across), topLeft.y + int(pageHeight * c.down));
        Type("Label the parts");
        Key(Qt::Key_Return, "\r");
        Type("leaf, stem, root");
        CWBEdit* editor = view->GetActiveTextEditor();
        ASSERT_NE(editor, nullptr);
        // A teacher's size of letters.
        editor->SetSel(0, -1);
        // Larger letters need more width and height than the first press allowed for, so the box
        // has to move or widen to stay on the page.
        for (int step = 0; step < 4; ++step)
            EXPECT_TRUE(view->ExecuteCommand(CWB2View::kCmdTextGrow));
        const CRect shown = editor->GetWindow()->RectInParent();
        // The editor and the dashed frame drawn around it stay on the page.
        const CWB2SelectionBox* frame = view->GetSelectionManager().GetBox(0);
        ASSERT_NE(frame, nullptr);
        for (const SWBPoint& corner : frame->m_corners) {
            EXPECT_GE(corner.fx, 0.0f);
            EXPECT_LE(corner.fx, float(page.cx));
            EXPECT_GE(corner.fy, 0.0f);
            EXPECT_LE(corner.fy, float(page.cy));
        }
        // The frame goes around the editor, wherever the editor moved to stay on the page.
        const SWBPoint editorTopLeft = view->MapClientToPage(float(shown.left), float(shown.top));
        const SWBPoint editorBottomRight = view->MapClientToPage(float(shown.right), float(shown.bottom));
        // Corner 0 is the top left and corner 2 the bottom right. The frame has to lie strictly
        // outside the editor, so one left at the place of the press would be noticed.
        EXPECT_LT(frame->m_corners[0].fx, editorTopLeft.fx);
        EXPECT_LT(frame->m_corners[0].fy, editorTopLeft.fy);
        EXPECT_GT(frame->m_corners[2].fx, editorBottomRight.fx);
        EXPECT_GT(frame->m_corners[2].fy, editorBottomRight.fy);
        EXPECT_GE(shown.left, topLeft.x);
        EXPECT_LE(shown.bottom, bottomRight.y);
        // Grown leftwards rather than a column of single words: at least half the page wide,
        // or each paragraph on a line of its own.
        EXPECT_TRUE(shown.Width() >= pageWidth / 2 - 40 || editor->GetLineCount() == 2)
            << shown.Width() << " pixels wide, " << editor->GetLineCount() << " lines";

        // Its left side widens it as its right side does; the right side stays where it is.
        POINT side { shown.left, shown.CenterPoint().y };
        // The left side is looked for outwards in the same way, with up to 30 pixels allowed where
        // the right side was given 12.
        for (int x = shown.left; x >= shown.left - 30 && !view->IsOnEditedBoxSide(side); --x)
            side.x = x;
        ASSERT_TRUE(view->IsOnEditedBoxSide(side));
        Drag(side.x, side.y, side.x - 60, side.y);
        ASSERT_EQ(view->GetActiveTextEditor(), editor) << "the drag keeps the editor open";
        const CRect widened = editor->GetWindow()->RectInParent();
        // Dragging the left side must not shift the box: the right side stays on the very same
        // pixel while the left one moves by more than 40 of the 60 pixels dragged.
        EXPECT_EQ(widened.right, shown.right);
        EXPECT_LT(widened.left, shown.left - 40);
        EXPECT_GE(widened.left, topLeft.x);

        // A press just inside the page's top left corner ends the edit, away from where the boxes
        // of these cases are begun.
        Click(topLeft.x + 5, topLeft.y + 5);
        ASSERT_EQ(Texts().size(), 1u);
        const CRect stored = Texts()[0]->GetRect();
        EXPECT_GE(stored.left, 0);
        EXPECT_LE(stored.right, page.cx);
        EXPECT_LE(stored.bottom, page.cy);
        // The stored box is in page units, so mapping it back to pixels may differ by rounding; 2
        // pixels are allowed.
        EXPECT_NEAR(view->MapPageToClient(POINT { stored.left, 0 }).x, widened.left, 2);
        // Each case starts on a page without text boxes, so one undo has to remove this box with
        // its growing and its drag.
        ASSERT_TRUE(Page()->Undo());
        ASSERT_TRUE(Texts().empty());
    }
}

// Calls the rescaling three times on one box: for a file last written here, for one of version
// 2.3, and for a later version once the box is rich. Only the middle call may change it.
TEST_F(PageViewText, TextBoxesOfAnOlderProgramAreRescaledToThePageWhateverTheZoom)
{
    LOGFONTW font;
    font.lfHeight = -20;
    auto* plain = new CWBText(doc.NewObjectId(), 100, 100, 100, 100, 300, 160, u"old note", 0, CWBText::kNoColour,
        CWBText::kNoColour, font, 0);
    Page()->AddObject(plain, false, 0, -1);
    view->SetZoom(2.0, 0, 0);
    SLegacyTextVersions versions;
    versions.lastMajor = 2;
    versions.lastMinor = 3;
    versions.creatorMajor = 2;
    versions.creatorMinor = 3;
    versions.lastWrittenHere = true;
    // This case comes first, while the box is still plain, so that being left alone is due to
    // lastWrittenHere and not to the box having been converted already.
    EXPECT_FALSE(Page()->AdjustLegacyTextScale(versions)) << "a file this program saved last is left alone";
    EXPECT_FALSE(plain->IsRichText());

    versions.lastWrittenHere = false;
    // Cleared so that the modified flag seen below must come from the rescaling itself.
    doc.SetModifiedFlag(false);
    ASSERT_TRUE(Page()->AdjustLegacyTextScale(versions));
    EXPECT_TRUE(plain->IsRichText());
    // The box was 200 wide, from 100 to 300; a tenth of that is 20, so its right side goes to 320
    // and the left one stays.
    EXPECT_EQ(plain->GetRect().right, 320) << "a tenth wider";
    EXPECT_TRUE(doc.IsModified());
    // The font follows the page's width over the old board's (1000 / 507 x 0.95), not the zoom.
    const CRichTextContent content = ReadRtf(plain->GetText());
    ASSERT_FALSE(content.paragraphs.empty());
    ASSERT_FALSE(content.paragraphs[0].runs.empty());
    // This comes to about 37.5 pixels, from a font 20 high. The view stands at a zoom of 2, so a
    // result that followed the zoom would lie far outside the tolerance.
    const double expected = 20 * 1000.0 / 507 * 0.95;
    // A twip is 1/1440 of an inch, so at 96 dots an inch 15 twips make a pixel: 37.5 pixels are
    // about 562 twips.
    EXPECT_NEAR(content.paragraphs[0].runs[0].format.heightTwips / 15.0, expected, 2.0);
    // A box already rich in a file of a recent program stays as it is.
    const CString rich = plain->GetText();
    versions.lastMinor = 4;
    versions.lastBuild = 1;
    EXPECT_FALSE(Page()->AdjustLegacyTextScale(versions));
    EXPECT_EQ(plain->GetText(), rich);
}

} // namespace
