#include "capture/app/CmdLineInfo.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r';
}

bool EqualsNoCase(const CString& text, const char16_t* word) { return text.CompareNoCase(word) == 0; }

// The program's own switches, read and recognised from these tables alone.
// A whole word, which turns its flags on; with a file, the flag says that the next parameter is
// that file.
struct SCmdLineWordSwitch {
    const char16_t* name;
    bool CCmdLineInfo::*flag;
    bool CCmdLineInfo::*alsoFlag = nullptr;
    CString CCmdLineInfo::*file = nullptr;
};

constexpr SCmdLineWordSwitch kCmdLineWordSwitches[] = {
    { u"multiple", &CCmdLineInfo::m_bMultiple },
    { u"hostnokavro", &CCmdLineInfo::m_bHostNoKavro },
    { u"join", &CCmdLineInfo::m_bJoin },
    { u"dosplash", &CCmdLineInfo::m_bSplashForced },
    { u"nosplash", &CCmdLineInfo::m_bSplashOff },
    { u"openrawdata", &CCmdLineInfo::m_bRawDataFilePending, nullptr, &CCmdLineInfo::m_strRawDataFile },
    { u"dumpoutputnwdata", &CCmdLineInfo::m_bDumpFilePending, &CCmdLineInfo::m_bNetworkDump,
        &CCmdLineInfo::m_strDumpFile },
    { u"menudescription", &CCmdLineInfo::m_bMenuDescriptionPending, nullptr, &CCmdLineInfo::m_strMenuDescriptionFile },
    { u"DuzuvIvoGroupFile", &CCmdLineInfo::m_bGroupFilePending, nullptr, &CCmdLineInfo::m_strGroupFile },
    { u"linux", &CCmdLineInfo::m_bLinux },
};

// A word and a number, kept between min and max.
struct SCmdLineNumberSwitch {
    const char16_t* name;
    DWORD CCmdLineInfo::*value;
    DWORD min;
    DWORD max;
};

constexpr SCmdLineNumberSwitch kCmdLineNumberSwitches[] = {
    { u"maxmetafile", &CCmdLineInfo::m_nMaxMetafile, 50, 10240 },
    { u"blocksize", &CCmdLineInfo::m_nBlockSize, 1, 8 },
    { u"bgrpixels", &CCmdLineInfo::m_nBgrPixels, 10, 4000 },
};

bool NamesExistingPath(const CString& text)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(text.ToUtf8()), error);
}

} // namespace

const char* CCmdLineInfo::UsageText()
{
    return "Usage: Tavrin [switch...] [document]\n"
           "Opens the document named (.qsa, .wbd, .qsax, .iwb), else a new one. When Tavrin already runs,\n"
           "the document (and -join) is handed to that copy and this one ends.\n"
           "A switch begins with \"-\" or \"/\", or is the plain word; case does not matter.\n"
           "  -help               show this list and end\n"
           "  -multiple           start another copy even when one runs (each keeps its own recovery copies)\n"
           "  -join               open Join Meeting as the program starts\n"
           "  -nosplash           start without the splash window\n"
           "  -dosplash           show the splash window even with -nosplash\n"
           "  -linux              reach the device service over byte-stream pipes (for older services) and\n"
           "                      keep the gallery's folders for this user alone\n"
           "  -lang=CODE          take the language bundle CODE (de, fr...) where one is installed beside the\n"
           "                      program; this build installs none\n"
           "Accepted for compatibility, with no effect in this build:\n"
           "  -hostnokavro, -maxmetafileN, -blocksizeN, -bgrpixelsN, -openrawdata FILE,\n"
           "  -dumpoutputnwdata FILE, -menudescription FILE, -DuzuvIvoGroupFile FILE\n";
}

bool CCmdLineInfo::IsProgramSwitch(const CString& text)
{
    for (const SCmdLineWordSwitch& word : kCmdLineWordSwitches)
        if (EqualsNoCase(text, word.name))
            return true;
    DWORD unused = 0;
    for (const SCmdLineNumberSwitch& number : kCmdLineNumberSwitches)
        if (ParseNumberSwitch(text, number.name, unused, 0, 0))
            return true;
    return false;
}

bool CCmdLineInfo::ParseNumberSwitch(const CString& text, const char16_t* name, DWORD& value, DWORD min, DWORD max)
{
    CString word(name);
    if (text.GetLength() < word.GetLength() || text.Left(word.GetLength()).CompareNoCase(name) != 0)
        return false;
    const std::u16string& s = text.str();
    size_t i = size_t(word.GetLength());
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    size_t digits = i;
    // Large numbers saturate rather than wrap, so they clamp to max. A sign is
    // not part of the number: "-1" must not wrap round to a huge count.
    unsigned long long number = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        number = std::min<unsigned long long>(number * 10 + unsigned(s[i] - u'0'), 0xFFFFFFFFull);
        ++i;
    }
    if (i == digits)
        return false;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    if (i != s.size())
        return false;
    value = DWORD(std::clamp<unsigned long long>(number, min, max));
    return true;
}

void CCmdLineInfo::ParseParam(const char16_t* param, BOOL isSwitch, BOOL isLast)
{
    // Whatever takes the parameter, the reader's last-parameter step still runs,
    // so a document named earlier is opened even when the last parameter is a
    // file switch's file or a switch the reader never sees.
    struct LastStep {
        CCmdLineInfo* self;
        BOOL isLast;
        ~LastStep() { self->ParseLast(isLast); }
    } last { this, isLast };

    // The parameter is the file a file switch before it waits for; a switch cancels the wait
    // and is read as a switch.
    for (const SCmdLineWordSwitch& word : kCmdLineWordSwitches) {
        if (!word.file || !(this->*word.flag))
            continue;
        this->*word.flag = false;
        if (!isSwitch) {
            this->*word.file = param;
            return;
        }
    }

    CString text(param);
    // Launchers and shortcuts often give the program's switches without a dash ("Tavrin
    // nosplash"); such a word is a switch, not a document to open, unless a file of that name
    // is there.
    if (!isSwitch && IsProgramSwitch(text) && !NamesExistingPath(text))
        isSwitch = TRUE;
    if (!isSwitch) {
        CCommandLineInfo::ParseParam(param, isSwitch, isLast);
        return;
    }
    // Printing and DDE requests from the command line do nothing here.
    if (!EqualsNoCase(text, u"dde") && !EqualsNoCase(text, u"pt") && !EqualsNoCase(text, u"p"))
        CCommandLineInfo::ParseParam(param, isSwitch, isLast);

    for (const SCmdLineWordSwitch& word : kCmdLineWordSwitches)
        if (EqualsNoCase(text, word.name)) {
            this->*word.flag = true;
            if (word.alsoFlag)
                this->*word.alsoFlag = true;
            return;
        }
    for (const SCmdLineNumberSwitch& number : kCmdLineNumberSwitches)
        if (ParseNumberSwitch(text, number.name, this->*number.value, number.min, number.max))
            return;
}
