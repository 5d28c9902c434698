#pragma once
// The capture program's command line: the class library's reader (document to
// open, shell command) plus the program's own switches. Read once at start-up;
// the application copies the values into its members.

#include "platform/ui/CommandLineInfo.h"

class CCmdLineInfo : public CCommandLineInfo {
public:
    CCmdLineInfo() = default;

    void ParseParam(const char16_t* param, BOOL isSwitch, BOOL isLast) override;

    // When text begins with name (ignoring case) and the rest is an unsigned
    // decimal number with nothing but blanks around it, stores the number
    // raised to min or lowered to max and returns true; else value stays.
    static bool ParseNumberSwitch(const CString& text, const char16_t* name, DWORD& value, DWORD min, DWORD max);
    // Whether text, without its dash or slash, is one of the program's own switches.
    static bool IsProgramSwitch(const CString& text);
    // What "Tavrin --help" prints: the switches and what each does in this program.
    static const char* UsageText();

    bool m_bMultiple = false;
    bool m_bHostNoKavro = false;
    bool m_bJoin = false;
    bool m_bSpare = false;
    bool m_bSplashForced = false;
    bool m_bSplashOff = false;
    DWORD m_nMaxMetafile = 10240;
    DWORD m_nBlockSize = 1;
    DWORD m_nBgrPixels = 700;
    CString m_strRawDataFile;
    bool m_bDumpFilePending = false;
    CString m_strDumpFile;
    CString m_strMenuDescriptionFile;
    CString m_strGroupFile;
    bool m_bLinux = false;
    bool m_bRawDataFilePending = false;
    bool m_bNetworkDump = false;
    bool m_bMenuDescriptionPending = false;
    bool m_bGroupFilePending = false;
};
