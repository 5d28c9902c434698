/*
 * Gathers the rows of a system report from uname, the host name, the meminfo and mounts files
 * under one root folder, and the file system. SystemRows joins the computer's figures, and
 * ProgramRows lists suite files from this program's folder and the install folders named in the
 * registry. Nothing is cached, so each call reads the current state. A source that cannot be read
 * mostly costs its own rows or leaves a value empty, and the rest of the report still appears.
 */
#include "frontend/SystemReport.h"

#include "common/SuiteVersion.h"
#include "frontend/FrontendStrings.h"
#include "platform/system/MemoryInfo.h"
#include "platform/system/RegistryStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::u16string U16(const std::string& text) { return QString::fromStdString(text).toStdU16String(); }

// Paths with octal escapes in /proc/mounts ("\040" for a blank).
// The suite's own programs and libraries: a folder shared with others (the build's program
// folder holds test programs and stand-ins for outside systems) lists only these.
bool IsSuiteFile(const std::filesystem::directory_entry& entry)
{
    // Names must match exactly, case included, so a library with a version suffix such as
    // libMordax.so.1 is not listed.
    static const std::set<std::string> kSuiteFiles
        = { "Tavrin", "Zentor", "Pelsor", "QuirelHost", "kelvra-recorder", "Rellium", "KavroMetafilePlayer",
              "KavroMoviePlayer", "KavroProxyScript", "libMordax.so", "libKelvra.so", "libQuirel.so" };
    return entry.is_regular_file() && kSuiteFiles.count(entry.path().filename().string()) != 0;
}

} // namespace

CSystemReport::CSystemReport(std::string procRoot)
    : m_root(std::move(procRoot))
{
}

std::u16string CSystemReport::OperatingSystemName()
{
    utsname name {};
    if (::uname(&name) != 0)
        return {};
    // Gives, for example, "Linux 6.1.0 x86_64"; the empty return above leaves the row in place
    // without a value.
    return U16(std::string(name.sysname) + " " + name.release + " " + name.machine);
}

bool CSystemReport::ReadMemory(std::uint64_t& totalKb, std::uint64_t& freeKb) const
{
    const kavro::SMemoryInfo info = kavro::ReadMemoryInfo(m_root + "/meminfo");
    // Both figures or neither: on false the caller's variables keep their old values.
    if (!info.totalKilobytes || !info.availableKilobytes)
        return false;
    totalKb = *info.totalKilobytes;
    freeKb = *info.availableKilobytes;
    return true;
}

std::string CSystemReport::UnescapeMountPath(const std::string& text)
{
    // The bounds test comes first, so a backslash near the end of the text is copied as it stands.
    auto octal = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a whole three-digit octal escape, as the kernel writes them; anything else is
        // taken as it stands.
        if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Each digit carries three bits: "\040" gives 0, 4 << 3 and 0, which is 32, a blank.
            out.push_back(
                static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            // Skips the three digits; the loop's own step passes the backslash.
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<SDiskSpace> CSystemReport::LocalDisks() const
{
    std::vector<SDiskSpace> disks;
    std::ifstream mounts(m_root + "/mounts");
    std::set<std::string> devices;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        // rfind from position 0 can match only at the start, so this keeps devices under /dev/ and
        // drops entries such as proc or tmpfs.
        if (!(fields >> device >> mountPoint) || device.rfind("/dev/", 0) != 0)
            continue;
        // A device mounted twice (bind mounts) is one disk.
        if (!devices.insert(device).second)
            continue;
        // Must be undone before statvfs, which needs the real path: a blank in it is still "\040"
        // here.
        const std::string path = UnescapeMountPath(mountPoint);
        struct statvfs stats { };
        if (::statvfs(path.c_str(), &stats) != 0)
            continue;
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Widening before
        // the multiplication keeps large disks from overflowing: 1000 blocks of 4096 bytes give
        // 4000 KB.
        const std::uint64_t freeBytes = static_cast<std::uint64_t>(stats.f_bavail) * stats.f_frsize;
        disks.push_back({ path, freeBytes / 1024 });
    }
    return disks;
}

std::u16string CSystemReport::FormatKilobytes(std::uint64_t kilobytes, bool frenchUnits)
{
    // The number is neither scaled nor grouped, and only the unit changes: 2048 gives "2048 KB" or
    // "2048 Ko".
    return U16(std::to_string(kilobytes) + (frenchUnits ? " Ko" : " KB"));
}

std::vector<SSystemReportRow> CSystemReport::SystemRows(bool frenchUnits) const
{
    using namespace frontend_strings;
    auto title = [](unsigned id) { return FrontendString(id).toStdU16String(); };
    std::vector<SSystemReportRow> rows;
    rows.push_back({ title(kSysInfoOperatingSystem), OperatingSystemName() });
    // Zero-filled and passed one byte short, so the name stays terminated even when it is cut, and
    // is empty if the call fails.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    rows.push_back({ title(kSysInfoComputerName), U16(host) });
    std::uint64_t total = 0, available = 0;
    // Without both figures the two memory rows are left out rather than shown as zero.
    if (ReadMemory(total, available)) {
        rows.push_back({ title(kSysInfoTotalMemory), FormatKilobytes(total, frenchUnits) });
        rows.push_back({ title(kSysInfoFreeMemory), FormatKilobytes(available, frenchUnits) });
    }
    // Disks have mount points here, not drive letters.
    const QString freeTitle = FrontendString(kSysInfoFreeSpace);
    for (const SDiskSpace& disk : LocalDisks()) {
        // A fresh copy for each disk, as the replacement below uses up the placeholder.
        QString text = freeTitle;
        text.replace(QStringLiteral("Drive %c:"), QString::fromStdString(disk.mountPoint));
        rows.push_back({ text.toStdU16String(), FormatKilobytes(disk.freeKilobytes, frenchUnits) });
    }
    return rows;
}

std::vector<SProgramFileRow> CSystemReport::ProgramRows(const std::string& ownFolder) const
{
    namespace fs = std::filesystem;
    std::vector<fs::path> folders { fs::path(ownFolder) };
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    for (const char16_t* key : { u"Tavrin_is1", u"Pindrel_is1", u"KavroDeviceService_is1", u"Mervane_is1" }) {
        auto location = machine.GetString(
            std::u16string(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + key, u"InstallLocation");
        if (!location || location->empty())
            continue;
        std::error_code error;
        // Unlike canonical, this accepts a folder that no longer exists; such a folder simply
        // yields no rows later.
        const fs::path folder = fs::weakly_canonical(QString::fromStdU16String(*location).toStdString(), error);
        bool listed = false;
        for (const fs::path& known : folders) {
            std::error_code same;
            // Compares the folders themselves, not their spelling, so a link to a listed folder
            // counts as listed. A failed comparison counts as different.
            listed = listed || fs::equivalent(known, folder, same);
        }
        if (!listed)
            folders.push_back(folder);
    }
    std::vector<SProgramFileRow> rows;
    for (const fs::path& folder : folders) {
        std::error_code error;
        std::vector<fs::directory_entry> entries;
        // The error_code forms end the loop on an unreadable folder instead of throwing, and
        // entries found before the error are kept.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (IsSuiteFile(*it))
                entries.push_back(*it);
        // Directory order is unspecified; sorting within each folder keeps the list stable while
        // the folders keep their own order.
        std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.path() < b.path(); });
        for (const auto& entry : entries) {
            SProgramFileRow row;
            row.file = U16(entry.path().filename().string());
            // The suite's constant, not something read from the file, so every row shows the same
            // version.
            row.version = kSuiteVersion;
            const QDateTime written = QFileInfo(QString::fromStdString(entry.path().string())).lastModified();
            // With no valid time the date stays empty and the file is still listed.
            if (written.isValid())
                row.date
                    = QLocale::system().toString(written.toLocalTime().date(), QLocale::ShortFormat).toStdU16String();
            rows.push_back(std::move(row));
        }
    }
    return rows;
}
