/*
 * Drives CWBEdit through its commands and through key events, and checks the text, RTF, colours
 * and callbacks that come out. One fixture holds a hidden editor without parent or owner; the
 * other puts a visible editor on a parent window, sends keys straight to its QTextEdit and records
 * what the owner, the parent and the resize handler are told. Rtf() and Captured() are the two
 * ends of the path: plain text becomes the RTF an editor is created from, and the editor's RTF is
 * read back into paragraphs and runs.
 */
#include "capture/richtext/WBEdit.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/ui/RichEditWnd.h"
#include "platform/ui/WinDefs.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextEdit>

#include <vector>

namespace {

LOGFONTW TestFont()
{
    LOGFONTW font;
    // A negative height asks for the character height in pixels: 16 px at 96 dpi is 12 pt, the
    // same as the 240 twips in Rtf().
    font.lfHeight = -16;
    font.lfWeight = 400;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

CString Rtf(std::u16string_view text)
{
    SRichCharFormat format;
    format.face = u"DejaVu Sans";
    format.heightTwips = 240;
    const std::string bytes = CRtfWriter::PlainTextToRtf(text, format);
    // Widens each RTF byte to one UTF-16 unit, which Captured() narrows again before reading.
    return CString(std::u16string(bytes.begin(), bytes.end()));
}

CRichTextContent Captured(const CWBEdit& edit)
{
    CString rtf;
    edit.GetRtf(rtf);
    std::string bytes;
    for (char16_t ch : rtf.view())
        bytes += char(ch);
    // RTF that cannot be read gives content without paragraphs, so a check of the paragraph count
    // fails instead of the test reading an empty optional.
    return CRtfReader::Read(bytes).value_or(CRichTextContent {});
}

// A hidden editor, as the text object makes them.
class HiddenEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 0x1000000 lies just above the 24-bit RGB range, so it cannot be mistaken for a colour;
        // as the fill it means the system background.
        m_edit = new CWBEdit(TestFont(), PARAFORMAT2 {}, 0, 0x1000000, 0x1000000, nullptr, false);
        // The tests count positions in this text: "Hello" is 0 to 5, "world" 6 to 11, the \r sits
        // at 11 and "second" runs from 12 to 18.
        ASSERT_TRUE(m_edit->CreateEditor(TRUE, nullptr, CPoint(0, 0), Rtf(u"Hello world\rsecond"), 300, 200, FALSE));
    }
    void TearDown() override { m_edit->DestroyWindow(); }
    CWBEdit* m_edit = nullptr;
};

TEST_F(HiddenEditorTest, FormattingCommandsAreCapturedBackAsRtf)
{
    m_edit->SetSel(0, 5);
    m_edit->ToggleBold();
    m_edit->SetSel(6, 11);
    m_edit->ToggleItalic();
    m_edit->SetUnderline(true);
    m_edit->SetTextColor(RGB(0, 128, 255));
    m_edit->SetFontHeight(480);
    LOGFONTW face = TestFont();
    const std::u16string serif = u"DejaVu Serif";
    // The copy below writes no terminator, so the array is cleared first and the zeros after the
    // name end it.
    std::fill(std::begin(face.lfFaceName), std::end(face.lfFaceName), u'\0');
    std::copy(serif.begin(), serif.end(), face.lfFaceName);
    // Only the "s" of "second" is selected. The face changes for that one character and splits the
    // run, while alignment and bullets apply to the whole second paragraph.
    m_edit->SetSel(12, 13);
    m_edit->SetFontFace(face);
    m_edit->SetAlignment(PFA_CENTER);
    m_edit->SetBullets(true);

    const CRichTextContent c = Captured(*m_edit);
    ASSERT_EQ(c.paragraphs.size(), 2u);
    const auto& runs = c.paragraphs[0].runs;
    // The space between the words has neither format, so it stays a run of its own between "Hello"
    // and "world".
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"Hello");
    EXPECT_TRUE(runs[0].format.bold);
    EXPECT_FALSE(runs[0].format.italic);
    EXPECT_EQ(runs[2].text, u"world");
    EXPECT_TRUE(runs[2].format.italic && runs[2].format.underline);
    EXPECT_FALSE(runs[2].format.autoColour);
    EXPECT_EQ(runs[2].format.colour, RGB(0, 128, 255));
    EXPECT_EQ(runs[2].format.heightTwips, 480);
    EXPECT_EQ(c.paragraphs[0].format.alignment, PFA_LEFT);
    EXPECT_EQ(c.paragraphs[1].format.alignment, PFA_CENTER);
    EXPECT_TRUE(c.paragraphs[1].format.bullets);
    EXPECT_EQ(c.paragraphs[1].runs[0].format.face, u"DejaVu Serif");
    EXPECT_EQ(c.paragraphs[1].runs[1].format.face, u"DejaVu Sans");
}

TEST_F(HiddenEditorTest, ToggleBoldMakesAHalfBoldSelectionBoldAndAnAllBoldOnePlain)
{
    m_edit->SetSel(0, 3);
    m_edit->ToggleBold();
    m_edit->SetSel(0, 6); // half bold
    m_edit->ToggleBold();
    CHARFORMATW cf;
    // The returned mask has CFM_BOLD only when the whole selection agrees on boldness; without
    // that bit, CFE_BOLD in cf would say nothing about the selection. The call also fills cf for
    // the next check.
    EXPECT_TRUE(m_edit->GetSelectionCharFormat(cf) & CFM_BOLD);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    m_edit->ToggleBold();
    EXPECT_TRUE(m_edit->GetSelectionCharFormat(cf) & CFM_BOLD);
    EXPECT_FALSE(cf.dwEffects & CFE_BOLD);
}

TEST_F(HiddenEditorTest, FontSizeStepsStopAtTheirLimits)
{
    // Heights are in twips, 20 to a point. Growing 240 gives 280 (12 to 14 pt) and shrinking it
    // gives 220 (11 pt). 9000 may still grow but 9001 may not, and 21 shrinks only as far as the
    // floor of 20.
    const struct {
        LONG twips;
        bool grow;
        LONG expected;
    } cases[] = { { 9001, true, 9001 }, { 9000, true, 9200 }, { 20, false, 20 }, { 21, false, 20 }, { 240, true, 280 },
        { 240, false, 220 } };
    for (const auto& c : cases) {
        m_edit->SetSel(0, 5);
        // Sets the height outright, so no case depends on the size the one before it left.
        m_edit->SetFontHeight(c.twips);
        c.grow ? m_edit->IncreaseFontSize() : m_edit->DecreaseFontSize();
        CHARFORMATW cf;
        m_edit->GetSelectionCharFormat(cf);
        EXPECT_EQ(cf.yHeight, c.expected) << c.twips << (c.grow ? " grown" : " shrunk");
    }
}

TEST_F(HiddenEditorTest, IndentsMoveBetweenTabStopsThatFit)
{
    m_edit->SetSel(0, 0);
    PARAFORMAT2 pf;
    // Default stops every 720 twips; the box is 300 px = 4500 twips at 96 dpi.
    m_edit->IncreaseIndent(nullptr, 1.0f);
    m_edit->GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 720);
    m_edit->IncreaseIndent(nullptr, 1.0f);
    m_edit->GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 1440);
    // A factor that makes every next stop too wide leaves the indent.
    m_edit->IncreaseIndent(nullptr, 100.0f);
    // The next stop would be 2160 twips, and 100 times that is far beyond the 4500 of the box, so
    // the indent stays at 1440.
    m_edit->GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 1440);
    m_edit->DecreaseIndent();
    m_edit->GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 720);
    // The first step goes from 720 to 0 and the second has nowhere to go: the indent must not turn
    // negative.
    m_edit->DecreaseIndent();
    m_edit->DecreaseIndent();
    m_edit->GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 0);
}

TEST_F(HiddenEditorTest, TextColourForAllKeepsTheSelectionAndEmptyControlGivesNoRtf)
{
    m_edit->SetSel(2, 4);
    m_edit->SetTextColorAll(RGB(255, 0, 0));
    EXPECT_EQ(m_edit->GetSel().cpMin, 2);
    EXPECT_EQ(m_edit->GetSel().cpMax, 4);
    for (const auto& paragraph : Captured(*m_edit).paragraphs)
        for (const auto& run : paragraph.runs)
            EXPECT_EQ(run.format.colour, RGB(255, 0, 0));

    m_edit->SetWindowText(CString());
    // Starts with text in it, so the check proves that GetRtf clears its output for an empty
    // control and does not merely leave it alone.
    CString rtf(u"stale");
    m_edit->GetRtf(rtf);
    EXPECT_TRUE(rtf.IsEmpty());
}

TEST_F(HiddenEditorTest, InsertRtfGoesInAtThePosition)
{
    // Position 6 is just before "world". The four characters bring the length from 18 to 22, so
    // the inserted RTF must not bring a paragraph break of its own; the empty RTF further down
    // adds nothing.
    m_edit->InsertRtf(Rtf(u"big "), 6);
    EXPECT_EQ(m_edit->GetTextRange(0, -1), u"Hello big world\rsecond");
    m_edit->InsertRtf(CString(), 0);
    EXPECT_EQ(m_edit->GetTextLength(), 22);
}

// The owner of a visible editor: records what the editor tells it.
class RecordingOwner : public IWBEditCallbackInterface {
public:
    void OnEditCaretMoved(CPoint point) override { caretMoves.push_back(point); }
    int OnEditEscape() override
    {
        ++escapes;
        // An arbitrary value that the escape test looks for in LastEscapeResult().
        return 42;
    }
    void SetEditOption(bool) override { }
    // Notes the text length at the moment of the call, which shows whether the line break is
    // already in; -1 stands for no editor set.
    void OnEditEnter() override { lengthsAtEnter.push_back(edit ? edit->GetTextLength() : -1); }

    // Set by the fixture after construction, because the editor's constructor already needs the
    // owner's address. The owner does not own the editor.
    CWBEdit* edit = nullptr;
    std::vector<CPoint> caretMoves;
    std::vector<long> lengthsAtEnter;
    int escapes = 0;
};

// The page view stand-in: takes the editor's result and resize requests.
class ParentWindow : public CWnd {
public:
    ParentWindow()
    {
        MapMessage(CWBEdit::kEditCommitMessage, [this](WPARAM, LPARAM result) {
            // The message carries only a pointer to the result, so the handler copies the struct
            // and the test can read it after EndEdit has returned.
            committed = *reinterpret_cast<const SWBEditResult*>(result);
            ++commits;
            return LRESULT(0);
        });
    }
    SWBEditResult committed;
    int commits = 0;
};

class VisibleEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, CString(), u"page", WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
        m_edit
            = new CWBEdit(TestFont(), PARAFORMAT2 {}, RGB(0, 0, 0), RGB(255, 255, 200), RGB(0, 0, 255), &m_owner, true);
        m_owner.edit = m_edit;
        ASSERT_TRUE(m_edit->CreateEditor(TRUE, &m_parent, CPoint(100, 80), Rtf(u"ab"), 200, 60, TRUE));
        // Installed after CreateEditor, so m_requests holds only what comes later and the tests
        // can count from zero.
        m_edit->SetResizeRequestHandler([this](const CRect& rect) { m_requests.push_back(rect); });
        m_widget = qobject_cast<QTextEdit*>(m_edit->GetWindow()->Window()->GetWidget());
        ASSERT_NE(m_widget, nullptr);
        // Puts the caret after "ab", where typed text is appended.
        m_edit->SetSel(2, 2);
    }
    void TearDown() override
    {
        // Null once a test has let the owner destroy the editor; a second DestroyWindow would then
        // use a dead pointer.
        if (m_edit)
            m_edit->DestroyWindow();
        m_parent.DestroyWindow();
        QApplication::processEvents();
    }
    void Key(int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        // sendEvent delivers at once, so the editor has handled the key and made its callbacks by
        // the time Key returns.
        QApplication::sendEvent(m_widget, &press);
    }
    void Type(const QString& text)
    {
        // Letters map to Qt's key codes by their distance from 'A', so "c" becomes Key_A + 2,
        // which is Key_C; its case travels in the text. This holds for ASCII letters only.
        for (QChar ch : text)
            Key(ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A') : ch.unicode(), QString(ch));
    }

    ParentWindow m_parent;
    RecordingOwner m_owner;
    CWBEdit* m_edit = nullptr;
    QTextEdit* m_widget = nullptr;
    std::vector<CRect> m_requests;
};

TEST_F(VisibleEditorTest, TypedKeysGoInAndEveryKeyAsksForASize)
{
    Type("cd");
    Key(Qt::Key_Return, "\r");
    Type("ef");
    EXPECT_EQ(m_edit->GetTextRange(0, -1), u"abcd\ref");
    // Enter reached the owner before the line break went in.
    ASSERT_EQ(m_owner.lengthsAtEnter.size(), 1u);
    EXPECT_EQ(m_owner.lengthsAtEnter[0], 4);
    // Five keys were sent: c, d, Return, e and f. The last request is taller than the first
    // because the text has grown to two lines.
    EXPECT_EQ(m_requests.size(), 5u);
    EXPECT_GT(m_requests.back().Height(), m_requests.front().Height());
    EXPECT_EQ(m_owner.caretMoves.size(), 5u);
    // The caret is reported in screen coordinates, right of the window's left side.
    EXPECT_GT(m_owner.caretMoves.back().x, m_edit->GetWindow()->ScreenRect().left);
}

TEST_F(VisibleEditorTest, EscapeOnlyAsksTheOwner)
{
    Key(Qt::Key_Escape);
    EXPECT_EQ(m_owner.escapes, 1);
    EXPECT_EQ(m_edit->LastEscapeResult(), 42);
    EXPECT_TRUE(m_requests.empty());
    EXPECT_TRUE(m_owner.caretMoves.empty());
    EXPECT_EQ(m_edit->GetTextRange(0, -1), u"ab");
}

TEST_F(VisibleEditorTest, KeyThatDoesNotMoveTheCaretReportsNoMove)
{
    // The last caret position starts at 0, 0: the first key reports where it is.
    Key(Qt::Key_Left);
    ASSERT_EQ(m_owner.caretMoves.size(), 1u);
    Key(Qt::Key_Shift, QString(), Qt::ShiftModifier);
    EXPECT_EQ(m_owner.caretMoves.size(), 1u);
    // Shift still asks for a size although the caret stays, so requests count keys while caret
    // moves count changes of position.
    EXPECT_EQ(m_requests.size(), 2u);
}

TEST_F(VisibleEditorTest, FormattingWhileTypingAndCommittingHandsTheResultToTheParent)
{
    // With nothing selected, the toggle applies to what is typed next: "ab" stays plain and "XY"
    // becomes a second, bold run.
    m_edit->ToggleBold();
    Type("XY");
    m_edit->SetBorderColor(RGB(255, 0, 0));
    m_edit->EndEdit();
    EXPECT_FALSE(m_edit->GetWindow()->IsEditorVisible());
    // No events are processed in between, so the parent must have received the result before
    // EndEdit returned.
    ASSERT_EQ(m_parent.commits, 1);
    EXPECT_EQ(m_parent.committed.borderColour, RGB(255, 0, 0));
    EXPECT_EQ(m_parent.committed.fillColour, RGB(255, 255, 200));
    EXPECT_EQ(std::u16string(m_parent.committed.font.lfFaceName), u"DejaVu Sans");
    std::string bytes;
    for (char16_t ch : m_parent.committed.text.view())
        bytes += char(ch);
    const auto content = CRtfReader::Read(bytes);
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->paragraphs[0].runs.size(), 2u);
    EXPECT_EQ(content->paragraphs[0].runs[1].text, u"XY");
    EXPECT_TRUE(content->paragraphs[0].runs[1].format.bold);
    EXPECT_FALSE(content->paragraphs[0].runs[0].format.bold);
}

TEST_F(VisibleEditorTest, ResizesButNeverMovesAndKnowsItsBorder)
{
    QApplication::processEvents();
    CWnd* window = m_edit->GetWindow()->Window();
    // Asks for a new corner at 10, 10 and a size of 400 by 100. Only the size may take effect; the
    // corner stays at the 100, 80 given to CreateEditor.
    window->MoveWindow(CRect(10, 10, 410, 110));
    QApplication::processEvents();
    const CRect inParent = m_edit->GetWindow()->RectInParent();
    EXPECT_EQ(inParent.left, 100);
    EXPECT_EQ(inParent.top, 80);
    EXPECT_EQ(inParent.Width(), 400);
    EXPECT_EQ(inParent.Height(), 100);

    const CRect screen = m_edit->GetWindow()->ScreenRect();
    const int middle = (screen.top + screen.bottom) / 2;
    // The border zone reaches 7 pixels outside the window: 7 is near and 8 is not. The last point
    // checked lies 50 pixels inside, too far from each edge to count.
    EXPECT_TRUE(m_edit->IsNearBorder(screen.left - 7, middle));
    EXPECT_FALSE(m_edit->IsNearBorder(screen.left - 8, middle));
    EXPECT_TRUE(m_edit->IsNearBorder(screen.left + 50, screen.bottom + 7));
    EXPECT_FALSE(m_edit->IsNearBorder(screen.left + 50, middle));
}

TEST_F(VisibleEditorTest, BackgroundColourFollowsTheFill)
{
    EXPECT_FALSE(m_edit->UsesSystemBackground());
    EXPECT_EQ(m_edit->GetBackgroundColor(), RGB(255, 255, 200));
    m_edit->SetBackgroundColor(0x1000000);
    EXPECT_TRUE(m_edit->UsesSystemBackground());
    // The special value is kept as the fill and not replaced by a real colour.
    EXPECT_EQ(m_edit->GetFillColor(), 0x1000000u);
}

TEST_F(VisibleEditorTest, OwnerMayEndTheEditFromInsideAKey)
{
    // The page view commits and destroys the editor when Enter or Escape
    // ends the edit; the key's handling must not touch it afterwards.
    struct DestroyingOwner : RecordingOwner {
        void OnEditEnter() override
        {
            edit->EndEdit();
            edit->DestroyWindow();
            edit = nullptr;
        }
    } owner;
    owner.edit = m_edit;
    m_edit->SetOwner(&owner);
    // QPointer turns null when the widget is deleted, which the raw m_widget could not show.
    QPointer<QTextEdit> widget = m_widget;
    Key(Qt::Key_Return, "\r");
    // The owner has already destroyed the editor, so TearDown must not do it again.
    m_edit = nullptr;
    EXPECT_EQ(m_parent.commits, 1);
    QApplication::processEvents();
    // processEvents does not deliver deferred deletes, so they are sent explicitly before checking
    // that the widget is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
}

TEST(EditorWithoutFill, SetsNoBackgroundColour)
{
    auto* edit = new CWBEdit(TestFont(), PARAFORMAT2 {}, 0, 0x1000000, 0x1000000, nullptr, false);
    ASSERT_TRUE(edit->CreateEditor(TRUE, nullptr, CPoint(0, 0), Rtf(u"x"), 50, 20, FALSE));
    EXPECT_TRUE(edit->UsesSystemBackground());
    edit->DestroyWindow();
}

} // namespace
