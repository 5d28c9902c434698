#pragma once
// The device service a program started for itself, as the capture program
// does when no service runs. It is reaped as soon as it ends (no zombie is
// left), started again after a pause that grows while it keeps ending soon
// after its start, and stopped when the program exits. A service that another
// program started meanwhile is left to serve: nothing is started beside it.
//
// The keeper notes its service in a record of the user's session. A
// program that ended without stopping its service (it crashed) leaves the
// record behind; the next keeper adopts that service as its own, and it is
// kept and stopped as if it had started it. Services started otherwise (the
// system service, one a person or a script runs) are never adopted.

#include "platform/system/Process.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The pause before a service that ended is started again: 1 s, doubling with
// every start up to 30 s, and back to 1 s once a service ran for 10 s.
class CServiceRestartPause {
public:
    using Duration = std::chrono::steady_clock::duration;
    static constexpr std::chrono::seconds kFirst { 1 };
    static constexpr std::chrono::seconds kLongest { 30 };
    static constexpr std::chrono::seconds kLongRun { 10 };

    // A service that ran for ran has ended: the pause before its next start.
    Duration OnEnded(Duration ran);

private:
    Duration m_next = kFirst;
};

class CDeviceServiceKeeper {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Whether a device service runs, whoever started it.
    using ServiceProbe = std::function<bool()>;

    // program: the service's program (empty: DeviceServiceProgram() at each
    // start); clock and probe: the steady clock and IsDeviceServiceUp unless given;
    // record: where the keeper notes its service (empty: DefaultRecordPath()).
    explicit CDeviceServiceKeeper(std::filesystem::path program, Clock clock = {}, ServiceProbe serviceUp = {},
        std::filesystem::path record = {});
    ~CDeviceServiceKeeper();
    CDeviceServiceKeeper(const CDeviceServiceKeeper&) = delete;
    CDeviceServiceKeeper& operator=(const CDeviceServiceKeeper&) = delete;

    // The program's own keeper; its service is stopped at exit.
    static CDeviceServiceKeeper& Instance();

    // Starts the service unless this keeper's runs; false when it cannot be
    // started. From then on it is watched: every second where the program has
    // an event loop, else at each Tick.
    bool Start();
    // Takes as this keeper's the service that a keeper of an earlier run noted and left behind
    // when it ended without stopping it; true when it did (or this keeper has a service already).
    bool Adopt();
    // A service of this keeper runs.
    bool IsRunning();
    // Reaps a service that ended and starts it again once its pause is over.
    void Tick();
    // Ends the service (SIGTERM, then SIGKILL after 5 s) and keeps it from
    // being started again.
    void Stop();

    // The process id of the running service; 0 when none runs.
    pid_t ServicePid() const;
    // The user's record of a kept service, beside the session's named objects.
    static std::filesystem::path DefaultRecordPath();
    // When the next start is due while a service that ended waits for it.
    std::optional<std::chrono::steady_clock::time_point> NextStart() const { return m_nextStart; }

private:
    std::chrono::steady_clock::time_point Now() const;
    void Watch();
    std::filesystem::path RecordPath() const;
    // Notes the running service (and this process) as kept, or drops a note of this keeper's.
    void WriteRecord();
    void WriteRecordHeld(const std::filesystem::path& path); // the record's lock held
    void RemoveRecord();

    std::filesystem::path m_program;
    Clock m_clock;
    ServiceProbe m_serviceUp;
    std::filesystem::path m_record;
    std::unique_ptr<kavro::CProcess> m_service;
    std::chrono::steady_clock::time_point m_started {};
    std::optional<std::chrono::steady_clock::time_point> m_nextStart;
    CServiceRestartPause m_pause;
    bool m_kept = false; // started once and not stopped: a service that ends is started again
    QTimer* m_timer = nullptr;
};
