#include "common/DeviceServiceKeeper.h"

#include "common/DeviceServicePresence.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

CServiceRestartPause::Duration CServiceRestartPause::OnEnded(Duration ran)
{
    if (ran >= kLongRun)
        m_next = kFirst;
    const Duration pause = m_next;
    m_next = std::min<Duration>(m_next * 2, kLongest);
    return pause;
}

CDeviceServiceKeeper::CDeviceServiceKeeper(std::filesystem::path program, Clock clock, ServiceProbe serviceUp)
    : m_program(std::move(program))
    , m_clock(std::move(clock))
    , m_serviceUp(serviceUp ? std::move(serviceUp) : ServiceProbe(&IsDeviceServiceUp))
{
}

CDeviceServiceKeeper::~CDeviceServiceKeeper()
{
    // The timer belongs to the application object, which may be gone already.
    if (m_timer && QCoreApplication::instance())
        delete m_timer;
}

CDeviceServiceKeeper& CDeviceServiceKeeper::Instance()
{
    static CDeviceServiceKeeper keeper({});
    static const bool stopAtExit = std::atexit([] { Instance().Stop(); }) == 0;
    (void)stopAtExit;
    return keeper;
}

std::chrono::steady_clock::time_point CDeviceServiceKeeper::Now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

pid_t CDeviceServiceKeeper::ServicePid() const { return m_service ? m_service->Id() : 0; }

bool CDeviceServiceKeeper::IsRunning() { return m_service && m_service->IsRunning(); }

bool CDeviceServiceKeeper::Start()
{
    if (IsRunning())
        return true;
    m_service = kavro::CProcess::Start(m_program.empty() ? DeviceServiceProgram() : m_program, {});
    m_nextStart.reset();
    if (!m_service)
        return false;
    m_started = Now();
    m_kept = true;
    Watch();
    return true;
}

void CDeviceServiceKeeper::Watch()
{
    if (m_timer || !QCoreApplication::instance())
        return;
    m_timer = new QTimer(QCoreApplication::instance());
    m_timer->setInterval(1000);
    QObject::connect(m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer->start();
}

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
        return;
    }
    if (!Start()) {
        const auto pause = m_pause.OnEnded(std::chrono::steady_clock::duration::zero());
        m_nextStart = Now() + pause;
    }
}

void CDeviceServiceKeeper::Stop()
{
    m_kept = false;
    m_nextStart.reset();
    if (!m_service)
        return;
    if (m_service->IsRunning()) {
        m_service->Terminate();
        if (!m_service->Wait(5000)) {
            m_service->Terminate(9);
            m_service->Wait(-1);
        }
    }
    m_service.reset();
}
