#pragma once
// Starting a suite program by its application id. The program is started as
// a child with an argument vector (no command line is joined or split) and
// is not waited for: callers learn of its window later (FindAppWindow), so
// the UI thread never blocks on another program's start-up.

#include "common/WindowHandle.h"
#include "platform/system/Process.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class ESuiteAppStart {
    AlreadyRunning, // its published window was found
    Started,
    NoProgram, // no program for this id, or its file cannot be found
    Failed, // the program could not be started
};

struct SSuiteAppStartResult {
    ESuiteAppStart status = ESuiteAppStart::Failed;
    HWND window = 0; // AlreadyRunning
    std::unique_ptr<kavro::CProcess> process; // Started
};

// The program file of the id: for ids 1, 3 and 6 in the "InstallLocation" of
// their uninstall key when that file exists, else beside this program.
std::optional<std::filesystem::path> SuiteAppProgram(std::int32_t appId);

// Starts the program of appId unless it runs. linux puts "-linux" first in
// its arguments, then come the given arguments.
SSuiteAppStartResult StartSuiteApp(std::int32_t appId, bool linux, const std::vector<std::string>& arguments);
