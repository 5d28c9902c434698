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

// Takes the parameter as a file name when the file switch before it waits for
// one; a switch cancels the wait and is read as a switch.
bool TakePendingFile(bool& pending, CString& file, const char16_t* param, BOOL isSwitch)
{
    if (!pending)
        return false;
    pending = false;
    if (isSwitch)
        return false;
    file = param;
    return true;
}

// The program's switches that stand alone as a whole word.
constexpr const char16_t* kWordSwitches[] = { u"multiple", u"hostnokavro", u"join", u"dosplash", u"nosplash",
    u"openrawdata", u"dumpoutputnwdata", u"menudescription", u"DuzuvIvoGroupFile", u"linux" };

bool NamesExistingPath(const CString& text)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(text.ToUtf8()), error);
}

} // namespace

bool CCmdLineInfo::IsProgramSwitch(const CString& text)
{
    for (const char16_t* word : kWordSwitches)
        if (EqualsNoCase(text, word))
            return true;
    DWORD unused = 0;
    return ParseNumberSwitch(text, u"maxmetafile", unused, 0, 0) || ParseNumberSwitch(text, u"blocksize", unused, 0, 0)
        || ParseNumberSwitch(text, u"bgrpixels", unused, 0, 0);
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

    if (TakePendingFile(m_bRawDataFilePending, m_strRawDataFile, param, isSwitch))
        return;
    if (TakePendingFile(m_bDumpFilePending, m_strDumpFile, param, isSwitch))
        return;
    if (TakePendingFile(m_bMenuDescriptionPending, m_strMenuDescriptionFile, param, isSwitch))
        return;
    if (TakePendingFile(m_bGroupFilePending, m_strGroupFile, param, isSwitch))
        return;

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

    if (EqualsNoCase(text, u"multiple"))
        m_bMultiple = true;
    else if (EqualsNoCase(text, u"hostnokavro"))
        m_bHostNoKavro = true;
    else if (EqualsNoCase(text, u"join"))
        m_bJoin = true;
    else if (EqualsNoCase(text, u"dosplash"))
        m_bSplashForced = true;
    else if (EqualsNoCase(text, u"nosplash"))
        m_bSplashOff = true;
    else if (ParseNumberSwitch(text, u"maxmetafile", m_nMaxMetafile, 50, 10240)) {
    } else if (ParseNumberSwitch(text, u"blocksize", m_nBlockSize, 1, 8)) {
    } else if (ParseNumberSwitch(text, u"bgrpixels", m_nBgrPixels, 10, 4000)) {
    } else if (EqualsNoCase(text, u"openrawdata"))
        m_bRawDataFilePending = true;
    else if (EqualsNoCase(text, u"dumpoutputnwdata")) {
        m_bDumpFilePending = true;
        m_bNetworkDump = true;
    } else if (EqualsNoCase(text, u"menudescription"))
        m_bMenuDescriptionPending = true;
    else if (EqualsNoCase(text, u"DuzuvIvoGroupFile"))
        m_bGroupFilePending = true;
    else if (EqualsNoCase(text, u"linux"))
        m_bLinux = true;
}
