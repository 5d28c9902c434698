#pragma once
// The class library's command-line reader: finds the document to open and the
// shell command. Programs derive from it to read their own switches.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

class CCommandLineInfo {
public:
    enum ShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    };

    virtual ~CCommandLineInfo() = default;

    // Whether a program's arguments ask for its list of switches ("--help", "-help", "-h", "-?",
    // "/?"), which it prints and ends with status 0, as Linux programs do, before it opens any
    // window.
    static bool AsksForHelp(int argc, const char* const* argv);

    // One parameter, without its leading '/' or '-' when it is a switch.
    virtual void ParseParam(const char16_t* param, BOOL isSwitch, BOOL isLast);

    ShellCommand m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    BOOL m_bShowSplash = TRUE;

protected:
    void ParseParamFlag(const char16_t* param);
    void ParseParamNotFlag(const char16_t* param);
    // After the last parameter: a named file turns "new" into "open".
    void ParseLast(BOOL isLast);
};
