#pragma once
// CWinApp: the one application object of a program over a Qt application. It
// runs the program's start-up (InitInstance), the message pump with idle
// processing (Run) and the shutdown (ExitInstance), and filters keyboard and
// posted messages before they reach their window (PreTranslateMessage).

#include "platform/base/String.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/WinDefs.h"

#include <memory>
#include <vector>

class CCommandLineInfo;
class CWnd;
class QObject;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char16_t* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop until WM_QUIT; returns ExitInstance's code.
    virtual int Run();
    // Idle work after the queue empties: count is 0 the first time; return
    // TRUE for another call before waiting. The default updates the main
    // window's command items at count 0.
    virtual BOOL OnIdle(LONG count);
    // Sees key-downs and posted messages first; TRUE swallows the message.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Shows the help of a topic (command HELP_CONTEXT: data is the topic, 0x20000 + a dialog's
    // template id for a dialog's Help); the program's help book decides the page. By default a
    // program has no help and nothing is shown.
    virtual void WinHelp(DWORD_PTR data, UINT command = 1);

    // Runs ParseParam for every program argument after the program name.
    void ParseCommandLine(CCommandLineInfo& info);
    void SetArguments(std::vector<CString> arguments) { m_arguments = std::move(arguments); }
    const std::vector<CString>& Arguments() const { return m_arguments; }

    // Splits one argument into its text and whether it is a switch: "-x" is a
    // switch; "/x" is one unless it is a path (it holds another '/' or names an
    // existing file), since Linux paths also begin with '/'.
    static void SplitArgument(const CString& argument, CString& text, bool& isSwitch);

    // Settings go under Software\<key>\<profile>; the profile is the app name.
    void SetRegistryKey(const CString& key);

    // Runs the idle handler now, as the pump does before it waits.
    void RunIdle();
    // Routes posted messages and key-downs through PreTranslateMessage.
    void InstallFilters();

    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;
    CString m_pszExeName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;

private:
    std::vector<CString> m_arguments;
    std::unique_ptr<QObject> m_keyFilter;
    bool m_idleDue = true;
    bool m_inIdle = false;
};

CWinApp* AfxGetApp();

// The program's entry: makes the Qt application when there is none, gives the
// arguments to the application object and runs InitInstance, Run and
// ExitInstance. A failed InitInstance destroys the main window (if any) and
// goes straight to ExitInstance.
int AfxWinMain(int argc, char** argv);
