/*
 * Runs real dialogs and message boxes and checks how they end, what they read back and which
 * windows they hold meanwhile. A modal call blocks its caller, so the action that ends it is
 * queued beforehand, as a posted message or a QTimer, and runs inside the modal loop. The string
 * table and the message box responder are shared by the whole process. Tests that need a dialog
 * title therefore add it themselves, and tests that replace the responder put the previous one
 * back at their end.
 */
#include "platform/ui/Dialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WinApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr UINT kNameEdit = 1025;
constexpr UINT kProxyCheck = 1076;
constexpr UINT kKindCombo = 1100;
// Counted from WM_APP, where the range for an application's own messages begins, so it cannot be
// mistaken for a system message.
constexpr UINT kPostedAction = WM_APP + 50;

// A dialog that acts on itself once its modal loop runs, as a user would.
class NameDialog : public CDialog {
public:
    // EndWith42 stands for a result that belongs to no button, which shows that DoModal passes on
    // whatever number EndDialog was given.
    enum class Act { ClickOk, ClickCancel, EndWith42, EscapeKey };
    explicit NameDialog(Act act)
        : CDialog(3000)
        , m_act(act)
    {
        // Mapped in the constructor, before any control exists, so the text set in OnInitDialog is
        // already counted.
        MapNotify(kNameEdit, EN_CHANGE, [this] { ++changes; });
        // Runs when the modal loop takes the posted message from the queue. The casts rely on
        // CreateControls having made CButton objects under IDOK and IDCANCEL.
        MapMessage(kPostedAction, [this](WPARAM, LPARAM) {
            switch (m_act) {
            case Act::ClickOk:
                static_cast<CButton*>(GetDlgItem(IDOK))->Click();
                break;
            case Act::ClickCancel:
                static_cast<CButton*>(GetDlgItem(IDCANCEL))->Click();
                break;
            case Act::EndWith42:
                EndDialog(42);
                break;
            case Act::EscapeKey:
                // Qt calls reject() when Escape is pressed in a dialog, so this takes the path of
                // the key without going through the Cancel button.
                static_cast<QDialog*>(GetWidget())->reject();
                break;
            }
            return 0;
        });
    }
    // OnOK is the only writer of name, proxy and kind, so their starting values show that a dialog
    // ended without being confirmed. kind starts at -1 because 0 is already a valid list index.
    CString name;
    bool proxy = false;
    int kind = -1;
    int changes = 0;

protected:
    // The ids given here are the ones GetDlgItem, SetDlgItemText and the notification map use
    // later, so OnInitDialog can only work once these controls exist.
    void CreateControls() override
    {
        m_edit.Create(0, CRect(10, 10, 200, 30), this, kNameEdit);
        m_check.Create(u"Use proxy", BS_AUTOCHECKBOX, CRect(10, 40, 200, 60), this, kProxyCheck);
        m_combo.Create(CBS_DROPDOWNLIST, CRect(10, 70, 200, 90), this, kKindCombo);
        m_ok.Create(u"OK", BS_DEFPUSHBUTTON, CRect(10, 100, 90, 125), this, IDOK);
        m_cancel.Create(u"Cancel", BS_PUSHBUTTON, CRect(100, 100, 190, 125), this, IDCANCEL);
    }
    BOOL OnInitDialog() override
    {
        SetDlgItemText(kNameEdit, u"Board");
        CheckDlgButton(kProxyCheck, BST_CHECKED);
        m_combo.AddString(u"Whiteboard");
        m_combo.AddString(u"Flipchart");
        // Indexes count from 0, so this picks "Flipchart". The expected kind of 1 then differs
        // both from the untouched -1 and from the first entry.
        m_combo.SetCurSel(1);
        // Posted rather than sent: the message waits in the queue until the modal loop runs. Sent
        // directly, it would end the dialog while it is still being set up.
        PostMessage(kPostedAction);
        return TRUE;
    }
    // The controls are read before the base class ends the dialog, because after DoModal the
    // window is gone and only these copied values remain.
    void OnOK() override
    {
        name = GetDlgItemText(kNameEdit);
        proxy = IsDlgButtonChecked(kProxyCheck) == BST_CHECKED;
        kind = m_combo.GetCurSel();
        CDialog::OnOK();
    }

private:
    Act m_act;
    CEdit m_edit;
    CButton m_check;
    CComboBox m_combo;
    CButton m_ok;
    CButton m_cancel;
};

// Every case gets a new dialog, so values read in one cannot leak into the next. Only the click on
// OK passes through OnOK, hence the single row that expects the controls to have been read.
TEST(Dialogs, ModalDialogReturnsHowItEndedAndReadsItsControlsById)
{
    CStringTable::Instance().Add(3000, u"Name the board");
    struct Case {
        NameDialog::Act act;
        INT_PTR result;
        bool readControls;
    };
    const Case cases[] = {
        { NameDialog::Act::ClickOk, IDOK, true },
        { NameDialog::Act::ClickCancel, IDCANCEL, false },
        { NameDialog::Act::EscapeKey, IDCANCEL, false },
        { NameDialog::Act::EndWith42, 42, false },
    };
    for (const auto& c : cases) {
        NameDialog dialog(c.act);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.m_hWnd, 0u); // gone after the modal loop
        // Compares two truth values: after OK the name must be "Board", and after any other ending
        // it must not be.
        EXPECT_EQ(dialog.name == CString(u"Board"), c.readControls);
        EXPECT_EQ(dialog.proxy, c.readControls);
        EXPECT_EQ(dialog.kind, c.readControls ? 1 : -1);
        EXPECT_GE(dialog.changes, 1); // filling the edit notified the dialog
    }
}

// The order of the strings in the vector is the order in which the two DoModal calls return.
TEST(Dialogs, CancellingModalDialogsEndsEveryOpenOneInnermostFirst)
{
    CStringTable::Instance().Add(3000, u"Name the board");
    std::vector<std::string> ended;
    CDialog outer(3000);
    // Fires inside the loop of the outer dialog and opens the inner one there. The outer DoModal
    // cannot return until this callback has finished, so the inner result is recorded first.
    QTimer::singleShot(0, [&] {
        CDialog inner(3000);
        // Queued before the inner DoModal blocks, so it fires with both dialogs open, and this one
        // call has to end them both.
        QTimer::singleShot(0, [] { CDialog::CancelModalDialogs(); });
        ended.push_back(inner.DoModal() == IDCANCEL ? "inner cancelled" : "inner other");
    });
    ended.push_back(outer.DoModal() == IDCANCEL ? "outer cancelled" : "outer other");
    EXPECT_EQ(ended, (std::vector<std::string> { "inner cancelled", "outer cancelled" }));
}

// The state to check exists only while something modal is up, so callbacks take a snapshot inside
// each loop and the expectations are compared after it returns.
TEST(Dialogs, AnyModalDialogOrBoxHoldsTheOtherWindowsAsItHoldsTheMouse)
{
    // Each modal kind the program opens holds the main window while it is up; the dialog itself,
    // and what it opens, are free; a window-modal one holds only the window it stands over.
    CStringTable::Instance().Add(3000, u"Name the board");
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(0));
    CFrameWnd other;
    ASSERT_TRUE(other.LoadFrame(0));
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, CString(), CString(), WS_CHILD, CRect(0, 0, 10, 10), &frame, 7));
    EXPECT_TRUE(frame.IsWindowEnabled());
    EXPECT_FALSE(frame.IsHeldByModalDialog());
    // With no responder and the variable below unset, AfxMessageBox shows a real box, which the
    // timers can then find as the active modal widget.
    auto previous = CMessageBox::SetResponder(nullptr);
    ::unsetenv("KAVRO_MESSAGEBOX_ANSWER");

    // The defaults are the opposite of what the two dialog cases expect, so a snapshot that was
    // never taken fails instead of passing unnoticed.
    struct SSeen {
        bool frameEnabled = true, frameHeld = false, childHeld = false, childEnabled = false, otherHeld = false;
        bool dialogHeld = true, dialogHeldUnderBox = false;
        CWnd* popup = nullptr;
    };
    auto look = [&](SSeen& seen) {
        seen.frameEnabled = frame.IsWindowEnabled();
        seen.frameHeld = frame.IsHeldByModalDialog();
        seen.childHeld = child.IsHeldByModalDialog();
        seen.childEnabled = child.IsWindowEnabled();
        seen.otherHeld = other.IsHeldByModalDialog();
        seen.popup = frame.GetLastActivePopup();
    };
    // A dialog without a parent must hold the same windows as one opened by the frame, and must
    // still be reported as the last active popup of the frame.
    for (CWnd* parent : { static_cast<CWnd*>(&frame), static_cast<CWnd*>(nullptr) }) {
        SCOPED_TRACE(parent ? "dialog of the frame" : "dialog of no window");
        SSeen seen;
        CDialog dialog(3000, parent);
        // The order matters here. The snapshot comes first, while only the dialog is up; then the
        // closing timer is queued, because AfxMessageBox blocks; and EndDialog runs once the box
        // is gone.
        QTimer::singleShot(0, [&] {
            look(seen);
            seen.dialogHeld = dialog.IsHeldByModalDialog();
            // A box the dialog opens holds the dialog in turn.
            QTimer::singleShot(0, [&] {
                // Evaluated in the loop of the box, the only time at which the dialog itself is
                // held.
                seen.dialogHeldUnderBox = !dialog.IsWindowEnabled() && dialog.IsHeldByModalDialog();
                QApplication::activeModalWidget()->close();
            });
            AfxMessageBox(u"Over the dialog");
            dialog.EndDialog(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_FALSE(seen.frameEnabled);
        EXPECT_TRUE(seen.frameHeld);
        // A held child still reports itself as enabled, so IsWindowEnabled alone does not tell
        // whether input can reach it; IsHeldByModalDialog does.
        EXPECT_TRUE(seen.childHeld);
        EXPECT_TRUE(seen.childEnabled) << "a child keeps its own state";
        EXPECT_TRUE(seen.otherHeld);
        EXPECT_EQ(seen.popup, &dialog);
        EXPECT_FALSE(seen.dialogHeld);
        EXPECT_TRUE(seen.dialogHeldUnderBox);
    }
    {
        SCOPED_TRACE("message box");
        SSeen seen;
        QTimer::singleShot(0, [&] {
            look(seen);
            QApplication::activeModalWidget()->close();
        });
        AfxMessageBox(u"Calibrate now?", MB_YESNO);
        EXPECT_FALSE(seen.frameEnabled);
        EXPECT_TRUE(seen.frameHeld);
    }
    {
        SCOPED_TRACE("window-modal");
        // A plain QDialog and not a CDialog, so the hold must also be noticed for dialogs that the
        // CDialog class did not open.
        QDialog sheet(other.GetWidget());
        // Set before exec(), which makes a dialog with no modality of its own application-modal
        // and would then hold the frame as well.
        sheet.setWindowModality(Qt::WindowModal);
        SSeen seen;
        QTimer::singleShot(0, [&] {
            look(seen);
            sheet.reject();
        });
        sheet.exec();
        EXPECT_TRUE(seen.frameEnabled);
        EXPECT_FALSE(seen.frameHeld);
        EXPECT_TRUE(seen.otherHeld);
    }
    // With every loop ended, nothing may stay held, and a window without a popup names itself as
    // its last active one.
    EXPECT_TRUE(frame.IsWindowEnabled());
    EXPECT_FALSE(frame.IsHeldByModalDialog());
    EXPECT_EQ(frame.GetLastActivePopup(), &frame);
    CMessageBox::SetResponder(previous);
    other.DestroyWindow();
    frame.DestroyWindow();
}

TEST(Dialogs, ModelessDialogLivesUntilDestroyed)
{
    CStringTable::Instance().Add(3000, u"Name the board");
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(3000));
    EXPECT_TRUE(dialog.IsWindowVisible());
    // The title is the string stored under the same id as the dialog.
    EXPECT_EQ(dialog.GetWindowText(), CString(u"Name the board"));
    // There is no modal loop to leave, so EndDialog only hides the window. The handle stays valid
    // until DestroyWindow, which the caller has to call.
    dialog.EndDialog(IDOK);
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_NE(dialog.m_hWnd, 0u);
    EXPECT_TRUE(dialog.DestroyWindow());
}

TEST(MessageBoxes, TextsComeFromTheStringTableAndTheResponderAnswers)
{
    CStringTable::Instance().Add(3401, u"Maximum of %1!d! instances are allowed.");
    CString seen;
    UINT seenType = 0;
    // The responder takes the place of the box: it receives the text and the type flags, and its
    // return value becomes the result of AfxMessageBox.
    auto previous = CMessageBox::SetResponder([&](const CString& text, UINT type) {
        seen = text;
        seenType = type;
        return IDNO;
    });
    EXPECT_EQ(AfxMessageBox(3401, MB_YESNO | MB_ICONQUESTION), IDNO);
    // The placeholder arrives unfilled, because AfxMessageBox shows the stored text as it is;
    // FormatMessageText does the filling.
    EXPECT_EQ(seen, CString(u"Maximum of %1!d! instances are allowed."));
    EXPECT_EQ(seenType, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(AfxMessageBox(999999), IDNO);
    EXPECT_EQ(seen, CString(u"999999")); // no text: the id is still shown
    CMessageBox::SetResponder(previous);
}

// Button names match in either case, and a number is taken as a button id: "2" is IDCANCEL, which
// an OK/Cancel box has. A preset naming a button the box lacks counts as no answer.
TEST(MessageBoxes, OnlyAnExplicitPresetAnswersAndOnlyWithAButtonOfTheBox)
{
    struct Case {
        const char* preset;
        UINT type;
        // Empty when the preset gives no usable answer, which is different from any button id.
        std::optional<int> answer;
    };
    const Case cases[] = {
        { "no", MB_YESNO, IDNO },
        { "YES", MB_YESNOCANCEL, IDYES },
        { "2", MB_OKCANCEL, IDCANCEL },
        { "cancel", MB_YESNO, std::nullopt }, // the box has no Cancel
        { "yes", MB_OK, std::nullopt },
        { "", MB_YESNO, std::nullopt },
        { nullptr, MB_YESNO, std::nullopt },
        { "maybe", MB_YESNO, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMessageBox::PresetAnswer(c.preset, c.type), c.answer) << (c.preset ? c.preset : "null");
}

TEST(MessageBoxes, WithoutAnAnswerGivenTheBoxWaitsForAPersonEvenOffscreen)
{
    auto previous = CMessageBox::SetResponder(nullptr);
    ::unsetenv("KAVRO_MESSAGEBOX_ANSWER");
    // A person closes the box without choosing: the cancelling answer, not the first button.
    bool boxSeen = false;
    // Repeats instead of firing once: a tick that comes before the box is up finds no modal widget
    // and does nothing, and a later one closes it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxSeen = true;
            box->close();
        }
    });
    closer.start(10);
    EXPECT_EQ(AfxMessageBox(u"Delete all pages?", MB_YESNO), IDNO);
    // Shows that IDNO came from closing a visible box and not from an answer given without one.
    EXPECT_TRUE(boxSeen);
    CMessageBox::SetResponder(previous);
}

// A notice (the program going on while the board is used) is shown and left up: the caller is not
// held, and nothing is modal.
TEST(MessageBoxes, ANoticeHoldsUpNobody)
{
    auto previous = CMessageBox::SetResponder(nullptr);
    ::unsetenv("KAVRO_MESSAGEBOX_ANSWER");
    CMessageBox::ShowNotice(nullptr, u"The screen saver stays.");
    QMessageBox* notice = nullptr;
    // The notice is found by its text among the top-level widgets, so the text has to match the
    // one passed to ShowNotice exactly.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->text() == u"The screen saver stays.")
            notice = box;
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Nothing else in this test takes the notice down, and left open it would stay on screen
    // during later tests.
    notice->close();
    CMessageBox::SetResponder(previous);
}

// Clicks whatever button the box reports as its default, which is the one Enter would press. The
// defaults count in button order, so the third of Yes, No and Cancel gives IDCANCEL.
TEST(MessageBoxes, EnterPressesTheDefaultButtonTheBoxAsksFor)
{
    auto previous = CMessageBox::SetResponder(nullptr);
    ::unsetenv("KAVRO_MESSAGEBOX_ANSWER");
    struct Case {
        UINT type;
        int answer;
    } const cases[] = {
        { MB_YESNO, IDYES },
        { MB_YESNO | MB_DEFBUTTON2, IDNO },
        { MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL },
        { MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL },
        // A default past the last button falls back to the first.
        { MB_OK | MB_DEFBUTTON2, IDOK },
    };
    for (const Case& c : cases) {
        // Made anew for each case and destroyed with it, so no tick from one box can press a
        // button in the next.
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                if (QPushButton* button = box->defaultButton())
                    button->click();
        });
        presser.start(10);
        EXPECT_EQ(AfxMessageBox(u"Delete this page?", c.type), c.answer) << c.type;
    }
    CMessageBox::SetResponder(previous);
}

TEST(MessageBoxes, ABoxOfNoWindowOpensOverTheProgramsMainWindow)
{
    CWinApp app(u"Boxes");
    CFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(0));
    // AfxMessageBox is given no window below, so the main window of the application is the only
    // way it can find this parent.
    app.m_pMainWnd = &frame;
    frame.GetWidget()->setGeometry(900, 500, 400, 300);
    frame.ShowWindow(SW_SHOW);
    auto previous = CMessageBox::SetResponder(nullptr);
    ::unsetenv("KAVRO_MESSAGEBOX_ANSWER");
    // Noted while the box is still open, since the box may no longer exist once AfxMessageBox has
    // returned.
    QWidget* parent = nullptr;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            parent = box->parentWidget();
            box->close();
        }
    });
    closer.start(10);
    AfxMessageBox(u"The file cannot be opened.");
    EXPECT_EQ(parent, frame.GetWidget());
    CMessageBox::SetResponder(previous);
    // Cleared before the frame goes, so the application is not left pointing at a destroyed
    // window.
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();
}

TEST(StringTable, ASecondDifferentTextForAnIdIsRefusedAndTheFirstKept)
{
    CStringTable& table = CStringTable::Instance();
    // The table is shared and entries added here stay in it, so the id lies far from those in use.
    // It fits an unsigned 32-bit number but not a signed one.
    constexpr unsigned kId = 4'000'000'001u; // no module's
    EXPECT_TRUE(table.Add(kId, u"first"));
    EXPECT_TRUE(table.Add(kId, u"first")) << "the same text again is no clash";
    EXPECT_FALSE(table.Add(kId, u"second"));
    EXPECT_EQ(table.Get(kId), CString(u"first"));
    // The clashing entry stands in the middle, which shows that AddAll carries on after a refusal.
    // A false result therefore does not mean that nothing was added.
    const struct {
        unsigned id;
        const char16_t* text;
    } batch[] = { { kId + 1, u"one" }, { kId, u"other" }, { kId + 2, u"two" } };
    EXPECT_FALSE(table.AddAll(batch)) << "one refused";
    EXPECT_EQ(table.Get(kId + 1), CString(u"one"));
    EXPECT_EQ(table.Get(kId + 2), CString(u"two")) << "the rest are added";
    EXPECT_EQ(table.Get(kId), CString(u"first"));
}

// The part between exclamation marks is dropped and the argument put in as text, so "%1!d!" with
// "10" gives "10". Without a closing mark only "%1" is replaced and the "!" stays. A number with
// no argument and a lone "%" are kept as written, and "%%" becomes "%".
TEST(MessageBoxes, InsertsReplaceNumberedPlaceholders)
{
    struct Case {
        const char16_t* pattern;
        std::initializer_list<CString> args;
        const char16_t* expected;
    };
    const Case cases[] = {
        { u"Maximum of %1!d! instances", { u"10" }, u"Maximum of 10 instances" },
        { u"Cannot load '%1'\nApplication cannot start.", { u"OEMInfo.DLL" },
            u"Cannot load 'OEMInfo.DLL'\nApplication cannot start." },
        { u"%2 and %1", { u"a", u"b" }, u"b and a" },
        { u"%3 missing", { u"a" }, u"%3 missing" },
        { u"100%% done %", {}, u"100% done %" },
        { u"%1!s! unterminated %1!", { u"x" }, u"x unterminated x!" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMessageText(c.pattern, c.args), CString(c.expected));
}

} // namespace
