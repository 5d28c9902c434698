#pragma once
// The confinement a helper program enters before it parses untrusted input (a proxy script, a
// metafile, a movie): it starts clean (no inherited descriptors, no environment), limits its
// resources, reads its input, and then may only compute and use the descriptors it holds: no
// file is opened (but fonts, for a helper that must draw text, read only), no new programs or
// processes, no network, no executable memory, no signals to other processes. The file rules
// are a Landlock ruleset where the kernel has one, and the system-call filter denies opening
// files outright wherever no file may be read. Calls outside the filter fail with EPERM. The
// confinement holds for every thread of the process and for good.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kavro {

struct SHelperLimits {
    unsigned cpuSeconds = 5; // processor time; the kernel ends the process past it
    uint64_t memoryBytes = 512ull << 20; // address space (not under the address sanitizer)
};

// Processor time, address space, no core files.
void LimitHelperResources(const SHelperLimits& limits);

// The first thing a helper does: every descriptor above lastKept is closed (whatever its
// starter left open) and the environment emptied (the sanitizers' own options aside, in a
// sanitizer build), so nothing its starter held or knew reaches the code that parses input.
void CleanHelperStart(int lastKept = 2);

struct SHelperFiles {
    // Folders whose files may be read after the confinement (a helper's fonts); empty: no file
    // may be opened at all.
    std::vector<std::filesystem::path> readableFolders;
};

// Whether this kernel confines file access by Landlock (the folders of SHelperFiles need it).
bool HasFileConfinement();

// Enters the confinement; false when the kernel refuses it (the helper then must not go on).
// Readable folders without Landlock cannot be granted alone: then no file may be opened.
bool RestrictHelperCalls(const SHelperFiles& files = {});

} // namespace kavro
