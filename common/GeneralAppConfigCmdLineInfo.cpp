/*
 * Finds the language value in command-line parameters and reads the process's own arguments.
 * ParseCommandLine strips one leading '-' or '/' from each argument and passes it to the virtual
 * ParseParam, where a later match replaces an earlier one.
 */
#include "common/GeneralAppConfigCmdLineInfo.h"

#include "platform/base/CodePage.h"

#include <fstream>
#include <iterator>

namespace KavroLanguageHelper {

namespace {

    char16_t Lower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch; }

} // namespace

void CGeneralAppConfigCmdLineInfo::ParseParam(std::u16string_view param, bool, bool)
{
    // Anything shorter cannot hold the four letters, and param[i] below would run past its end.
    if (param.size() < 4)
        return;
    for (size_t i = 0; i < 4; ++i)
        if (Lower(param[i]) != u"lang"[i])
            return;
    std::u16string_view value = param.substr(4);
    // One separator is dropped, no more: "lang==fr" gives "=fr", and a bare "lang" counts as given
    // with an empty value.
    if (!value.empty() && (value[0] == u'-' || value[0] == u':' || value[0] == u'='))
        value.remove_prefix(1);
    m_language = std::u16string(value);
    m_hasLanguage = true;
}

void CGeneralAppConfigCmdLineInfo::ParseCommandLine(const std::vector<std::u16string>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        std::u16string_view arg = args[i];
        bool isFlag = !arg.empty() && (arg[0] == u'-' || arg[0] == u'/');
        if (isFlag)
            arg.remove_prefix(1);
        ParseParam(arg, isFlag, i + 1 == args.size());
    }
}

std::vector<std::u16string> ProcessCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> args;
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        // Argument 0 is passed over; an empty argument is kept as an empty string.
        if (!first)
            args.push_back(kavro::Utf8ToUtf16(std::string_view(all).substr(start, end - start)));
        first = false;
        start = end + 1;
    }
    return args;
}

} // namespace KavroLanguageHelper
