#pragma once
// Raised scheduling priority for the threads a person waits on (pen samples, screen capture),
// so that they are answered at once on a machine whose cores are all busy. Asked for, never
// required: a thread that is not granted it runs on as before.
//
// The thread's nice level is lowered directly where the process may (privilege or a nice limit
// that allows it), else through the desktop's real-time broker (rtkit) on the system bus, which
// grants raised priority to ordinary users. Real-time scheduling is not asked for: the broker
// grants it only under a processor-time limit whose overrun kills the process.

namespace kavro {

enum class EThreadPriority {
    Normal, // nothing granted
    Raised, // nice level lowered by the process itself
    RaisedByBroker, // nice level lowered by rtkit
};

// Raises the calling thread's priority where granted; what was granted.
EThreadPriority RaiseThreadPriority();

// A thread inherits the nice level of the thread that made it: one made by a raised thread for
// work nobody waits on at once (a worker of the job system) goes back to the level the process
// had before its first raise.
void KeepNormalPriority();

// A short word for benchmark output: "normal", "raised", "raised by rtkit".
const char* ThreadPriorityName(EThreadPriority priority);

// The nice level asked for.
constexpr int kRaisedNiceLevel = -10;

} // namespace kavro
