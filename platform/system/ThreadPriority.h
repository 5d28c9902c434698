#pragma once
// Raised scheduling priority for the threads a person waits on (pen samples, screen capture),
// so that they are answered at once on a machine whose cores are all busy. Asked for, never
// required: a thread that is not granted it runs on as before.
//
// The thread's nice level is lowered directly where the process may (privilege or a nice limit
// that allows it), else through the desktop's real-time broker (rtkit) on the system bus, which
// grants raised priority to ordinary users. Real-time scheduling is not asked of the broker: it
// grants it only under a processor-time limit whose overrun kills the process.
//
// A nice level counts only among the threads of one scheduling group. Where the kernel groups
// processes by session (autogroup) or control group, a raised thread whose group also holds busy
// threads waits behind other groups for tens of milliseconds whatever its level. A thread that
// wakes for a moment and sleeps again, as each hop of a pen sample does, can instead run
// real-time (RaiseBurstThreadPriority), which no group share holds back.

namespace kavro {

enum class EThreadPriority {
    Normal, // nothing granted
    Raised, // nice level lowered by the process itself
    RaisedByBroker, // nice level lowered by rtkit
    RealTime, // round-robin real-time scheduling, set by the process itself
};

// Raises the calling thread's priority where granted; what was granted.
EThreadPriority RaiseThreadPriority();

// For a thread that wakes for a moment and sleeps again: real-time round-robin scheduling at a
// low priority where the process may set it itself (privilege, or a real-time priority limit
// that allows it), else what RaiseThreadPriority grants. Threads it makes start at the normal
// level. A safety net stays for the process's life: a real-time thread of it that runs for
// kBurstLimitMs without sleeping (a fault, or a machine too slow for the work) sends the process
// SIGXCPU, and then every thread of it that was made real-time goes back to the raised nice
// level, and later ones are not made real-time. The net needs SIGXCPU free: a process that has
// its own handler for it gets no real-time scheduling, and neither does one started with
// KAVRO_REALTIME=0.
EThreadPriority RaiseBurstThreadPriority();

// Ends what RaiseBurstThreadPriority granted the calling thread: a thread that was made real-time
// for a stretch of bursts (the interface thread while a pen touches the board) goes back to
// normal scheduling at the raised nice level, as the safety net would take it back. Nothing for a
// thread that is not real-time.
void EndBurstThreadPriority();

// True once the safety net has taken real-time scheduling back.
bool RealTimeWasRevoked();

// A thread inherits the nice level of the thread that made it: one made by a raised thread for
// work nobody waits on at once (a worker of the job system) goes back to the level the process
// had before its first raise.
void KeepNormalPriority();

// A short word for benchmark output: "normal", "raised", "raised by rtkit", "real-time".
const char* ThreadPriorityName(EThreadPriority priority);

// The nice level asked for.
constexpr int kRaisedNiceLevel = -10;
// The real-time priority asked for: the lowest band, above every thread of normal scheduling and
// below sound servers and drivers' threads.
constexpr int kRealTimePriority = 5;
// Processor time a real-time thread may take without sleeping before the safety net acts.
constexpr int kBurstLimitMs = 200;

} // namespace kavro
