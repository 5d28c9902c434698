#pragma once
// The "lang" switch of every suite program's command line: "lang=fr",
// "lang:fr", "lang-fr" and "langfr" all give the value "fr". The window layer's
// command-line parser lies above this module, so this class only extracts the
// switch; a program's own parser passes each parameter on to it as well.

#include <string>
#include <string_view>
#include <vector>

namespace KavroLanguageHelper {

class CGeneralAppConfigCmdLineInfo {
public:
    virtual ~CGeneralAppConfigCmdLineInfo() = default;

    // param is one command-line parameter without its leading '-' or '/'
    // when isFlag is set.
    virtual void ParseParam(std::u16string_view param, bool isFlag, bool isLast);
    // Parses a whole command line (argv[1..]), flags being the parameters that
    // begin with '-' or '/'.
    void ParseCommandLine(const std::vector<std::u16string>& args);

    bool HasLanguage() const { return m_hasLanguage; }
    const std::u16string& Language() const { return m_language; }

private:
    bool m_hasLanguage = false;
    std::u16string m_language;
};

// The running process's arguments (argv[1..]).
std::vector<std::u16string> ProcessCommandLine();

} // namespace KavroLanguageHelper
