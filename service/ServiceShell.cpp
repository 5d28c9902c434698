/*
 * Turns the program's arguments into one command and carries it out. RunServiceProgram parses the
 * line, refuses an invalid one with the usage text, and hands the installer commands to
 * CServiceInstaller and a stop request to the named event; without a command it decides whether it
 * runs as a service and enters ServiceMain. ServiceMain takes the single-copy mutex, opens the
 * pipes, routes the stop signals to the service and blocks in its loop. g_runningAsService must be
 * set before ServiceMain, because options and reports depend on it, while g_running links the
 * signal handler to the live service.
 */
#include "service/ServiceShell.h"

#include "platform/system/NamedEvent.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/Process.h"
#include "platform/system/SystemPaths.h"
#include "service/DeviceService.h"
#include "service/ServiceInstaller.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <syslog.h>
#include <unistd.h>

namespace kavro::service {

namespace {

    constexpr const char* kMainAppMutexName = "Global\\KavroDeviceService-MainAppMutex";

    // Converts A to Z alone, so the result does not depend on the locale: "-NoCpl" gives "-nocpl",
    // and bytes outside ASCII stay as they are.
    std::string Lower(std::string s)
    {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    // Replaces the first occurrence alone; a text without the placeholder comes back unchanged.
    std::string Replace(std::string text, const std::string& what, const std::string& with)
    {
        auto at = text.find(what);
        if (at != std::string::npos)
            text.replace(at, what.size(), with);
        return text;
    }

    // Points at a local of ServiceMain and owns nothing, so it must be null again before that
    // function returns.
    CDeviceService* g_running = nullptr;
    // Stays false until RunServiceProgram has dealt with the other commands, so their reports go
    // to standard error even when systemd started the program.
    bool g_runningAsService = false;

    int Report(const SInstallResult& result)
    {
        if (result.ok)
            std::cout << result.message << std::endl;
        else
            ReportMessage(result.message);
        return result.ok ? 0 : 1;
    }

    // Passes the signal on as a request; the shutdown itself runs in ServiceMain once its loop
    // returns, not in the handler.
    void OnStopSignal(int)
    {
        if (g_running)
            g_running->RequestStop();
    }

    // Stops a copy that runs as an application through its named stop event.
    int SignalRunningCopy()
    {
        // With no such event to open the exit code is 1; 0 means the request was sent, not that
        // the other copy has ended.
        auto stop = CNamedEvent::Open(kStopEventName);
        if (!stop) {
            ReportMessage(ServiceMessageText(1014));
            return 1;
        }
        stop->Set();
        ReportMessage(ServiceMessageText(1015));
        return 0;
    }

    // Exit code 1 means another copy is running, 2 that the mutex or the pipes could not be made,
    // 0 an ordinary stop.
    int ServiceMain(const SServiceCommandLine& line)
    {
        // One copy per user: a second one is refused while the first holds the mutex.
        if (CNamedMutex::Exists(kMainAppMutexName)) {
            ReportMessage(ServiceMessageText(1010));
            return 1;
        }
        // Declared before the service and therefore destroyed after it, so a new copy is kept out
        // until the service object is gone.
        auto mutex = CNamedMutex::Create(kMainAppMutexName, false);
        if (!mutex) {
            ReportErrorById(1006, errno);
            return 2;
        }
        CDeviceService::SOptions options;
        options.plainTransport = line.plainTransport;
        options.debug = line.debug;
        options.asService = g_runningAsService;
        // Root under systemd serves every user's session; a user's own copy, that user.
        options.systemMode = g_runningAsService && !line.debug && ::geteuid() == 0;
        CDeviceService service(options, ReportErrorById);
        if (!service.CreateServicePipe())
            return 2;
        // One line for the person at the console: it runs, how, where to reach it and how to stop it.
        if (line.debug)
            std::cout << "Zentor is running in debug mode (the front end is not started); its pipes are in "
                      << PipeDirectory().string() << ". Stop it with Ctrl+C or \"Zentor -stop\"." << std::endl;
        else if (!g_runningAsService)
            std::cout << "Zentor is running as a program for this user (not as the system service); its pipes are in "
                      << PipeDirectory().string() << ". Stop it with Ctrl+C or \"Zentor -stop\"." << std::endl;
        // Set before the handlers go in, so that the first signal already finds the service.
        g_running = &service;
        // The zeroed flags leave SA_RESTART off, so a blocking system call interrupted by a stop
        // signal can return with EINTR.
        struct sigaction action { };
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        service.ServiceMainPipeLoop();
        // The default actions come back before the pointer is cleared and the service is
        // destroyed; a further signal during the cleanup ends the process at once.
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        g_running = nullptr;
        service.CloseServicePipe();
        return 0;
    }

} // namespace

// Collects the switches first and picks the command afterwards, so their order on the line does
// not matter: "-stop -Install -nocpl" gives Install with noControlPanel set. An empty argument
// matches no switch and makes the line invalid. An invalid line still gets a command, so the
// caller has to test valid first.
SServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& args)
{
    SServiceCommandLine line;
    bool install = false, uninstall = false, stop = false, start = false, stopService = false, help = false;
    for (const auto& arg : args) {
        auto token = Lower(arg);
        if (token == "-install")
            install = true;
        else if (token == "-uninstall")
            uninstall = true;
        else if (token == "-stop")
            stop = true;
        else if (token == "-startservice")
            start = true;
        else if (token == "-stopservice")
            stopService = true;
        else if (token == "-nocpl")
            line.noControlPanel = true;
        else if (token == "-debug")
            line.debug = true;
        else if (token == "-linux")
            line.plainTransport = true;
        else if (token == "-help" || token == "--help" || token == "-h" || token == "-?")
            help = true;
        else
            line.valid = false;
    }
    // This holds beside "-help" too, since RunServiceProgram tests valid before it looks at the
    // command.
    if (install && uninstall)
        line.valid = false;
    using C = SServiceCommandLine::Command;
    // Help outranks the other commands, so "-uninstall -help" changes nothing and prints the list.
    line.command = help ? C::Help
        : install       ? C::Install
        : uninstall     ? C::Uninstall
        : stop          ? C::Stop
        : start         ? C::StartService
        : stopService   ? C::StopService
                        : C::Run;
    return line;
}

std::string ServiceUsageText()
{
    return "Usage: Zentor [switch...]\n"
           "Without a command switch the device service runs (under systemd as the system service).\n"
           "  -debug         run in this console for the current user alone; the front end is not started\n"
           "  -linux         plain byte transport on the pipes (compatibility with older clients)\n"
           "  -stop          ask the copy of the service that runs as a program to stop\n"
           "  -install       register the service with systemd and enable it (as root)\n"
           "  -nocpl         with -install: add no \"Kavro System Preferences\" menu entry\n"
           "  -uninstall     remove the service's unit, menu entry and device settings (as root)\n"
           "  -startservice  start the installed service (systemctl start)\n"
           "  -stopservice   stop the installed service (systemctl stop)\n"
           "  -help          show this list\n"
           "Switches are compared without regard to case.\n";
}

// The table is built on the first call and kept; an unknown id gives an empty string, not an
// error.
std::string ServiceMessageText(int id)
{
    static const std::map<int, std::string> texts = {
        { 103, "Zentor" },
        { 111, "Kavro Device Service" },
        { 112, "Communicates with Kavro devices and applications that use Kavro devices." },
        { 113, "Software\\Varnok\\KavroDeviceService" },
        { 1001,
            "Wrong command line parameters when starting %s.\nCorrect parameter is one of the following: -install, "
            "-uninstall, -stopservice, -startservice, -stop." },
        { 1006, "Error initializing the service.\nError code: %d" },
        { 1007, "Error initializing the service (registering service control handle).\nError code: %d" },
        { 1008, "Error initializing the service (creating event).\nError code: %d" },
        { 1009, "Error initializing the service (creating main pipe).\nError code: %d" },
        { 1010,
            "The service cannot be started because it is running as an application (on XP or Vista this may be "
            "another logged in user)." },
        { 1012, "Error initializing the service (connecting pipe).\nError code: %d" },
        { 1013, "Error connecting to the client (creating pipe).\nError code: %d" },
        { 1014,
            "Request to stop another instance of the process failed. Another instance may not be found, or it might "
            "be started as the service.\nNote: use -stopservice to stop the service." },
        { 1015, "Request to stop another instance of the process has been sent." },
    };
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

void ReportMessage(const std::string& text)
{
    if (g_runningAsService) {
        // One log entry per report, under the service's name.
        ::openlog(ServiceMessageText(111).c_str(), LOG_PID, LOG_DAEMON);
        ::syslog(LOG_ERR, "%s", text.c_str());
        ::closelog();
        return;
    }
    std::cerr << ServiceMessageText(103) << ": " << text << std::endl;
}

// Example: id 1006 with code 13 reports "Error initializing the service." and, on the next line,
// "Error code: 13". For a text without "%d", such as 1010, the code is dropped.
void ReportErrorById(int id, int errorCode)
{
    ReportMessage(Replace(ServiceMessageText(id), "%d", std::to_string(errorCode)));
}

int RunServiceProgram(int argc, char** argv)
{
    // Without this, writing to a pipe whose reader has gone would kill the process; now the write
    // fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    auto line = ParseServiceCommandLine(args);
    using C = SServiceCommandLine::Command;
    if (!line.valid) {
        ReportMessage(Replace(ServiceMessageText(1001), "%s", CurrentExecutablePath().string()));
        std::cerr << ServiceUsageText();
        return 1;
    }
    switch (line.command) {
    case C::Help:
        std::cout << ServiceUsageText();
        return 0;
    case C::Stop:
        return SignalRunningCopy();
    case C::Install:
        return Report(CServiceInstaller().Install(CurrentExecutablePath(), line.noControlPanel));
    case C::Uninstall: {
        auto result = CServiceInstaller().Uninstall();
        // The settings go only after the uninstall has succeeded, so a failed one leaves them in
        // place for the service that is still there.
        if (result.ok)
            CDeviceSettingsStore().DeleteAllSettings();
        return Report(result);
    }
    case C::StartService:
        return Report(CServiceInstaller::Systemctl("start"));
    case C::StopService:
        return Report(CServiceInstaller::Systemctl("stop"));
    case C::Run:
        break;
    }
    // systemd names every unit it starts; "-linux" always runs as an application.
    g_runningAsService = !line.plainTransport && std::getenv("INVOCATION_ID") != nullptr;
    return ServiceMain(line);
}

} // namespace kavro::service
