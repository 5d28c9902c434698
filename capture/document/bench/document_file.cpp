// Saving and opening a large document: 100 pages of strokes with 5,000,000 points in all.
// Prints, with the machine's load:
//  - the save, its processor time, and the same bytes written crash-safe in one go beside it
//    (the disk's own part: one write, its sync, the rename and the folder's sync), what of the
//    save lies above that, and the processor time of making the bytes with no file under them;
//    the file each replaces is freed on a thread of its own after the commit, and each step is
//    timed once that has ended;
//    the folder's file system beside it (a memory file system measures no disk);
//  - an open as the program does it: until page 1 is there (the other pages then come from a
//    worker), and until the last page is there;
//  - the same open reading every page before it returns, for comparison, and the ratio of the
//    two opens' processor time (the whole process's: the worker's reading and the interface
//    thread's taking of the pages both count), the interface thread's part of it, the page
//    faults of each, and each pair of opens as measured, so the spread shows. The opens are taken
//    in turns; from the second on, each takes the large pages the document before it gave back,
//    as a person opening one document after another does. Both kinds start alike: the caches are
//    swept before each, so neither finds the last document's memory in its processor's cache (the
//    up-front read runs on the thread that freed it, the worker seldom), and the medians leave out
//    the first opens, one for each thread of the job system, whose first reading makes its heap,
//    as the interface thread's was made long before: those, the first open of the process, whose
//    memory is all new, and pairs taken in turns without the sweep are printed apart;
//    both reads of a pair run on one processor, a pair on each processor in turn: on this virtual
//    machine the same reading, with the same instructions, takes up to half as long again on some
//    processors as on others, and which they are changes from minute to minute; the interface
//    thread keeps to one processor for a run while the workers move, so the kinds were compared
//    across processors and the ratio fell on either side of 1 by run. The medians of each
//    processor, and pairs where the system places the job threads, are printed beside them;
//  - the process's memory in large pages after each background open, and the system's count of
//    large pages it could not give (both kinds read into the same kept large pages);
//  - the memory the open adds at its peak, against the file's size.
// Usage: bench_document_file [pairs] [folder]   (pairs default to two on each processor; the folder
// defaults to the temporary one)
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/base/Archive.h"
#include "platform/base/AtomicFile.h"
#include "platform/system/BackgroundCall.h"
#include "platform/system/JobSystem.h"
#include "platform/system/testing/BenchClock.h"
#include "platform/system/testing/BusyThreads.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/magic.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using kavro::bench::Ms;

using Clock = std::chrono::steady_clock;

constexpr int kPages = 100;
constexpr int kPointsPerStroke = 500;
constexpr int kTotalPoints = 5'000'000;
constexpr int kStrokesPerPage = kTotalPoints / kPages / kPointsPerStroke;
// Saves, each with the floor beside it: the disk's time moves with other programs' writes.
constexpr int kSaves = 9;

// Processor time of the whole process: what the machine's other work does not change.
double ProcessorMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// Page faults of the whole process so far.
long MinorFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double StatusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::char_traits<char>::length(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::strtod(line.c_str() + length, nullptr) / 1024.0;
    return 0;
}

// The peak resident size starts again from the present one.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

void Fill(CWBDoc& doc)
{
    doc.OnNewDocument();
    for (int p = 0; p < kPages; ++p) {
        if (p > 0)
            doc.AppendNewPage();
        CPage* page = doc.GetCurrentPage();
        for (int s = 0; s < kStrokesPerPage; ++s) {
            auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 3, 0x203040, s, p);
            for (int i = 1; i < kPointsPerStroke; ++i)
                stroke->AddPoint(static_cast<float>(s + i * 0.5), static_cast<float>(p + (i % 97) * 1.25));
            page->GetObjects().Add(stroke);
        }
    }
}

// The file at path written again with the crash-safe file's steps but no document around it:
// one write of its bytes, the sync, the rename and the folder's sync. Returns the milliseconds.
double CopyFloorMs(const CString& path)
{
    std::vector<char> bytes(static_cast<size_t>(std::filesystem::file_size(path.ToUtf8())));
    std::ifstream(path.ToUtf8(), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const CString copy = path + CString(u".floor");
    const auto start = Clock::now();
    CAtomicFile file;
    // As the document's save does, so that neither pays for freeing the file it replaces.
    file.SetReleaseReplaced(kavro::CBackgroundThreads::Run);
    if (!file.Open(copy, CFile::modeCreate | CFile::modeWrite))
        return 0;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Commit();
    return Ms(Clock::now() - start);
}

// Descriptors the process has open.
long OpenDescriptors()
{
    return static_cast<long>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// The saves here let a large replaced file go on a background thread: the next step is
// timed once it has, so that freeing the old file's blocks does not fall on it.
void WaitForReplacedFilesLetGo(long descriptors)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (OpenDescriptors() > descriptors && Clock::now() < deadline)
        std::this_thread::yield();
}

// A file that keeps nothing: the document's bytes made without a disk under them.
class CDiscardFile : public CFile {
public:
    void Write(const void*, UINT count) override { m_bytes += count; }
    void Flush() override { }
    void Close() override { }
    void Abort() override { }
    ULONGLONG GetPosition() const override { return m_bytes; }
    ULONGLONG GetLength() const override { return m_bytes; }

private:
    ULONGLONG m_bytes = 0;
};

// Processor time of making the document's bytes alone, in the save's own buffer size.
double SerialiseProcessorMs(CWBDoc& doc)
{
    CDiscardFile file;
    const double start = kavro::bench::ThreadProcessorMs();
    CArchive ar(&file, CArchive::store, 1024 * 1024);
    doc.Serialize(ar);
    ar.Close();
    return kavro::bench::ThreadProcessorMs() - start;
}

// What kind of file system holds the folder: a memory one (tmpfs) measures no disk.
const char* FileSystemOf(const std::filesystem::path& folder)
{
    struct statfs info { };
    if (::statfs(folder.c_str(), &info) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
        return "ext4 (or ext2/3)";
    case TMPFS_MAGIC:
        return "tmpfs (memory, no disk)";
    case BTRFS_SUPER_MAGIC:
        return "btrfs";
    case XFS_SUPER_MAGIC:
        return "xfs";
    case OVERLAYFS_SUPER_MAGIC:
        return "overlay";
    default:
        return "other";
    }
}

// Larger than the processors' caches together.
constexpr size_t kCacheSweepBytes = size_t { 128 } << 20;

// Writes a byte in every cache line of sweep, so that the caches hold it and nothing else.
// Without it the up-front read, on the thread that freed the last document, found that memory
// in its own processor's caches, where the worker, on another processor, could not.
void SweepCaches(std::vector<char>& sweep)
{
    static char round = 0;
    ++round;
    for (size_t i = 0; i < sweep.size(); i += 64)
        sweep[i] = round;
    // Kept: the writes are what empties the caches.
    asm volatile("" : : "r"(sweep.data()) : "memory");
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The number on a line "name value" or "Name: value kB" of a /proc file, or -1.
long ProcField(const char* file, const char* field)
{
    std::ifstream in(file);
    std::string line;
    const size_t length = std::char_traits<char>::length(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && (line[length] == ':' || line[length] == ' '))
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return -1;
}

// The processors the benchmark may run on.
std::vector<int> AllowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set))
                processors.push_back(i);
    return processors;
}

// Holds the interface thread (this one) to one processor and every other thread of the process,
// the job system's among them, to another (or the same); gives them all the allowed ones back when
// it goes.
class CProcessorHold {
public:
    CProcessorHold(const std::vector<int>& allowed, int interfaceProcessor, int otherProcessor)
        : m_allowed(allowed)
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            const auto thread = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(thread == ::getpid() ? interfaceProcessor : otherProcessor, &set);
            if (::sched_setaffinity(thread, sizeof set, &set) == 0)
                m_threads.push_back(thread);
        }
    }
    ~CProcessorHold()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int processor : m_allowed)
            CPU_SET(processor, &set);
        for (pid_t thread : m_threads)
            ::sched_setaffinity(thread, sizeof set, &set);
    }
    CProcessorHold(const CProcessorHold&) = delete;
    CProcessorHold& operator=(const CProcessorHold&) = delete;

private:
    const std::vector<int>& m_allowed;
    std::vector<pid_t> m_threads;
};

// What the opens measured, one entry a pair.
struct SOpens {
    std::vector<double> firstPage, whole, plain, wholeProcessor, plainProcessor, wholeInterface, plainInterface,
        wholeFaults, plainFaults;
    std::vector<int> processor; // both reads' processor, or -1 where the system placed them
    std::vector<int> plainEndedOn; // the processor each up-front read ended on
    std::vector<long> largePagesKb; // the process's memory in large pages after the background open
    double peakMb = 0; // of the last background open
};

// The processor time of the background and up-front reads: their medians, the ratio, and
// each pair (no line end).
void PrintProcessorPairs(const SOpens& opens)
{
    std::printf("%.1f / %.1f ms of processor time, %.2f x; each:", Median(opens.wholeProcessor),
        Median(opens.plainProcessor), Median(opens.wholeProcessor) / Median(opens.plainProcessor));
    for (size_t i = 0; i < opens.wholeProcessor.size(); ++i)
        std::printf("%s %.1f / %.1f", i == 0 ? "" : ",", opens.wholeProcessor[i], opens.plainProcessor[i]);
    std::printf(" ms");
}

// Where a pair's reads run: both reading threads on one processor, the interface thread on
// another while a worker reads.
struct SPlacement {
    const std::vector<int>* allowed = nullptr; // null: where the system places them
    int reader = -1;
    int other = -1;
};

// Opens path as the program does (page 1, then the rest from a worker), then reading every page
// up front, each after sweeping the caches when sweep is given. False with a message on failure.
// The counters an open is measured by, read when it starts; the differences are its cost.
struct SOpenStart {
    Clock::time_point time = Clock::now();
    double processor = ProcessorMs();
    double interface = kavro::bench::ThreadProcessorMs();
    long faults = MinorFaults();

    double Elapsed() const { return kavro::bench::Ms(Clock::now() - time); }
    double Processor() const { return ProcessorMs() - processor; }
    double Interface() const { return kavro::bench::ThreadProcessorMs() - interface; }
    double Faults() const { return static_cast<double>(MinorFaults() - faults); }
};

bool OpenPair(const CString& path, std::vector<char>* sweep, SOpens& into, SPlacement placement = {})
{
    std::optional<CProcessorHold> hold;
    into.processor.push_back(placement.allowed ? placement.reader : -1);
    {
        CWBDoc doc;
        doc.SetReadsPagesInBackground(true);
        if (placement.allowed)
            hold.emplace(*placement.allowed, placement.other, placement.reader);
        if (sweep)
            SweepCaches(*sweep);
        const SOpenStart start;
        if (!doc.OnOpenDocument(path) || doc.GetPageCount() < 1) {
            std::fprintf(stderr, "open failed\n");
            return false;
        }
        into.firstPage.push_back(start.Elapsed());
        while (doc.IsReadingPages())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        into.whole.push_back(start.Elapsed());
        into.wholeProcessor.push_back(start.Processor());
        into.wholeInterface.push_back(start.Interface());
        into.wholeFaults.push_back(start.Faults());
        into.peakMb = StatusMegabytes("VmHWM:");
        into.largePagesKb.push_back(ProcField("/proc/self/smaps_rollup", "AnonHugePages"));
        if (doc.GetPageCount() != kPages) {
            std::fprintf(stderr, "open read %d pages\n", doc.GetPageCount());
            return false;
        }
    }
    CWBDoc doc;
    if (placement.allowed) {
        hold.reset();
        hold.emplace(*placement.allowed, placement.reader, placement.other);
    }
    if (sweep)
        SweepCaches(*sweep);
    const SOpenStart start;
    if (!doc.OnOpenDocument(path) || doc.GetPageCount() != kPages) {
        std::fprintf(stderr, "plain open failed\n");
        return false;
    }
    into.plain.push_back(start.Elapsed());
    into.plainProcessor.push_back(start.Processor());
    into.plainInterface.push_back(start.Interface());
    into.plainFaults.push_back(start.Faults());
    into.plainEndedOn.push_back(::sched_getcpu());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    const std::vector<int> processors = AllowedProcessors();
    const int processorCount = std::max(1, static_cast<int>(processors.size()));
    const int opens = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 2 * processorCount;
    const std::filesystem::path parent
        = argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const auto folder = parent / ("kavro-doc-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const CString path = CString::FromUtf8((folder / "large.wbd").string());
    std::printf("document of %d pages, %d points (load %s), saved in %s on %s\n", kPages, kTotalPoints,
        kavro::bench::MachineLoad().c_str(), folder.c_str(), FileSystemOf(folder));

    // Built and saved by a child, so that the document in memory is no part of this process.
    const pid_t child = ::fork();
    if (child == 0) {
        CWBDoc doc;
        Fill(doc);
        std::vector<double> saves, saveProcessor, floors, serialise;
        const long descriptors = OpenDescriptors();
        for (int i = 0; i < kSaves; ++i) {
            const auto start = Clock::now();
            const double processorStart = ProcessorMs();
            if (!doc.SavePagesToFile(path, nullptr, false, true))
                ::_exit(1);
            saves.push_back(Ms(Clock::now() - start));
            saveProcessor.push_back(ProcessorMs() - processorStart);
            WaitForReplacedFilesLetGo(descriptors);
            // The machine's floor, taken in turns with the saves: the file's bytes written
            // as they are, in one go, with the same crash-safe steps.
            floors.push_back(CopyFloorMs(path));
            WaitForReplacedFilesLetGo(descriptors);
            serialise.push_back(SerialiseProcessorMs(doc));
        }
        const double save = Median(saves);
        const double floor = Median(floors);
        std::printf("save: %.0f ms, %.0f ms of processor time (aim 50 ms); the same bytes written and synced "
                    "crash-safe in one go: %.0f ms, the save %.2f x that (medians of %d)\n",
            save, Median(saveProcessor), floor, save / floor, kSaves);
        std::printf("save above that: %.0f ms; making the bytes alone, with no file under them: %.0f ms of "
                    "processor time (medians of %d)\n",
            save - floor, Median(serialise), kSaves);
        std::printf("each save / its floor:");
        for (size_t i = 0; i < saves.size(); ++i)
            std::printf("%s %.0f / %.0f", i == 0 ? "" : ",", saves[i], floors[i]);
        std::printf(" ms\n");
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the document could not be saved\n");
        return 1;
    }
    const double fileMb = static_cast<double>(std::filesystem::file_size(path.ToUtf8())) / (1024.0 * 1024.0);

    // The pairs whose caches are swept compare like with like: see the header.
    std::vector<char> sweep(kCacheSweepBytes);
    SOpens held, swept, unswept;
    std::vector<double> earlyProcessor, earlyPlain;
    double addedMb = 0, firstPageFirst = 0, wholeFirst = 0;
    const long fallbacksBefore = ProcField("/proc/vmstat", "thp_fault_fallback");
    int early = 1; // known once the first open has started the job system's threads
    for (int i = 0; i < early + opens; ++i) {
        if (i >= early) {
            // Taken in turns, so that the machine's load falls on all alike.
            SPlacement placement;
            if (!processors.empty()) {
                const size_t pair = static_cast<size_t>(i - early);
                placement.allowed = &processors;
                placement.reader = processors[pair % processors.size()];
                placement.other = processors[(pair + 1) % processors.size()];
            }
            if (!OpenPair(path, &sweep, held, placement) || !OpenPair(path, &sweep, swept)
                || !OpenPair(path, nullptr, unswept))
                return 1;
            continue;
        }
        const double before = StatusMegabytes("VmRSS:");
        const bool peakReset = ResetPeak();
        SOpens one;
        if (!OpenPair(path, &sweep, one))
            return 1;
        earlyProcessor.push_back(one.wholeProcessor[0]);
        earlyPlain.push_back(one.plainProcessor[0]);
        if (i == 0) {
            firstPageFirst = one.firstPage[0];
            wholeFirst = one.whole[0];
            if (peakReset)
                addedMb = one.peakMb - before;
            early = std::max(1, kavro::CJobSystem::Shared().GetThreadCount() - 1);
        }
    }
    const long fallbacks = ProcField("/proc/vmstat", "thp_fault_fallback") - fallbacksBefore;
    const SOpens& o = held;
    std::printf("open, page 1 there: %.1f ms (aim 100 ms); every page there: %.1f ms, %.1f ms of processor time "
                "(aim 200 ms); reading every page before showing any: %.1f ms, %.1f ms of processor time; the "
                "pages read in the background take %.2f x the processor time of reading them up front (aim 1.2 x; "
                "medians of %d, taken in turns, each open with the caches swept, both reads of a pair on one "
                "processor, a pair on each in turn)\n",
        Median(o.firstPage), Median(o.whole), Median(o.wholeProcessor), Median(o.plain), Median(o.plainProcessor),
        Median(o.wholeProcessor) / Median(o.plainProcessor), opens);
    std::printf("of that processor time, the interface thread's: %.1f ms in the background open, %.1f ms up front; "
                "page faults: %.0f in the background open, %.0f up front (medians)\n",
        Median(o.wholeInterface), Median(o.plainInterface), Median(o.wholeFaults), Median(o.plainFaults));
    std::printf("each open's processor time, in the background (the worker's part) / up front:");
    for (size_t i = 0; i < o.wholeProcessor.size(); ++i)
        std::printf("%s %.1f (%.1f) / %.1f", i == 0 ? "" : ",", o.wholeProcessor[i],
            o.wholeProcessor[i] - o.wholeInterface[i], o.plainProcessor[i]);
    std::printf(" ms\n");
    // Each processor's own level, which both kinds of reading share.
    std::printf("each processor's medians, in the background (the worker's part) / up front:");
    for (int processor : processors) {
        std::vector<double> whole, worker, plain;
        for (size_t i = 0; i < o.processor.size(); ++i)
            if (o.processor[i] == processor) {
                whole.push_back(o.wholeProcessor[i]);
                worker.push_back(o.wholeProcessor[i] - o.wholeInterface[i]);
                plain.push_back(o.plainProcessor[i]);
            }
        if (!whole.empty())
            std::printf(" %d: %.1f (%.1f) / %.1f;", processor, Median(whole), Median(worker), Median(plain));
    }
    std::printf(" ms\n");
    std::printf("where the system places the job threads (the interface thread goes on from where the pair before left "
                "it; each open with the caches swept): ");
    PrintProcessorPairs(swept);
    std::printf("; the processor each of those up-front reads ended on:");
    for (int processor : swept.plainEndedOn)
        std::printf(" %d", processor);
    std::printf("\n");
    const auto [fewestLarge, mostLarge] = std::minmax_element(o.largePagesKb.begin(), o.largePagesKb.end());
    if (fewestLarge != o.largePagesKb.end())
        std::printf("the process's memory in large pages after each background open: %.0f-%.0f MB; large pages the "
                    "system could not give while the opens ran: %ld (its count for every process)\n",
            static_cast<double>(*fewestLarge) / 1024.0, static_cast<double>(*mostLarge) / 1024.0, fallbacks);
    std::printf("without the sweep (the up-front read finds the last document's memory in its own processor's "
                "caches, the worker seldom): ");
    PrintProcessorPairs(unswept);
    std::printf("\n");
    std::printf("not in the medians, the first %d opens, one for each thread of the job system, whose first "
                "reading makes its heap: in the background / up front",
        early);
    for (size_t i = 0; i < earlyProcessor.size(); ++i)
        std::printf("%s %.1f / %.1f", i == 0 ? "" : ",", earlyProcessor[i], earlyPlain[i]);
    std::printf(" ms of processor time; the first of the process, whose memory is all new: page 1 there %.1f ms, "
                "every page there %.1f ms\n",
        firstPageFirst, wholeFirst);
    if (addedMb > 0)
        std::printf("memory the open adds at its peak: %.1f MB for a file of %.1f MB: %.2f x the file (aim 2 x)\n",
            addedMb, fileMb, addedMb / fileMb);
    else
        std::printf("memory: the peak resident size cannot be reset here (file %.1f MB)\n", fileMb);
    std::printf("load after: %s\n", kavro::bench::MachineLoad().c_str());
    std::filesystem::remove_all(folder);
    return 0;
}
