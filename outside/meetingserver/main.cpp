// Rellium, the stand-in meeting server. Listens on loopback unless told
// otherwise; prints the port it listens on, so a test can start it on port 0.

#include "outside/meetingserver/DiscoveryResponder.h"
#include "outside/meetingserver/MeetingServer.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: Rellium [--port N] [--bind ADDRESS] [--version N] [--max-meetings N]\n"
                 "               [--max-participants N] [--ping SECONDS]\n"
                 "               [--name TEXT] [--discovery-port N | --no-discovery]\n"
                 "  --port 0 (the default) picks a free port and prints it.\n"
                 "  Searches for servers are answered on UDP port 5000 unless --discovery-port\n"
                 "  names another (0: a free one) or --no-discovery turns it off.\n");
}

bool ParseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || !end || *end || end == text || v < low || v > high)
        return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kavro::meetingserver::SServerOptions options;
    long discoveryPort = 5000; // -1: no answers to searches
    QString name = QSysInfo::machineHostName();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long value = 0;
        if (arg == "--port" && hasValue && ParseNumber(argv[++i], 0, 65535, value))
            options.port = static_cast<uint16_t>(value);
        else if (arg == "--bind" && hasValue)
            options.address = QHostAddress(QString::fromUtf8(argv[++i]));
        else if (arg == "--version" && hasValue && ParseNumber(argv[++i], 0, 1000000, value))
            options.version = static_cast<int32_t>(value);
        else if (arg == "--max-meetings" && hasValue && ParseNumber(argv[++i], 1, 100000, value))
            options.maxMeetings = static_cast<int>(value);
        else if (arg == "--max-participants" && hasValue && ParseNumber(argv[++i], 1, 65000, value))
            options.maxParticipants = static_cast<int>(value);
        else if (arg == "--ping" && hasValue && ParseNumber(argv[++i], 0, 86400, value))
            options.pingSeconds = static_cast<int>(value);
        else if (arg == "--discovery-port" && hasValue && ParseNumber(argv[++i], 0, 65535, value))
            discoveryPort = value;
        else if (arg == "--no-discovery")
            discoveryPort = -1;
        else if (arg == "--name" && hasValue)
            name = QString::fromUtf8(argv[++i]);
        else {
            Usage();
            return 2;
        }
    }
    if (options.address.isNull()) {
        std::fprintf(stderr, "Rellium: not an address\n");
        return 2;
    }
    kavro::meetingserver::CMeetingServer server(options);
    if (!server.Listen()) {
        std::fprintf(stderr, "Rellium: cannot listen: %s\n", server.ErrorText().toLocal8Bit().constData());
        return 1;
    }
    std::printf("Rellium listening on %s:%u\n", options.address.toString().toUtf8().constData(),
                static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    std::unique_ptr<kavro::meetingserver::CDiscoveryResponder> discovery;
    if (discoveryPort >= 0) {
        discovery = std::make_unique<kavro::meetingserver::CDiscoveryResponder>(name, server.Port());
        // Meetings go on without it: another server may hold the port.
        if (discovery->Listen(options.address, static_cast<uint16_t>(discoveryPort)))
            std::printf("Rellium answering searches on %s:%u\n", options.address.toString().toUtf8().constData(),
                        static_cast<unsigned>(discovery->Port()));
        else
            std::fprintf(stderr, "Rellium: searches are not answered: %s\n",
                         discovery->ErrorText().toLocal8Bit().constData());
        std::fflush(stdout);
    }
    return app.exec();
}
