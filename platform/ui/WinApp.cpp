#include "platform/ui/WinApp.h"

#include "platform/ui/CommandLineInfo.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Wnd.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <filesystem>
#include <system_error>

UINT VirtualKeyFromQt(int key);

namespace {

CWinApp* g_app = nullptr;

HWND HandleOfWidget(QObject* object)
{
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget()) {
        QVariant handle = w->property("kavroHwnd");
        if (handle.isValid())
            return HWND(handle.toUInt());
    }
    return 0;
}

// Offers key-downs to the application's PreTranslateMessage before the widget
// with the focus gets them, and has the frame of the window a key arrives in ask
// the command route about the items that key is a shortcut of.
class CKeyMessageFilter : public QObject {
public:
    explicit CKeyMessageFilter(CWinApp* app)
        : m_app(app)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            // A window hears it when no widget in it took the key for its own: shortcuts are
            // matched right after, and a disabled item takes no key, so the state of the items
            // the key is a shortcut of is asked now (a click may have changed it since the last
            // idle update).
            auto* window = qobject_cast<QWidget*>(watched);
            if (window && window->isWindow())
                if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(HandleOfWidget(window))))
                    frame->UpdateCommandItemsForKey(static_cast<QKeyEvent*>(event)->key());
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        // Qt hands an ignored key on to the parents, and the window object sees it
        // first: take it once, where it is first delivered to a widget.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        QWidget* focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow())
            return false;
        CMessagePump::Instance().NoteActivity();
        auto* key = static_cast<QKeyEvent*>(event);
        MSG msg { HandleOfWidget(watched), WM_KEYDOWN, VirtualKeyFromQt(key->key()), 1 };
        return m_app->PreTranslateMessage(&msg) != FALSE;
    }

private:
    CWinApp* m_app;
};

} // namespace

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp(const char16_t* appName)
    : m_pszAppName(appName)
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (m_keyFilter && qApp)
        qApp->removeEventFilter(m_keyFilter.get());
    if (g_app == this) {
        g_app = nullptr;
        if (QCoreApplication::instance()) {
            CMessagePump::Instance().SetFilter(nullptr);
            CMessagePump::Instance().SetActivityHook(nullptr);
        }
    }
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

BOOL CWinApp::OnIdle(LONG count)
{
    if (count == 0 && m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

void CWinApp::WinHelp(DWORD_PTR, UINT) { }

void CWinApp::RunIdle()
{
    if (m_inIdle)
        return;
    m_inIdle = true;
    for (LONG count = 0; OnIdle(count); ++count) { }
    m_inIdle = false;
}

void CWinApp::InstallFilters()
{
    auto& pump = CMessagePump::Instance();
    pump.SetFilter([this](MSG& msg) { return PreTranslateMessage(&msg) != FALSE; });
    pump.SetActivityHook([this] { m_idleDue = true; });
    if (auto* qt = qApp; qt && !m_keyFilter) {
        m_keyFilter = std::make_unique<CKeyMessageFilter>(this);
        qt->installEventFilter(m_keyFilter.get());
    }
}

int CWinApp::Run()
{
    InstallFilters();
    QMetaObject::Connection idle;
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())) {
        // Idle work runs when the queue has emptied after some real activity, so
        // idle work that repaints does not keep the loop spinning.
        idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (!m_idleDue)
                return;
            m_idleDue = false;
            RunIdle();
        });
    }
    QApplication::exec();
    QObject::disconnect(idle);
    return ExitInstance();
}

void CWinApp::SplitArgument(const CString& argument, CString& text, bool& isSwitch)
{
    isSwitch = false;
    text = argument;
    if (argument.GetLength() < 2)
        return;
    char16_t lead = argument[0];
    if (lead == u'-') {
        isSwitch = true;
    } else if (lead == u'/') {
        CString rest = argument.Mid(1);
        std::error_code error;
        bool exists = std::filesystem::exists(std::filesystem::path(argument.ToUtf8()), error);
        isSwitch = rest.Find(u'/') < 0 && !exists;
    }
    if (isSwitch)
        text = argument.Mid(1);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    for (size_t i = 0; i < m_arguments.size(); ++i) {
        CString text;
        bool isSwitch = false;
        SplitArgument(m_arguments[i], text, isSwitch);
        info.ParseParam(text.GetString(), isSwitch ? TRUE : FALSE, i + 1 == m_arguments.size() ? TRUE : FALSE);
    }
}

void CWinApp::SetRegistryKey(const CString& key)
{
    m_pszRegistryKey = key;
    m_pszProfileName = m_pszAppName;
}

int AfxWinMain(int argc, char** argv)
{
    std::unique_ptr<QApplication> qtApp;
    if (!QCoreApplication::instance())
        qtApp = std::make_unique<QApplication>(argc, argv);
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;

    std::vector<CString> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(CString::FromUtf8(argv[i]));
    app->SetArguments(std::move(arguments));
    if (argc > 0)
        app->m_pszExeName = CString::FromUtf8(std::filesystem::path(argv[0]).stem().string());
    if (app->m_pszAppName.IsEmpty())
        app->m_pszAppName = app->m_pszExeName;
    CMessageBox::SetTitle(app->m_pszAppName);

    app->InstallFilters();
    int code = 0;
    if (!app->InitInstance()) {
        if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    return code;
}
