#pragma once
// The confinement a helper program enters before it reads untrusted input (a proxy script, a
// metafile): resource limits, then a system-call filter that lets it compute, read files it may
// already read and write to the descriptors it holds, and nothing else: no new programs or
// processes, no network (unless it must look names up), no files made or written, no signals to
// other processes. Calls outside the filter fail with EPERM. The filter holds for every thread
// of the process and for good.

#include <cstdint>

namespace kavro {

struct SHelperLimits {
    unsigned cpuSeconds = 5; // processor time; the kernel ends the process past it
    uint64_t memoryBytes = 512ull << 20; // address space (not under the address sanitizer)
};

// Processor time, address space, no core files.
void LimitHelperResources(const SHelperLimits& limits);

enum class EHelperCalls {
    Compute, // computing, reading, writing the descriptors already open
    ComputeAndNameLookups, // and the sockets a host-name look-up needs
};

// Installs the filter; false when the kernel refuses it (the helper then must not go on).
bool RestrictHelperCalls(EHelperCalls calls);

} // namespace kavro
