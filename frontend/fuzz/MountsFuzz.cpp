// The mounts file the system report reads for the local disks: a test root or a changed kernel
// may give anything. Each escape is undone only when whole, and nothing throws.
#include "frontend/SystemReport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const std::string root = [] {
        char pattern[] = "/tmp/kavro-fuzz-mounts.XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (CSystemReport::UnescapeMountPath(text).size() > text.size())
        std::abort();
    std::ofstream(root + "/mounts", std::ios::binary | std::ios::trunc) << text;
    (void)CSystemReport(root).LocalDisks();
    return 0;
}
