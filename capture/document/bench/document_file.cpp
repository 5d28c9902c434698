// Saving and opening a large document: 100 pages of strokes with 5,000,000 points in all.
// Reports the time per operation and the process's peak resident memory (VmHWM) after it;
// run one benchmark per process (--benchmark_filter) for a peak that belongs to it alone.

#include "capture/document/DocFileHeader.h"
#include "capture/document/PageArray.h"
#include "capture/document/WBDoc.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/base/Archive.h"
#include "platform/base/File.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPages = 100;
constexpr int kPointsPerStroke = 500;
constexpr int kTotalPoints = 5'000'000;
constexpr int kStrokesPerPage = kTotalPoints / kPages / kPointsPerStroke;

double PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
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

std::string DocumentPath()
{
    static const std::string path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("kavro-doc-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return (folder / "large.wbd").string();
    }();
    return path;
}

// Written by a child process, so that building the document in memory does not count in the
// peak memory of the benchmarks that open it.
void EnsureFile()
{
    if (std::filesystem::exists(DocumentPath()))
        return;
    const pid_t child = ::fork();
    if (child == 0) {
        CWBDoc doc;
        Fill(doc);
        ::_exit(doc.SavePagesToFile(CString::FromUtf8(DocumentPath()), nullptr, false, true) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
}

void BM_Save(benchmark::State& state)
{
    CWBDoc doc;
    Fill(doc);
    const CString path = CString::FromUtf8(DocumentPath());
    for (auto _ : state)
        if (!doc.SavePagesToFile(path, nullptr, false, true))
            state.SkipWithError("save failed");
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(DocumentPath())) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

void BM_OpenWhole(benchmark::State& state)
{
    EnsureFile();
    const CString path = CString::FromUtf8(DocumentPath());
    for (auto _ : state) {
        CWBDoc doc;
        if (!doc.OnOpenDocument(path) || doc.GetPageCount() != kPages)
            state.SkipWithError("open failed");
    }
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

// What showing page 1 needs: the header and the first page record, nothing after them.
void BM_OpenToFirstPage(benchmark::State& state)
{
    EnsureFile();
    const CString path = CString::FromUtf8(DocumentPath());
    for (auto _ : state) {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load, 4096);
        CString creator;
        ReadDocFileHeader(ar, creator);
        BYTE fixed[2 + 4 + 4 + 2 + 4 + 4 + 4];
        ar.EnsureRead(fixed, sizeof fixed);
        ar.ReadCount();
        WORD hasMaster = 0;
        ar >> hasMaster;
        CPageArray pages;
        pages.LoadPages(ar, 1, 0, 0, false);
        benchmark::DoNotOptimize(pages.GetAt(0));
    }
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

} // namespace

BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenWhole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(std::filesystem::path(DocumentPath()).parent_path());
    return 0;
}
