// Timing program: a meeting archived by the stand-in server on loopback is retrieved into a
// new document: a 100-page meeting of 5,000,000 stroke points, from the retrieve command
// (look-up, password check, download address) through the download to the document holding
// every page and point. Prints the figure, the aim and the machine's load.
// Usage: meetdoc_archive_bench [points per page (default 50000)]

#include "BenchMeeting.h"
#include "platform/system/testing/BenchClock.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/MeetingArchiveRequests.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/meetings/ArchiveDownload.h"
#include "capture/meetings/ArchiveExchange.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kavro::meetings;
using namespace kavro::meetings::road;
using Clock = std::chrono::steady_clock;

namespace {

using kavro::bench::Ms;

// Answers the archive dialog with a fixed record and waits for the server's answer.
struct SArchiveAnswers : IMeetingDialogs, IArchiveCommandsRecipient {
    bool RunHostDialog(IServerSettingsStore&) override { return false; }
    bool RunJoinDialog(IServerSettingsStore&, CString&, CString&) override { return false; }
    void RunServersDialog(IServerSettingsStore&) override { }
    void ShowChat(CWBDoc&) override { }
    bool IsChatShown() const override { return false; }
    // Supplies the record that ArchiveMeeting in main archives under. The name and password must
    // stay equal to the ones main later passes to Retrieve, or the look-up would ask for a
    // different meeting.
    bool RunArchiveDialog(CArchiveCommandsSender&, SMeetingRecord& r) override
    {
        r.name = u"Bench archive";
        r.passwordRequired = r.codeRequired = true;
        r.password = r.code = u"secret1";
        // Five days ahead of now in seconds: 5 * 86400 = 432000.
        r.expiry = std::time(nullptr) + 5 * 86400;
        return true;
    }
    // Makes this object the sender's recipient for the length of the wait, then puts the former
    // recipient back whether or not a reply came. Clearing got first keeps an earlier reply from
    // ending the wait at once. Since a non-empty got is the signal, a timeout hands back an empty
    // reply.
    EArchiveWait WaitForArchiveReply(CArchiveCommandsSender& s, uint8_t, int, int, std::vector<uint8_t>& reply) override
    {
        got.clear();
        auto* before = s.SetRecipient(this);
        const bool ok = WaitFor([&] { return !got.empty(); });
        s.SetRecipient(before);
        reply = got;
        return ok ? EArchiveWait::kReply : EArchiveWait::kTimedOut;
    }
    // Copies the bytes because a span doesn't own them and WaitForArchiveReply reads them after
    // this call has returned.
    void OnArchiveCommand(std::span<const uint8_t> m) override { got.assign(m.begin(), m.end()); }
    std::vector<uint8_t> got;
};

// Keeps what the exchange reports so that main can poll it: finished ends the wait, location and
// size feed the download, and message is printed on a refusal.
struct SPage : CArchiveExchange::IPage {
    void ShowMessage(const std::u16string& text) override { message = text; }
    void OnReadyToDownload(const std::u16string& where, uint32_t bytes) override
    {
        location = where;
        size = bytes;
    }
    void OnFinished() override { finished = true; }
    std::u16string message;
    std::u16string location;
    uint32_t size = 0;
    bool finished = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pointsPerPage = argc > 1 ? std::atoi(argv[1]) : 50000;
    // Declared before the server so that it is destroyed after it; the directory outlives the
    // process that writes there.
    QTemporaryDir folder;
    CRelliumProcess server;
    if (!server.Start({ "--archive", folder.path() })) {
        std::fprintf(stderr, "Rellium did not start\n");
        return 1;
    }
    SArchiveAnswers answers;
    IMeetingDialogs::Install(&answers);

    SDocParticipant host(server.port, u"Host");
    CWBDoc& h = *host.doc;
    // Counted from the drawn document, not computed from the argument, because strokes come in
    // whole lengths of 500: an argument of 700 gives two strokes, so 1000 points a page.
    const size_t total = DrawBenchDocument(host, pointsPerPage);
    CString error;
    if (!h.Meeting().HostMeeting(error) || !WaitFor([&] { return h.Meeting().IsUploadFinished(); }, 600000)) {
        std::fprintf(stderr, "hosting failed\n");
        return 1;
    }
    // The request has to be taken while the meeting is still running; EndMeeting follows only once
    // IsArchiveRequested confirms it.
    h.Meeting().Archive().ArchiveMeeting();
    if (!h.Meeting().Archive().IsArchiveRequested()) {
        std::fprintf(stderr, "the archive request was not taken\n");
        return 1;
    }
    h.Meeting().EndMeeting();
    // The index file in the server's folder is the sign that the archive can be looked up, so
    // retrieval doesn't start before it exists.
    if (!WaitFor([&] { return QFile::exists(folder.path() + "/index.json"); }, 600000)) {
        std::fprintf(stderr, "the meeting was not archived\n");
        return 1;
    }

    // A second participant with its own document, so the pages counted at the end are not the
    // host's. It is set up before the clock starts.
    SDocParticipant reader(server.port, u"Reader");
    SPage page;
    CArchiveExchange exchange(static_cast<IServerSettingsStore*>(&reader.settings), page);
    const auto start = Clock::now();
    exchange.Retrieve(u"Bench archive", u"secret1");
    // Finishing alone doesn't mean success: an empty location after OnFinished is treated as a
    // refusal.
    if (!WaitFor([&] { return page.finished; }, 600000) || page.location.empty()) {
        std::fprintf(stderr, "retrieve refused: %s\n", QString::fromStdU16String(page.message).toUtf8().constData());
        return 1;
    }
    const auto ready = Clock::now();
    // Holds three states: no value while the download runs, an empty string when it failed, and
    // the file's path when it is done.
    std::optional<std::string> path;
    CArchiveDownload download(nullptr, [&](CArchiveDownload::EResult result, const std::string& file) {
        path = result == CArchiveDownload::kDone ? file : std::string();
    });
    download.Start(page.location, page.size);
    if (!WaitFor([&] { return path.has_value(); }, 600000) || path->empty()) {
        std::fprintf(stderr, "download failed\n");
        return 1;
    }
    const auto downloaded = Clock::now();
    // Reading and removing the temporary file falls between downloaded and loaded, so it counts
    // towards the "into the document" figure. The byte array keeps its own copy, so the file can
    // go before the load.
    QFile file(QString::fromStdString(*path));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.remove();
    reader.doc->Meeting().LoadArchivedMeeting(
        std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
    const auto loaded = Clock::now();
    // Checked after the last clock reading, so walking all the points adds nothing to the timing.
    // The 100 is the page count DrawBenchDocument produces.
    const bool complete = reader.doc->GetPageCount() == 100 && CountPoints(*reader.doc) == total;
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("retrieve an archived meeting: %d pages, %zu points, %.1f MiB: %.0f ms (request %.0f ms, download "
                "%.0f ms, into the document %.0f ms)%s; aim 2000 ms; load %.2f %.2f %.2f\n",
        reader.doc->GetPageCount(), total, bytes.size() / 1048576.0, Ms(loaded - start), Ms(ready - start),
        Ms(downloaded - ready), Ms(loaded - downloaded), complete ? "" : " (INCOMPLETE)", load[0], load[1], load[2]);
    IMeetingDialogs::Install(nullptr);
    // Only completeness decides the exit code; missing the printed 2000 ms aim doesn't fail the
    // run.
    return complete ? 0 : 1;
}
