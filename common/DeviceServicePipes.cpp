/*
 * Lists the folders a client searches for the device service's pipes and tests whether the
 * machine's service has its main socket there.
 */
#include "common/DeviceServicePipes.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "platform/system/NamedPipe.h"
#include "platform/system/SystemPaths.h"

#include <sys/stat.h>
#include <unistd.h>

std::vector<std::filesystem::path> DeviceServicePipeFolders()
{
    std::vector<std::filesystem::path> folders { kavro::PipeDirectory() };
    auto system = kavro::SystemServicePipeDirectory();
    // The comparison is textual, so two links to one folder still give two entries.
    if (system.lexically_normal() != folders.front().lexically_normal())
        folders.push_back(system);
    return folders;
}

bool IsSystemDeviceServicePresent()
{
    struct stat st { };
    const auto socket = kavro::SystemServicePipeDirectory() / kavro::ObjectFileName(kavro::protocol::kMainPipeName);
    return ::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid());
}
