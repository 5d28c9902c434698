/*
 * Finds the program file for a suite id and starts it as a child process. StartSuiteApp looks for
 * a window of the id first and asks SuiteAppProgram for a path only when there is none, so a
 * program already running needs no file lookup. The path comes from the registry on every call, or
 * from this program's own folder as the fallback.
 */
#include "frontend/SuiteAppLauncher.h"

#include "common/InterAppComm.h"
#include "platform/system/RegistryStore.h"

#include <array>
#include <string_view>
#include <system_error>

namespace {

struct SSuiteProgram {
    const char* file;
    const char16_t* uninstallKey; // null: beside this program only
};

// The position in this table is the application id, so reordering entries changes which program an
// id starts.
constexpr std::array<SSuiteProgram, 7> kPrograms { {
    { "Quosta", nullptr },
    { "Pindrel", u"Pindrel_is1" },
    { "Ostrel", nullptr },
    { "Tavrin", u"Tavrin_is1" },
    { "Pelsor", nullptr },
    { "Mervane", nullptr },
    { "Hollin", u"Mervane_is1" },
} };

// Ends in a backslash because the key name is appended directly.
constexpr std::u16string_view kUninstallKeyRoot = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr size_t kMaxInstallLocationUnits = 200; // 400 bytes

// The error_code overload makes a missing or unreachable path give false instead of an exception.
bool IsReadableFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Writes each unit in UTF-8 form by its size: 0x41 stays one byte, while 0xE9 becomes 0xC3 0xA9.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text) {
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

} // namespace

std::optional<std::filesystem::path> SuiteAppProgram(std::int32_t appId)
{
    // Checked while still signed: cast first, an id of -1 would become a huge index.
    if (appId < 0 || appId >= static_cast<std::int32_t>(kPrograms.size()))
        return std::nullopt;
    const SSuiteProgram& program = kPrograms[static_cast<size_t>(appId)];
    if (program.uninstallKey) {
        kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
        auto location = machine.GetString(std::u16string(kUninstallKeyRoot) + program.uninstallKey, u"InstallLocation");
        // A missing, empty or overlong location, or one whose folder lacks the file, falls through
        // to the lookup beside this program.
        if (location && !location->empty() && location->size() <= kMaxInstallLocationUnits) {
            std::filesystem::path path = std::filesystem::path(Narrow(*location)) / program.file;
            if (IsReadableFile(path))
                return path;
        }
    }
    std::filesystem::path beside = kavro::CurrentExecutablePath().parent_path() / program.file;
    if (!IsReadableFile(beside))
        return std::nullopt;
    return beside;
}

SSuiteAppStartResult StartSuiteApp(std::int32_t appId, bool linux, const std::vector<std::string>& arguments)
{
    SSuiteAppStartResult result;
    if (HWND window = FindAppWindow(appId)) {
        result.status = ESuiteAppStart::AlreadyRunning;
        result.window = window;
        return result;
    }
    auto program = SuiteAppProgram(appId);
    if (!program) {
        result.status = ESuiteAppStart::NoProgram;
        return result;
    }
    std::vector<std::string> args;
    if (linux)
        args.push_back("-linux");
    args.insert(args.end(), arguments.begin(), arguments.end());
    result.process = kavro::CProcess::Start(*program, args);
    // Process is null exactly when the status is Failed here; otherwise the caller takes ownership
    // of it with the result.
    result.status = result.process ? ESuiteAppStart::Started : ESuiteAppStart::Failed;
    return result;
}
