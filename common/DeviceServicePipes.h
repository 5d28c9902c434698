#pragma once
// Where a client program looks for the device service's pipes. A service
// run by the user listens in the user's own pipe folder (PipeDirectory());
// the service systemd runs for the whole machine listens in
// SystemServicePipeDirectory() (KAVRO_SYSTEM_PIPE_DIR moves it for tests).
// Clients try the user's own first, so a copy the user runs wins.

#include <filesystem>
#include <vector>

// The folders to try, in order, without repeats.
std::vector<std::filesystem::path> DeviceServicePipeFolders();

// True when the machine's service has its main pipe in its folder, owned by
// root or by this user (so a client will talk to it). systemd empties the
// folder when the service stops, so a socket there is a running service's.
bool IsSystemDeviceServicePresent();
