/*
 * Runs the device service as a child process and starts it again, after a growing pause, whenever
 * it ends. Start or Adopt obtains the process and Watch sets up a one-second timer, whose Tick
 * notices the end, sets the time of the next start and later calls Start again. The flag m_kept
 * says whether the service is still this keeper's concern; Stop clears it. A record file, read and
 * written under a file lock, names the service and its keeper, so that a later run can adopt a
 * service whose keeper has gone.
 */
#include "common/DeviceServiceKeeper.h"

#include "common/DeviceServicePresence.h"
#include "platform/system/FileLock.h"
#include "platform/system/SystemPaths.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

// Returns the current pause and doubles the one after it: kFirst, then twice and four times that,
// up to kLongest. A run of at least kLongRun starts the series over, so that a service which
// worked for long comes back quickly.
CServiceRestartPause::Duration CServiceRestartPause::OnEnded(Duration ran)
{
    if (ran >= kLongRun)
        m_next = kFirst;
    const Duration pause = m_next;
    m_next = std::min<Duration>(m_next * 2, kLongest);
    return pause;
}

namespace {

// What a keeper notes of its service: the service and the keeper, each by its process id and
// start time, so that neither is mistaken for a later process given the same id.
struct SKeptService {
    pid_t service = 0;
    std::uint64_t serviceStart = 0;
    pid_t keeper = 0;
    std::uint64_t keeperStart = 0;
};

// The fields must be read in the order WriteRecordHeld writes them. A missing, empty or incomplete
// file gives no value, as if nothing had been noted.
std::optional<SKeptService> ReadKeptService(const std::filesystem::path& path)
{
    std::ifstream file(path);
    SKeptService kept;
    if (!(file >> kept.service >> kept.serviceStart >> kept.keeper >> kept.keeperStart))
        return std::nullopt;
    return kept;
}

} // namespace

// Empty arguments select the defaults: the steady clock, IsDeviceServiceUp, DefaultRecordPath and,
// when a start is made, DeviceServiceProgram.
CDeviceServiceKeeper::CDeviceServiceKeeper(
    std::filesystem::path program, Clock clock, ServiceProbe serviceUp, std::filesystem::path record)
    : m_program(std::move(program))
    , m_clock(std::move(clock))
    , m_serviceUp(serviceUp ? std::move(serviceUp) : ServiceProbe(&IsDeviceServiceUp))
    , m_record(std::move(record))
{
}

// The timer's handler captures this object, so the timer must not outlive it.
CDeviceServiceKeeper::~CDeviceServiceKeeper()
{
    // The timer belongs to the application object, which may be gone already.
    if (m_timer && QCoreApplication::instance())
        delete m_timer;
}

CDeviceServiceKeeper& CDeviceServiceKeeper::Instance()
{
    static CDeviceServiceKeeper keeper({});
    // Registered after the keeper is constructed, so at exit Stop runs before the keeper's
    // destructor: the two happen in reverse order.
    static const bool stopAtExit = std::atexit([] { Instance().Stop(); }) == 0;
    (void)stopAtExit;
    return keeper;
}

std::chrono::steady_clock::time_point CDeviceServiceKeeper::Now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

pid_t CDeviceServiceKeeper::ServicePid() const { return m_service ? m_service->Id() : 0; }

std::filesystem::path CDeviceServiceKeeper::DefaultRecordPath()
{
    return kavro::ObjectDirectory() / "kept-device-service";
}

std::filesystem::path CDeviceServiceKeeper::RecordPath() const
{
    return m_record.empty() ? DefaultRecordPath() : m_record;
}

// If the directory cannot be prepared no record is written; the service still runs, but a later
// run finds nothing to adopt.
void CDeviceServiceKeeper::WriteRecord()
{
    const std::filesystem::path path = RecordPath();
    if (!kavro::EnsurePrivateDirectory(path.parent_path()))
        return;
    kavro::CFileLock lock(path, true);
    WriteRecordHeld(path);
}

// The caller must hold the lock on the record. Without both start times nothing is written, as a
// process id alone could later belong to another process.
void CDeviceServiceKeeper::WriteRecordHeld(const std::filesystem::path& path)
{
    const auto serviceStart = m_service ? kavro::ProcessStartTime(m_service->Id()) : std::nullopt;
    const auto ownStart = kavro::ProcessStartTime(::getpid());
    if (!serviceStart || !ownStart)
        return;
    // Written whole and renamed over the record: a reader never sees half of it.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        // Access is narrowed to the owner before the contents are written.
        std::filesystem::permissions(
            temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        file << m_service->Id() << ' ' << *serviceStart << ' ' << ::getpid() << ' ' << *ownStart << '\n';
        if (!file.flush())
            return;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
}

// Reading, comparing and removing happen under one lock, so no other keeper can replace the record
// in between.
void CDeviceServiceKeeper::RemoveRecord()
{
    const std::filesystem::path path = RecordPath();
    kavro::CFileLock lock(path, true);
    const auto kept = ReadKeptService(path);
    // Only this keeper's own note: another program's keeper may have written one since.
    if (kept && kept->keeper == ::getpid() && kavro::ProcessStartTime(::getpid()) == kept->keeperStart) {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
}

// Takes over the recorded service if its keeper has ended. The lock is held from reading the
// record to rewriting it, so two programs cannot both adopt the same service.
bool CDeviceServiceKeeper::Adopt()
{
    if (IsRunning())
        return true;
    const std::filesystem::path path = RecordPath();
    kavro::CFileLock lock(path, true);
    const auto kept = ReadKeptService(path);
    if (!kept)
        return false;
    // A keeper that still runs keeps its service: it is that program's, not this one's.
    if (kavro::ProcessRuns(kept->keeper) && kavro::ProcessStartTime(kept->keeper) == kept->keeperStart)
        return false;
    auto service = kavro::CProcess::Adopt(kept->service, kept->serviceStart);
    std::error_code error;
    if (!service) {
        // The service noted has ended since: nothing is left to adopt.
        std::filesystem::remove(path, error);
        return false;
    }
    m_service = std::move(service);
    // The run is counted from the adoption, not from the service's real start, when the next pause
    // is chosen.
    m_started = Now();
    m_nextStart.reset();
    m_kept = true;
    // The lock is already held here, which is why WriteRecord, which takes it itself, is not
    // called.
    WriteRecordHeld(path);
    std::fprintf(stderr, "The device service (process %d) that an earlier run left is kept by this one.\n",
        static_cast<int>(m_service->Id()));
    Watch();
    return true;
}

bool CDeviceServiceKeeper::IsRunning() { return m_service && m_service->IsRunning(); }

bool CDeviceServiceKeeper::Start()
{
    if (IsRunning())
        return true;
    m_service = kavro::CProcess::Start(m_program.empty() ? DeviceServiceProgram() : m_program, {});
    // A failed start leaves no retry pending; Tick sets a new time itself when its own attempt
    // fails.
    m_nextStart.reset();
    if (!m_service)
        return false;
    m_started = Now();
    m_kept = true;
    WriteRecord();
    Watch();
    return true;
}

// Without an application object there is no timer, so an ended service is not restarted until a
// later call finds one. The timer is made once and keeps running after Stop, when Tick returns at
// once.
void CDeviceServiceKeeper::Watch()
{
    if (m_timer || !QCoreApplication::instance())
        return;
    m_timer = new QTimer(QCoreApplication::instance());
    m_timer->setInterval(1000);
    QObject::connect(m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer->start();
}

// Each call takes one step: leave a running service alone, note an ended one and set its restart
// time, or start it once that time has come.
void CDeviceServiceKeeper::Tick()
{
    if (!m_kept)
        return;
    if (m_service) {
        if (m_service->IsRunning())
            return;
        // Ended: IsRunning has reaped it.
        const auto ended = Now();
        const auto pause = m_pause.OnEnded(ended - m_started);
        m_service.reset();
        m_nextStart = ended + pause;
        std::fprintf(stderr, "The device service ended; starting it again in %lld s.\n",
            static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(pause).count()));
        return;
    }
    if (!m_nextStart || Now() < *m_nextStart)
        return;
    if (m_serviceUp()) {
        // Another program's service serves the session now: none of ours beside it.
        m_nextStart.reset();
        m_kept = false;
        RemoveRecord();
        return;
    }
    if (!Start()) {
        // A failed start counts as a run of zero length, so repeated failures are spaced out like
        // repeated early ends.
        const auto pause = m_pause.OnEnded(std::chrono::steady_clock::duration::zero());
        m_nextStart = Now() + pause;
    }
}

void CDeviceServiceKeeper::Stop()
{
    // Noted before the fields are cleared, because it decides below whether there is a record to
    // remove.
    const bool kept = m_kept || m_service;
    m_kept = false;
    m_nextStart.reset();
    if (m_service && m_service->IsRunning()) {
        m_service->Terminate();
        // The service gets 5000 ms to end by itself before signal 9, which a process cannot catch.
        if (!m_service->Wait(5000)) {
            m_service->Terminate(9);
            m_service->Wait(-1);
        }
    }
    m_service.reset();
    if (kept)
        RemoveRecord();
}
