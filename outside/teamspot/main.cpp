// KavroTeamSpot, the stand-in for the collaboration product beside the capture program: it holds
// its run-lock file while it runs (so the capture program's link saves snapshots) and consumes
// the snapshot folders under its root, one line for each new snapshot once both of its files
// are there (the document file comes last, whole, by a rename):
//     snapshot <event>/<date and time> <document bytes> <picture bytes>
// It prints "watching" once it holds the lock and ends when its input ends or reads "quit". The
// input line "end" announces its end to the capture program as the product does when it closes:
// the end command posted to each capture main window of the session ("posted end <count>").
//
//     KavroTeamSpot <run-lock file> <snapshot root>
//
// Its installation turns the link on in the machine settings, as the product's does (key
// Software\Tidebreak\TeamSpot: "KavroMode" 1, the run-lock file, the snapshot root and, when
// given, the title's word); removing it turns the link off. A capture program started afterwards
// reads them.
//
//     KavroTeamSpot --install <run-lock file> <snapshot root> [title]
//     KavroTeamSpot --uninstall

#include "platform/system/MessageEndpoint.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/SessionAtoms.h"
#include "platform/system/SessionWindowClasses.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex g_output;

void Say(const std::string& line)
{
    std::lock_guard lock(g_output);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The product's end command to the capture program's main windows; how many took it.
int PostEndCommand()
{
    const std::uint16_t message = kavro::CSessionAtoms::Add(u"Kavro_IPC_CmdMsg");
    if (message == 0)
        return 0;
    int posted = 0;
    for (const std::uint32_t window : kavro::CSessionWindowClasses::Find(u"TavrinClientClass"))
        posted += kavro::PostRemoteMessage(kavro::MakeWindowMessage(window, message, 0xA5C00001u, 1)) ? 1 : 0;
    return posted;
}

// Snapshots seen complete, by their folder below the root.
void ReportNewSnapshots(const fs::path& root, std::set<fs::path>& seen, bool report)
{
    std::error_code error;
    for (const auto& event : fs::directory_iterator(root, error)) {
        if (!event.is_directory(error))
            continue;
        std::error_code inner;
        for (const auto& dated : fs::directory_iterator(event.path(), inner)) {
            const fs::path relative = event.path().filename() / dated.path().filename();
            if (seen.count(relative))
                continue;
            std::error_code size;
            const auto document = fs::file_size(dated.path() / "kavro_save.wbd", size);
            if (size)
                continue;
            const auto picture = fs::file_size(dated.path() / "kavro_save.png", size);
            if (size)
                continue;
            seen.insert(relative);
            if (!report)
                continue;
            Say("snapshot " + relative.string() + " " + std::to_string(document) + " " + std::to_string(picture));
        }
    }
}

constexpr char16_t kLinkKey[] = u"Software\\Tidebreak\\TeamSpot";

std::u16string Wide(const fs::path& path) { return fs::absolute(path).u16string(); }

int Install(const fs::path& lockFile, const fs::path& root, const char* title)
{
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    bool stored = machine.SetString(kLinkKey, u"TeamSpotRunLockFile", Wide(lockFile))
        && machine.SetString(kLinkKey, u"KavroSaveRoot", Wide(root));
    if (stored && title)
        stored = machine.SetString(kLinkKey, u"KavroTitleString", fs::path(title).u16string());
    else if (stored)
        machine.DeleteValue(kLinkKey, u"KavroTitleString");
    stored = stored && machine.SetDword(kLinkKey, u"KavroMode", 1);
    if (!stored) {
        std::fprintf(stderr, "KavroTeamSpot: cannot write the machine settings %s\n", machine.HiveFile().c_str());
        return 1;
    }
    Say("installed");
    return 0;
}

int Uninstall()
{
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    if (machine.KeyExists(kLinkKey) && !machine.DeleteKey(kLinkKey)) {
        std::fprintf(stderr, "KavroTeamSpot: cannot write the machine settings %s\n", machine.HiveFile().c_str());
        return 1;
    }
    Say("uninstalled");
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
        "usage: KavroTeamSpot <run-lock file> <snapshot root>\n"
        "       KavroTeamSpot --install <run-lock file> <snapshot root> [title]\n"
        "       KavroTeamSpot --uninstall\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--install")
        return argc == 4 || argc == 5 ? Install(argv[2], argv[3], argc == 5 ? argv[4] : nullptr) : Usage();
    if (first == "--uninstall")
        return argc == 2 ? Uninstall() : Usage();
    if (argc != 3 || first.rfind("--", 0) == 0)
        return Usage();
    const fs::path lockFile = argv[1];
    const fs::path root = argv[2];
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "KavroTeamSpot: cannot hold %s\n", lockFile.c_str());
        return 1;
    }
    std::error_code error;
    fs::create_directories(root, error);

    std::atomic<bool> done { false };
    std::thread input([&done] {
        std::string line;
        while (std::getline(std::cin, line) && line != "quit")
            if (line == "end")
                Say("posted end " + std::to_string(PostEndCommand()));
        done = true;
    });
    std::set<fs::path> seen;
    // Earlier runs' snapshots are not news.
    ReportNewSnapshots(root, seen, false);
    Say("watching");
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ReportNewSnapshots(root, seen, true);
    }
    input.join();
    ::close(fd);
    return 0;
}
