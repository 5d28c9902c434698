// Rellium, the stand-in meeting server. Listens on loopback unless told
// otherwise; prints the port it listens on, so a test can start it on port 0.

#include "outside/meetingserver/DiscoveryResponder.h"
#include "outside/meetingserver/MeetingServer.h"
#include "platform/system/SharedMemory.h"
#include "platform/system/ThreadPriority.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslSocket>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// On standard output when asked for (--help), else on standard error with a wrong command line.
void Usage(std::FILE* to = stderr)
{
    std::fprintf(to,
        "usage: Rellium [--help] [--port N] [--bind ADDRESS] [--version N] [--max-meetings N]\n"
        "               [--max-participants N] [--ping SECONDS]\n"
        "               [--name TEXT] [--discovery-port N | --no-discovery]\n"
        "               [--exchange-block NAME] [--end-with-meeting [--owner-from-stdin]]\n"
        "               [--tls-cert FILE --tls-key FILE [--tls-port N] [--tls-client-ca FILE]]\n"
        "               [--archive FOLDER [--download-port N] [--uploads-from NETWORK]...]\n"
        "  --port 0 (the default) picks a free port and prints it.\n"
        "  With a certificate and its key (PEM) TLS is offered to every client;\n"
        "  --tls-port also listens on a second port for clients that try TLS first;\n"
        "  --tls-client-ca requires of each TLS client a certificate those authorities signed.\n"
        "  Searches for servers are answered on UDP port 5000 unless --discovery-port\n"
        "  names another (0: a free one) or --no-discovery turns it off.\n"
        "  --end-with-meeting: the server takes one meeting and ends once it has ended;\n"
        "  with --owner-from-stdin only the connection that sends the secret read from\n"
        "  standard input (64 hexadecimal digits) may host it.\n"
        "  --archive keeps archived meetings in FOLDER (without it there is no archive);\n"
        "  they are fetched over HTTP (HTTPS with a certificate) from --download-port (0: free).\n"
        "  Saved meetings are uploaded by connections in a meeting here, and by any\n"
        "  connection from a NETWORK given (ADDRESS or ADDRESS/BITS).\n"
        "  --help prints this text and ends.\n");
}

// The layout used here: the magic at byte 0, the port at 8, 16-bit flags at 12, 14 and 16, and a
// NUL-terminated message from 18, which leaves 1018 - 18 = 1000 bytes for the text.
constexpr size_t kExchangeBlockSize = 1018;
constexpr uint32_t kExchangeMagic = 0x0A5C0171;

// The release store makes everything written to the block earlier visible to a reader that loads
// this word with acquire order, so data goes in first and its flag after. The offset must be even
// to keep the 16-bit word aligned.
void SetBlockWord(kavro::CSharedMemory& block, size_t at)
{
    __atomic_store_n(reinterpret_cast<uint16_t*>(block.Data() + at), uint16_t(1), __ATOMIC_RELEASE);
}

// The certificate chain and the unencrypted private key, both PEM.
bool LoadTlsFiles(
    const std::string& certificatePath, const std::string& keyPath, kavro::meetingserver::SServerOptions& options)
{
    // Asked before any file is read, so a Qt without TLS gets its own message instead of looking
    // like a bad certificate file.
    if (!QSslSocket::supportsSsl()) {
        std::fprintf(stderr, "Rellium: TLS is not available in this Qt\n");
        return false;
    }
    options.tlsCertificates = QSslCertificate::fromPath(QString::fromLocal8Bit(certificatePath.c_str()), QSsl::Pem);
    if (options.tlsCertificates.isEmpty()) {
        std::fprintf(stderr, "Rellium: no certificate in \"%s\"\n", certificatePath.c_str());
        return false;
    }
    QFile keyFile(QString::fromLocal8Bit(keyPath.c_str()));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Rellium: cannot read the key \"%s\"\n", keyPath.c_str());
        return false;
    }
    const QByteArray pem = keyFile.readAll();
    // QSslKey has to be told the algorithm and is null when the text does not fit it, so each kind
    // is tried until one loads.
    for (QSsl::KeyAlgorithm algorithm : { QSsl::Rsa, QSsl::Ec, QSsl::Dsa }) {
        options.tlsKey = QSslKey(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!options.tlsKey.isNull())
            return true;
    }
    std::fprintf(stderr, "Rellium: no private key in \"%s\"\n", keyPath.c_str());
    return false;
}

// The owner's secret from standard input: one line of 64 hexadecimal digits.
bool ReadOwnerSecret(std::vector<uint8_t>& secret)
{
    // Room for the 64 digits and a line end. A longer line is cut short by fgets but still exceeds
    // 64 characters, so the length test refuses it.
    char line[160] = {};
    if (!std::fgets(line, sizeof line, stdin))
        return false;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(text));
    // fromHex skips characters that are not digits, so the bytes are turned back into text and
    // compared. For example, 63 digits and one 'x' pass both length tests, yet the round trip
    // yields 64 digits without the 'x' and fails. toLower lets upper-case input through, since
    // toHex writes lower case.
    if (text.size() != 64 || bytes.size() != 32 || bytes.toHex() != QByteArray::fromStdString(text).toLower())
        return false;
    secret.assign(bytes.begin(), bytes.end());
    return true;
}

// Reads a whole decimal number within low and high, both included; value is left alone on failure.
// errno is cleared first because strtol sets it on overflow but does not reset it on success.
// "80x" fails on *end, and an empty text on end == text.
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

// Works in a fixed order: read the options, check how they fit together, load the TLS files, take
// the port from the start-up block, listen, report the ports, then run the event loop. Exit status
// 2 means the command line or something it names was unusable, 1 that the server could not listen.
int main(int argc, char** argv)
{
    // A pass of its own, so --help wins wherever it stands, even after an option that would be
    // refused, and needs no Qt application.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
    QCoreApplication app(argc, argv);
    kavro::meetingserver::SServerOptions options;
    long discoveryPort = 5000; // -1: no answers to searches
    QString name = QSysInfo::machineHostName();
    std::string exchangeBlock; // the starting program's shared block, when it started us
    std::string tlsCertificate;
    std::string tlsKey;
    std::string tlsClientAuthorities;
    std::string archiveFolder;
    bool downloadPortNamed = false;
    bool ownerFromStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option with a value tests this before ++i, which keeps argv[++i] within the
        // arguments. An option that lacks its value falls through to the usage text.
        const bool hasValue = i + 1 < argc;
        long value = 0;
        // When ParseNumber refuses a value, i has already moved on, but arg is a copy and still
        // holds the option's name. No later branch matches that name, so "--port abc" ends at
        // Usage. An option given twice keeps its last value, except --uploads-from, which collects
        // them.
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
        else if (arg == "--exchange-block" && hasValue)
            exchangeBlock = argv[++i];
        else if (arg == "--end-with-meeting")
            options.endWithMeeting = true;
        else if (arg == "--owner-from-stdin")
            ownerFromStdin = true;
        else if (arg == "--tls-cert" && hasValue)
            tlsCertificate = argv[++i];
        else if (arg == "--tls-key" && hasValue)
            tlsKey = argv[++i];
        else if (arg == "--tls-port" && hasValue && ParseNumber(argv[++i], 0, 65535, value))
            options.tlsPort = static_cast<uint16_t>(value);
        else if (arg == "--tls-client-ca" && hasValue)
            tlsClientAuthorities = argv[++i];
        else if (arg == "--archive" && hasValue && *argv[i + 1] && argv[i + 1][0] != '-')
            archiveFolder = argv[++i];
        else if (arg == "--no-archive")
            archiveFolder.clear(); // as without --archive
        else if (arg == "--download-port" && hasValue && ParseNumber(argv[++i], 0, 65535, value))
            options.downloadPort = static_cast<uint16_t>(value), downloadPortNamed = true;
        else if (arg == "--uploads-from" && hasValue) {
            // parseSubnet gives a null address for text it cannot read. i already points at the
            // value by then, so the message names the network and not the option.
            const auto network = QHostAddress::parseSubnet(QString::fromUtf8(argv[++i]));
            if (network.first.isNull()) {
                std::fprintf(stderr, "Rellium: not a network: %s\n", argv[i]);
                return 2;
            }
            options.archive.uploadNetworks.push_back(network);
        } else {
            Usage();
            return 2;
        }
    }
    // Rules between options are checked after the loop, so their order on the command line does
    // not matter.
    if (ownerFromStdin && !options.endWithMeeting) {
        std::fprintf(stderr, "Rellium: --owner-from-stdin needs --end-with-meeting\n");
        return 2;
    }
    // Waits until a line or the end of input arrives, and does so before any port is opened.
    if (ownerFromStdin && !ReadOwnerSecret(options.ownerSecret)) {
        std::fprintf(stderr, "Rellium: no owner's secret on standard input\n");
        return 2;
    }
    // quit makes app.exec() return 0, so a server that ends through this callback leaves main with
    // status 0.
    options.ended = [] { QCoreApplication::quit(); };
    // A --bind text that is no address leaves a null QHostAddress, which the option loop lets pass
    // and this catches.
    if (options.address.isNull()) {
        std::fprintf(stderr, "Rellium: not an address\n");
        return 2;
    }
    // The first test is true when just one of the two files is named. The second refuses a TLS
    // port or client authorities without a certificate; a TLS port of 0 counts as not asked for.
    if (tlsCertificate.empty() != tlsKey.empty()
        || ((options.tlsPort || !tlsClientAuthorities.empty()) && tlsCertificate.empty())) {
        std::fprintf(stderr, "Rellium: TLS needs both --tls-cert and --tls-key\n");
        return 2;
    }
    if (!tlsCertificate.empty() && !LoadTlsFiles(tlsCertificate, tlsKey, options))
        return 2;
    // A file without a certificate ends the start, so a requested client check is not carried on
    // with an empty list.
    if (!tlsClientAuthorities.empty()) {
        options.tlsClientAuthorities
            = QSslCertificate::fromPath(QString::fromLocal8Bit(tlsClientAuthorities.c_str()), QSsl::Pem);
        if (options.tlsClientAuthorities.isEmpty()) {
            std::fprintf(stderr, "Rellium: no certificate in \"%s\"\n", tlsClientAuthorities.c_str());
            return 2;
        }
    }
    // Port 0 is a valid choice, so the number cannot show whether --download-port was given; the
    // flag does.
    if (archiveFolder.empty() && (downloadPortNamed || !options.archive.uploadNetworks.empty())) {
        std::fprintf(stderr, "Rellium: --download-port and --uploads-from need --archive\n");
        return 2;
    }
    // The server a capture program starts for its own meeting is the local edition: it keeps
    // no archive, so nothing of the person's files is served while the meeting runs.
    if (!exchangeBlock.empty() && !archiveFolder.empty()) {
        std::fprintf(stderr, "Rellium: a server started for a capture program keeps no archive\n");
        return 2;
    }
    options.archiveFolder = archiveFolder;
    options.localEdition = !exchangeBlock.empty();
    // Started by a capture program to host on its computer: the block says
    // which port, and hears whether the server runs.
    std::unique_ptr<kavro::CSharedMemory> block;
    if (!exchangeBlock.empty()) {
        block = kavro::CSharedMemory::Open(exchangeBlock, kExchangeBlockSize, true);
        uint32_t magic = 0;
        if (block)
            std::memcpy(&magic, block->Data(), sizeof magic);
        // The magic is compared before the port is read, so a block of another kind is not taken
        // for a start-up block. It stays 0 when the block did not open.
        if (!block || magic != kExchangeMagic) {
            std::fprintf(stderr, "Rellium: no start-up block \"%s\"\n", exchangeBlock.c_str());
            return 2;
        }
        uint16_t port = 0;
        // Copied out bytewise, which avoids reading the block through a pointer of another type.
        // This port replaces one given with --port.
        std::memcpy(&port, block->Data() + 8, sizeof port);
        options.port = port;
    }
    // This thread relays each stroke to every participant: it wakes for a moment per message and
    // sleeps again, as the pen road's hops do, and runs real-time where the process may. A
    // raised thread is preempted by each participant its writes wake, and waits for a core
    // behind other programs' scheduling groups, mid-way through a message's fan-out. The threads
    // it makes (the archive's worker, name look-ups) start at the normal level.
    kavro::RaiseBurstThreadPriority();
    kavro::meetingserver::CMeetingServer server(options);
    if (!server.Listen()) {
        const QByteArray why = server.ErrorText().toLocal8Bit();
        std::fprintf(stderr, "Rellium: cannot listen: %s\n", why.constData());
        if (block) {
            // The text must fit the 1000 bytes from offset 18. The fixed words take 26 bytes and
            // the port at most 5 digits, so with 900 bytes of reason and the NUL it comes to 932
            // at most. Raising 900 or lengthening the words uses up that margin.
            const std::string message
                = "\r\nCannot listen on port " + std::to_string(options.port) + ": " + why.left(900).toStdString();
            std::memcpy(block->Data() + 18, message.c_str(), message.size() + 1);
            // The order matters: the message, then word 16, then word 14. A reader that sees 14
            // set, loading it with acquire order, also finds 16 and the text in place.
            SetBlockWord(*block, 16);
            SetBlockWord(*block, 14);
        }
        return 1;
    }
    // Set once Listen has succeeded, so whoever waits on it does not connect too early. One run
    // sets either this word or the pair at 14 and 16, since the failure path returns.
    if (block)
        SetBlockWord(*block, 12); // ready
    // server.Port() and not options.port, which may be 0 when the system was left to pick.
    std::printf("Rellium listening on %s:%u\n", options.address.toString().toUtf8().constData(),
        static_cast<unsigned>(server.Port()));
    if (options.tlsPort)
        std::printf("Rellium listening for TLS first on %s:%u\n", options.address.toString().toUtf8().constData(),
            static_cast<unsigned>(server.TlsPort()));
    // Standard output to a pipe is buffered in full, so without this flush a program waiting to
    // read the port would not see the line yet.
    std::fflush(stdout);
    // Declared after server, so it is destroyed first, and outside the if, so it lives as long as
    // the event loop runs.
    std::unique_ptr<kavro::meetingserver::CDiscoveryResponder> discovery;
    // -1 turns the responder off, while 0 still starts it on a free port, hence >= and not >.
    if (discoveryPort >= 0) {
        discovery = std::make_unique<kavro::meetingserver::CDiscoveryResponder>(name, server.Port());
        // Meetings go on without it: another server may hold the port.
        if (discovery->Listen(options.address, static_cast<uint16_t>(discoveryPort)))
            std::printf("Rellium answering searches on %s:%u\n", options.address.toString().toUtf8().constData(),
                static_cast<unsigned>(discovery->Port()));
        else
            std::fprintf(
                stderr, "Rellium: searches are not answered: %s\n", discovery->ErrorText().toLocal8Bit().constData());
        std::fflush(stdout);
    }
    // Only with the archive, and last, so the lines before keep their places for those who
    // read them.
    if (server.DownloadPort())
        std::printf("Rellium serving archived meetings on %s:%u\n", options.address.toString().toUtf8().constData(),
            static_cast<unsigned>(server.DownloadPort()));
    // Needed before exec, which may run for as long as the server does; a buffered line would stay
    // unseen until then.
    std::fflush(stdout);
    return app.exec();
}
