#include "platform/ui/MessageBox.h"

#include "platform/ui/StringTable.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
CMessageBox::Responder g_responder;
CString g_title;

QString ToQString(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }

int AnswerFromEnvironment(const char* value, UINT type)
{
    struct Name {
        const char* name;
        int id;
    };
    static const Name kNames[] = { { "ok", IDOK }, { "cancel", IDCANCEL }, { "abort", IDABORT }, { "retry", IDRETRY },
        { "ignore", IDIGNORE }, { "yes", IDYES }, { "no", IDNO } };
    for (const auto& n : kNames)
        if (strcasecmp(value, n.name) == 0)
            return n.id;
    char* end = nullptr;
    long id = std::strtol(value, &end, 10);
    if (end && *end == '\0' && id >= IDOK && id <= IDNO)
        return int(id);
    return CMessageBox::FirstButton(type);
}

} // namespace

CMessageBox::Responder CMessageBox::SetResponder(Responder responder)
{
    std::lock_guard lock(g_mutex);
    std::swap(g_responder, responder);
    return responder;
}

void CMessageBox::SetTitle(const CString& title)
{
    std::lock_guard lock(g_mutex);
    g_title = title;
}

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

int CMessageBox::Show(CWnd* owner, const CString& text, UINT type)
{
    Responder responder;
    CString title;
    {
        std::lock_guard lock(g_mutex);
        responder = g_responder;
        title = g_title;
    }
    if (responder)
        return responder(text, type);

    const char* preset = std::getenv("KAVRO_MESSAGEBOX_ANSWER");
    bool unattended = (preset && *preset) || QGuiApplication::platformName() == QLatin1String("offscreen");
    if (unattended) {
        int answer = preset && *preset ? AnswerFromEnvironment(preset, type) : FirstButton(type);
        std::fprintf(stderr, "[message] %s -> %d\n", text.ToUtf8().c_str(), answer);
        return answer;
    }

    QMessageBox box(owner ? owner->GetWidget() : nullptr);
    box.setWindowTitle(ToQString(title));
    box.setText(ToQString(text));
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int id;
    };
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
    box.setStandardButtons(set);
    box.setDefaultButton(buttons.front().qt);
    auto clicked = QMessageBox::StandardButton(box.exec());
    for (auto& b : buttons)
        if (b.qt == clicked)
            return b.id;
    // Closed without a button: the cancelling answer when there is one.
    for (auto& b : buttons)
        if (b.id == IDCANCEL || b.id == IDNO)
            return b.id;
    return buttons.front().id;
}

int AfxMessageBox(const CString& text, UINT type) { return CMessageBox::Show(nullptr, text, type); }

int AfxMessageBox(UINT stringId, UINT type)
{
    CString text;
    if (!CStringTable::Instance().Load(stringId, text))
        text.Format(u"%u", stringId);
    return CMessageBox::Show(nullptr, text, type);
}

void MessageBeep(UINT) { QApplication::beep(); }
