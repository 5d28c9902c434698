// KavroTeamSpot, the stand-in for the collaboration product beside the capture program: it holds
// its run-lock file while it runs (so the capture program's link saves snapshots) and consumes
// the snapshot folders under its root, one line for each new snapshot once both of its files
// are there (the document file comes last, whole, by a rename):
//     snapshot <event>/<date and time> <document bytes> <picture bytes>
// It prints "watching" once it holds the lock and ends when its input ends or reads "quit".
//
//     KavroTeamSpot <run-lock file> <snapshot root>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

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
            std::printf("snapshot %s %llu %llu\n", relative.string().c_str(), (unsigned long long)document,
                (unsigned long long)picture);
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: KavroTeamSpot <run-lock file> <snapshot root>\n");
        return 2;
    }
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
        while (std::getline(std::cin, line) && line != "quit") { }
        done = true;
    });
    std::set<fs::path> seen;
    // Earlier runs' snapshots are not news.
    ReportNewSnapshots(root, seen, false);
    std::printf("watching\n");
    std::fflush(stdout);
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ReportNewSnapshots(root, seen, true);
    }
    input.join();
    ::close(fd);
    return 0;
}
