#pragma once
// Where the running system keeps its files and rendezvous points. Each place is
// chosen here and nowhere else, and each can be redirected by an environment
// variable so that tests run in temporary folders:
//   KAVRO_REGISTRY_DIR  the registry hives (machine and current user)
//   KAVRO_PIPE_DIR      the sockets that stand for named pipes
//   KAVRO_OBJECT_DIR    named mutexes and events
//   KAVRO_SYSTEM_PIPE_DIR  the pipes of the device service run by systemd
//   KAVRO_RECOVERY_DIR  the capture program's recovery copies
//   KAVRO_CACHE_DIR     files kept for a while (a retrieved meeting before it is opened)
// Folders are created on demand, readable and writable by the user only.

#include <filesystem>
#include <string>
#include <string_view>

namespace kavro {

// The per-user runtime folder: $XDG_RUNTIME_DIR/kavro, else /tmp/kavro-<uid>.
std::filesystem::path RuntimeDirectory();
std::filesystem::path RegistryDirectory();
std::filesystem::path PipeDirectory();
std::filesystem::path ObjectDirectory();
// The pipe folder of the device service when systemd runs it: in its runtime
// folder, /run/kavro/pipes.
std::filesystem::path SystemServicePipeDirectory();
// The folder for recovery copies of open documents when the settings name none: kept across
// log-outs and restarts, $XDG_STATE_HOME/kavro/recovery (~/.local/state/kavro/recovery).
std::filesystem::path RecoveryDirectory();
// The person's cache folder for files the programs keep for a while: $XDG_CACHE_HOME/kavro
// (~/.cache/kavro), never a folder other users may write in.
std::filesystem::path CacheDirectory();

// Creates the folder (and its parents) when missing. The folder itself must
// belong to the current user; it is then set to mode 0700. False when it cannot
// be made private (for example, another user made it first in /tmp).
bool EnsurePrivateDirectory(const std::filesystem::path& dir);
// As EnsurePrivateDirectory, but mode 0755: others may look in and reach the
// sockets there, only its owner may change it.
bool EnsureSharedDirectory(const std::filesystem::path& dir);

// Turns a kernel-object or pipe name into one safe file name: a "Global\" or
// "Local\" prefix and a "\\.\pipe\" prefix are dropped (every object here is
// per user), letters, digits, '-', '_' and '.' stay, every other byte of the
// UTF-8 form becomes %XX, so no name can climb out of its folder.
std::string ObjectFileName(std::string_view name);

} // namespace kavro
