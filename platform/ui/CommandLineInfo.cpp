/*
 * Turns parameters, handed one by one to ParseParam, into a shell command, a document name and a
 * printer name. They must come in order with the last one marked, because the meaning of a plain
 * name depends on what was read before it.
 */
#include "platform/ui/CommandLineInfo.h"

#include <cstring>

bool CCommandLineInfo::AsksForHelp(int argc, const char* const* argv)
{
    // Starts at 1 because argv[0] is the program's name; the match is exact, including case.
    for (int i = 1; i < argc; ++i)
        for (const char* help : { "--help", "-help", "-h", "-?", "/?" })
            if (argv[i] && std::strcmp(argv[i], help) == 0)
                return true;
    return false;
}

void CCommandLineInfo::ParseParam(const char16_t* param, BOOL isSwitch, BOOL isLast)
{
    if (isSwitch)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    ParseLast(isLast);
}

void CCommandLineInfo::ParseParamFlag(const char16_t* param)
{
    CString flag(param);
    // Whole flags are compared without case, and a later command replaces an earlier one.
    if (flag.CompareNoCase(u"pt") == 0)
        m_nShellCommand = FilePrintTo;
    else if (flag.CompareNoCase(u"p") == 0)
        m_nShellCommand = FilePrint;
    else if (flag.CompareNoCase(u"dde") == 0)
        m_nShellCommand = FileDDE;
    else if (flag.CompareNoCase(u"Register") == 0 || flag.CompareNoCase(u"Regserver") == 0)
        m_nShellCommand = AppRegister;
    else if (flag.CompareNoCase(u"Unregister") == 0 || flag.CompareNoCase(u"Unregserver") == 0)
        m_nShellCommand = AppUnregister;
    else if (flag.CompareNoCase(u"Embedding") == 0) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (flag.CompareNoCase(u"Automation") == 0) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    }
    // Anything else is not the class library's and is ignored here.
}

void CCommandLineInfo::ParseParamNotFlag(const char16_t* param)
{
    // After "pt", the names "a.txt" and "Laser" become file and printer; without "pt" a second
    // name is dropped.
    if (m_strFileName.IsEmpty())
        m_strFileName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = param;
}

void CCommandLineInfo::ParseLast(BOOL isLast)
{
    if (isLast && m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
}
