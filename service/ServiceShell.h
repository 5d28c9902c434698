#pragma once
// The program around the service core: the command line, the single-instance
// rule, error reports and running the core until it is told to stop.

#include <string>
#include <vector>

namespace kavro::service {

struct SServiceCommandLine {
    enum class Command { Run, Install, Uninstall, Stop, StartService, StopService, Help };
    Command command = Command::Run;
    bool valid = true;
    bool noControlPanel = false; // "-nocpl"
    bool debug = false; // "-debug"
    bool plainTransport = false; // "-linux"
};

// Switches compare without regard to case. Any other token, or "-install"
// with "-uninstall", makes the line invalid. With several commands the first
// of install, uninstall, stop, start service, stop service wins.
SServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& args);

// Every switch with what it does, as "-help" prints it.
std::string ServiceUsageText();

// The program's texts by id; "%s" and "%d" are left for the caller.
std::string ServiceMessageText(int id);

// Reports to the person or the log: standard error, prefixed with the caption.
void ReportMessage(const std::string& text);
// The text of id with the system error code in place of its "%d".
void ReportErrorById(int id, int errorCode);

// The whole program; the process exit code.
int RunServiceProgram(int argc, char** argv);

} // namespace kavro::service
