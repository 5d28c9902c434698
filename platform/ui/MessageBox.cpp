/*
 * Shows message boxes, or answers them without a window. A blocking box asks the installed
 * responder first, then the answer preset in the environment, and only when neither gives one
 * opens a modal Qt box and maps the clicked button back to its id. A notice takes the same two
 * detours, but otherwise opens its box and returns at once. The responder and the default title
 * are shared under one mutex, held only while they are copied or replaced.
 */
#include "platform/ui/MessageBox.h"
#include "platform/base/QtString.h"

#include "platform/ui/StringTable.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
CMessageBox::Responder g_messageResponder;
CString g_title;

// The buttons of each box type, first button first.
std::vector<int> ButtonsOf(UINT type)
{
    // The mask strips the icon and default-button bits. A new type needs its case here, in
    // FirstButton and in Show, or preset answers would be checked against buttons the box does not
    // show.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return { IDOK, IDCANCEL };
    case MB_ABORTRETRYIGNORE:
        return { IDABORT, IDRETRY, IDIGNORE };
    case MB_YESNOCANCEL:
        return { IDYES, IDNO, IDCANCEL };
    case MB_YESNO:
        return { IDYES, IDNO };
    case MB_RETRYCANCEL:
        return { IDRETRY, IDCANCEL };
    default:
        return { IDOK };
    }
}

} // namespace

std::optional<int> CMessageBox::PresetAnswer(const char* value, UINT type)
{
    if (!value || !*value)
        return std::nullopt;
    struct Name {
        const char* name;
        int id;
    };
    static const Name kNames[] = { { "ok", IDOK }, { "cancel", IDCANCEL }, { "abort", IDABORT }, { "retry", IDRETRY },
        { "ignore", IDIGNORE }, { "yes", IDYES }, { "no", IDNO } };
    int answer = 0;
    for (const auto& n : kNames)
        if (strcasecmp(value, n.name) == 0)
            answer = n.id;
    // Text that matches no name is read as a number, and must be one to its end: "2x" stops at the
    // x and leaves the answer at 0.
    if (answer == 0) {
        char* end = nullptr;
        long id = std::strtol(value, &end, 10);
        if (end && end != value && *end == '\0')
            answer = int(id);
    }
    // Only a button the box has: any other answer would be one no user could give.
    for (int button : ButtonsOf(type))
        if (button == answer)
            return answer;
    return std::nullopt;
}

CMessageBox::Responder CMessageBox::SetResponder(Responder responder)
{
    std::lock_guard lock(g_mutex);
    // The swap leaves the old responder in the parameter, so a caller can install one for a while
    // and then put the old one back.
    std::swap(g_messageResponder, responder);
    return responder;
}

void CMessageBox::SetTitle(const CString& title)
{
    std::lock_guard lock(g_mutex);
    g_title = title;
}

// Must agree with the first entry of ButtonsOf; an OK/Cancel box falls under the default, as it
// starts with IDOK too.
int CMessageBox::FirstButton(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

int CMessageBox::Show(CWnd* owner, const CString& text, UINT type) { return Show(owner, text, type, CString()); }

int CMessageBox::Show(CWnd* owner, const CString& text, UINT type, const CString& caption)
{
    Responder responder;
    CString title = caption;
    {
        std::lock_guard lock(g_mutex);
        responder = g_messageResponder;
        if (title.IsEmpty())
            title = g_title;
    }
    // Called after the lock is released: std::mutex is not recursive, so a responder that itself
    // shows a box would otherwise block. Its answer is returned unchecked.
    if (responder)
        return responder(text, type);

    // An unattended run names its answer; every other box waits for a person,
    // whatever the display.
    const char* preset = std::getenv("KAVRO_MESSAGEBOX_ANSWER");
    // "yes" answers a yes/no box, but for an OK box it gives nothing, and the box opens and waits.
    if (std::optional<int> answer = PresetAnswer(preset, type)) {
        std::fprintf(stderr, "[message] %s -> %d\n", text.ToUtf8().c_str(), *answer);
        return *answer;
    }
    if (preset && *preset)
        std::fprintf(stderr, "[message] KAVRO_MESSAGEBOX_ANSWER=%s names no button of this box\n", preset);

    // Over its window: the owner given, else the dialog up at the moment, else the program's
    // main window; a box of no window would open wherever the window manager puts it.
    QWidget* parent = owner ? owner->GetWidget() : nullptr;
    // Widgets are used from here on, which Qt allows only on the main thread.
    if (!parent)
        parent = QApplication::activeModalWidget();
    if (!parent)
        if (CWinApp* app = AfxGetApp();
            app && app->m_pMainWnd && app->m_pMainWnd->GetWidget() && app->m_pMainWnd->GetWidget()->isVisible())
            parent = app->m_pMainWnd->GetWidget();
    // On the heap: when the owner goes while the box is up, it takes the box with it.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setWindowTitle(ToQString(title));
    box->setText(ToQString(text));
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box->setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box->setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box->setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int id;
    };
    // The order counts: the default index and the fallback answers below go by it. The arrangement
    // on screen is left to Qt.
    std::vector<Button> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = { { QMessageBox::Ok, IDOK }, { QMessageBox::Cancel, IDCANCEL } };
        break;
    case MB_ABORTRETRYIGNORE:
        buttons
            = { { QMessageBox::Abort, IDABORT }, { QMessageBox::Retry, IDRETRY }, { QMessageBox::Ignore, IDIGNORE } };
        break;
    case MB_YESNOCANCEL:
        buttons = { { QMessageBox::Yes, IDYES }, { QMessageBox::No, IDNO }, { QMessageBox::Cancel, IDCANCEL } };
        break;
    case MB_YESNO:
        buttons = { { QMessageBox::Yes, IDYES }, { QMessageBox::No, IDNO } };
        break;
    case MB_RETRYCANCEL:
        buttons = { { QMessageBox::Retry, IDRETRY }, { QMessageBox::Cancel, IDCANCEL } };
        break;
    default:
        buttons = { { QMessageBox::Ok, IDOK } };
        break;
    }
    QMessageBox::StandardButtons set;
    for (auto& b : buttons)
        set |= b.qt;
    box->setStandardButtons(set);
    // The default-button field is a zero-based index: on a yes/no box 1 selects No, while 2 has no
    // button there and falls back to Yes.
    const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    box->setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].qt);
    // exec runs a nested event loop, so the owner can be destroyed before it returns. The QPointer
    // is then null, the click counts as none, and the delete does nothing.
    auto clicked = QMessageBox::StandardButton(box->exec());
    if (!box)
        clicked = QMessageBox::NoButton;
    delete box.data();
    for (auto& b : buttons)
        if (b.qt == clicked)
            return b.id;
    // Closed without a button: the cancelling answer when there is one.
    for (auto& b : buttons)
        if (b.id == IDCANCEL || b.id == IDNO)
            return b.id;
    // Reached by boxes without Cancel or No: a closed OK box gives IDOK, abort/retry/ignore gives
    // IDABORT.
    return buttons.front().id;
}

void CMessageBox::ShowNotice(CWnd* owner, const CString& text)
{
    Responder responder;
    CString title;
    {
        std::lock_guard lock(g_mutex);
        responder = g_messageResponder;
        title = g_title;
    }
    if (responder) {
        responder(text, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const char* preset = std::getenv("KAVRO_MESSAGEBOX_ANSWER");
    // Unlike in Show, the value is not checked against the buttons, since a notice returns no
    // answer.
    if (preset && *preset) {
        std::fprintf(stderr, "[notice] %s\n", text.ToUtf8().c_str());
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Information, ToQString(title), ToQString(text), QMessageBox::Ok,
        owner ? owner->GetWidget() : nullptr);
    // No pointer is kept after the return, so the box must delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

int AfxMessageBox(const CString& text, UINT type) { return CMessageBox::Show(nullptr, text, type); }

int AfxMessageBox(UINT stringId, UINT type)
{
    CString text;
    // When no text loads for id 1234, the box reads "1234".
    if (!CStringTable::Instance().Load(stringId, text))
        text.Format(u"%u", stringId);
    return CMessageBox::Show(nullptr, text, type);
}

// The requested sound type is ignored.
void MessageBeep(UINT) { QApplication::beep(); }
