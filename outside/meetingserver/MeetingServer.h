#pragma once
// The stand-in meeting server: logs clients in, hosts and joins meetings,
// lists the published ones, tells participants who joins and leaves, relays
// every other message of a meeting member to the other members, and ends
// meetings. Behaviour: outside/meetingserver/README.md.

#include "common/meetingrecords/NetFrame.h"
#include "outside/meetingserver/ArchiveDownloads.h"
#include "outside/meetingserver/ArchiveService.h"
#include "outside/meetingserver/DrawingGuard.h"
#include "outside/meetingserver/JoinGuesses.h"
#include "outside/meetingserver/MeetingHistory.h"

#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QTcpSocket;
class QTimer;

namespace kavro::meetingserver {

struct SServerOptions {
    QHostAddress address = QHostAddress::LocalHost;
    uint16_t port = 0;
    int32_t version = 30400; // reported in 103
    int maxMeetings = 100;
    // Meetings hosted from one client address at once: nobody takes every meeting's place.
    int maxMeetingsPerAddress = 5;
    // A meeting with nobody but its host that carries nothing for this long ends (105): a
    // forgotten one gives its place back. Keep-alives are not what a meeting carries.
    std::chrono::milliseconds lonelyMeetingLimit { 15 * 60 * 1000 };
    int maxParticipants = 100; // the host included
    int pingSeconds = 0; // 0: the server sends no ping (114)
    size_t historyLimit = 64u << 20; // memory a meeting's history for late joiners may take
    size_t historyTotalLimit = 512u << 20; // and the histories of all meetings together
    size_t backlogLimit = 64u << 20; // unsent bytes a slow client may hold before it is dropped
    // Once the unsent bytes of all clients together pass backlogTotalLimit, a client that holds
    // more than backlogShare of them is dropped: many slow clients cannot together hold what
    // one may not.
    size_t backlogTotalLimit = 512u << 20;
    size_t backlogShare = 4u << 20;
    // Connections at once, in all and from one client address. A further one takes the place of
    // a connection outside a meeting (of the address that holds the most of them, or of its own
    // when that is the limit it meets: the one silent the longest), so a silent crowd keeps
    // nobody out; only when every other connection is in a meeting is it closed at once.
    size_t maxConnections = 1000;
    size_t maxConnectionsPerAddress = 100;
    // Logged-in connections outside a meeting from one client address: enough for a class
    // behind one address listing the meetings and joining. One more logging in takes the place
    // of the one of them silent the longest, so an address's crowd of silent connections keeps
    // the server's places for the others.
    size_t maxWaitingPerAddress = 48;
    // A connection that has not sent its client version after this long is closed.
    std::chrono::milliseconds loginLimit { 30000 };
    // A logged-in connection outside a meeting that sends nothing for this long is closed (the
    // capture program tells the server it is there every minute).
    std::chrono::milliseconds idleLimit { 5 * 60 * 1000 };
    // Wrong meeting passwords (and names that run no meeting) are counted per connection first:
    // one refused maxClientJoinFailures times is closed. An address is shared by many (a school's
    // network), so it is stopped only at what no group of people types: maxJoinFailures refusals
    // for one name within joinLockout lock it out of that name, maxAddressJoinFailures for any
    // names out of every name, each for joinLockout.
    int maxClientJoinFailures = 5;
    int maxJoinFailures = 60;
    int maxAddressJoinFailures = 200;
    std::chrono::milliseconds joinLockout { 60000 };
    // The clock of the rules on silence (tests move it by hand).
    std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
    // Started by a capture program for its own meeting: it says so in 103 (the local edition,
    // which keeps no archive).
    bool localEdition = false;
    // With a certificate (its chain first to last) and its key, the probe
    // 178 is answered "TLS offered" and 176 switches the connection to TLS.
    QList<QSslCertificate> tlsCertificates;
    QSslKey tlsKey;
    // Certificate authorities whose client certificates are required of
    // every client that switches to TLS; empty: clients bring none.
    QList<QSslCertificate> tlsClientAuthorities;
    // A second port, for the clients that try TLS first (0: none).
    std::optional<uint16_t> tlsPort;
    // Started by a capture program for its own meeting: the server takes one meeting, from the
    // connection that sent it ownerSecret (190) when one is set, and calls `ended` once that
    // meeting has ended; nobody else's host or end request counts.
    bool endWithMeeting = false;
    std::vector<uint8_t> ownerSecret;
    std::function<void()> ended;
    // The folder of the archive service (empty: the service is off and its
    // requests are refused), its limits and the port its downloads are
    // fetched from (0: a free one).
    std::string archiveFolder;
    CArchiveStore::SLimits archiveLimits;
    std::function<void()> archiveIndexWriteWatch; // see CArchiveStore::SetIndexWriteWatch
    SArchiveOptions archive;
    SDownloadLimits downloads;
    uint16_t downloadPort = 0;
};

class CMeetingServer {
public:
    explicit CMeetingServer(SServerOptions options);
    ~CMeetingServer();

    bool Listen();
    uint16_t Port() const { return m_server.serverPort(); }
    uint16_t TlsPort() const { return m_tlsServer.serverPort(); }
    bool OffersTls() const { return !m_options.tlsCertificates.isEmpty() && !m_options.tlsKey.isNull(); }
    QString ErrorText() const { return m_error; }
    size_t MeetingCount() const { return m_meetings.size(); }
    // Bytes waiting to go out to the clients, in their sockets and held
    // behind a history on its way.
    size_t QueuedBytes() const;
    uint16_t DownloadPort() const;
    size_t ConnectionCount() const { return m_clients.size(); }
    // The one meeting of a server started for it has ended.
    bool Ended() const { return m_ended; }
    // Document messages dropped because they named objects or a participant not the sender's
    // to name, or changed a page's background without the right to annotate.
    size_t ForgedMessages() const { return m_forgedMessages; }
    // The archive service, when the server keeps an archive.
    const CArchiveService* Archive() const { return m_archive.get(); }
    const CArchiveDownloads* Downloads() const { return m_downloads.get(); }

private:
    // Hands out sockets that can switch to TLS in the middle of the stream.
    class CListener : public QTcpServer {
    public:
        bool tls = false;

    protected:
        void incomingConnection(qintptr descriptor) override;
    };
    struct SMeeting;
    struct SClient {
        QTcpSocket* socket = nullptr;
        kavro::meetings::CNetFrameReader reader;
        bool loggedIn = false;
        std::shared_ptr<SMeeting> meeting;
        uint16_t userId = 0;
        bool host = false;
        bool announced = false; // its 2 went out to the others
        bool closing = false;
        bool startTls = false; // asked for TLS: the handshake follows the request
        std::vector<uint8_t> userInfo;
        // A late joiner gets the history a piece at a time as its socket
        // drains; what comes for it meanwhile is held (framed) until then.
        bool streaming = false;
        CMeetingHistory::SCursor streamAt;
        size_t streamLeft = 0;
        std::vector<uint8_t> held;
        std::string address; // AddressKey of its peer
        std::chrono::steady_clock::time_point heard; // when its last message came
        int joinFailures = 0; // wrong meeting passwords it sent
        bool owner = false; // it sent the owner's secret
        // A browser's request for the archive's page, told from frames by its first bytes.
        enum class EWeb { kUnknown, kNo, kYes } web = EWeb::kUnknown;
        QByteArray webRequest;
        std::shared_ptr<SArchiveClient> archive; // when the server keeps an archive
    };
    struct SMeeting {
        SMeeting(size_t historyLimit, std::shared_ptr<CHistoryBudget> budget)
            : history(historyLimit, std::move(budget))
        {
        }
        std::u16string name;
        std::u16string password;
        bool published = false;
        SClient* host = nullptr;
        std::vector<SClient*> members;
        uint16_t nextUserId = 1;
        long boardWidth = 0;
        long boardHeight = 0;
        bool chatOff = false; // the host turned the chat off for everyone
        CDrawingGuard drawing;
        std::time_t start = 0;
        std::chrono::steady_clock::time_point carried; // when it last carried something
        CMeetingHistory history;
    };

    void OnNewConnection(QTcpServer& listener);
    // Closes a connection outside a meeting to let one from `address` in; false when none may go.
    bool MakeRoom(const std::string& address);
    // Whether a connection may be closed to make room: outside a meeting, its archive request
    // or upload not under way.
    bool MayGiveWay(const SClient& client) const;
    // A connection logs in: its address keeps no more than maxWaitingPerAddress logged in
    // outside a meeting.
    void KeepFewWaiting(const SClient& newcomer);
    void StartTls(SClient* client);
    void OnReadyRead(SClient* client);
    // Reads a browser's request, when the connection's first bytes are one, and answers it with
    // the archive's page; false while (or once) the connection is a browser's.
    bool ReadWebRequest(SClient* client);
    void OnDisconnected(SClient* client);
    bool OnMessage(SClient* client, std::span<const uint8_t> message);
    // Messages relayed only when the meeting's host sends them.
    static bool IsHostOnlyType(uint8_t type);
    // Messages only a server sends: never relayed, from anyone.
    static bool IsServerType(uint8_t type);
    void OnOwnerSecret(SClient* client, std::span<const uint8_t> message);
    // Whether the client may host now.
    bool MayHost(const SClient* client) const;
    void OnHost(SClient* client, std::span<const uint8_t> message);
    void OnJoin(SClient* client, std::span<const uint8_t> message);
    // Counts a refusal of the client, and of its address for the meeting's name.
    void CountWrongJoin(SClient* client, const std::u16string& meeting);
    void OnBoard(SClient* client, std::span<const uint8_t> message);
    void OnUserInfo(SClient* client, std::span<const uint8_t> message);
    void OnParticipantReady(SClient* client);
    void OnChat(SClient* client, std::span<const uint8_t> message);
    // A document message: relayed when the sender may send it, the host's rights noted.
    void OnDocumentMessage(SClient* client, std::span<const uint8_t> message);
    // Closes the logged-in connections outside a meeting that stayed silent too long, and ends
    // the meetings of a lone host that carried nothing for too long.
    void CloseIdle();
    void EndLonelyMeetings();
    void OnEndMeeting(SClient* client);
    void Relay(SClient* from, std::span<const uint8_t> message, bool keep);
    void LeaveMeeting(SClient* client);
    void EndMeeting(const std::shared_ptr<SMeeting>& meeting, std::span<const uint8_t> notice, SClient* except);
    // framed: the message's frame, when one frame serves every participant it goes to.
    void Send(SClient* client, std::span<const uint8_t> message, std::span<const uint8_t> framed = {});
    void Write(SClient* client, std::span<const uint8_t> bytes);
    void PumpHistory(SClient* client);
    void SendReply(SClient* client, uint8_t type, std::initializer_list<long> numbers);
    void Drop(SClient* client);
    void OnArchiveMessage(SClient* client, std::span<const uint8_t> message);
    // Without an archive its requests are answered as refused, so nobody waits for them.
    void RefuseArchiveMessage(SClient* client, std::span<const uint8_t> message);
    // Archives an ended meeting that asked for it; the result, then `farewell`, goes to its host
    // while it listens. False when nothing is on its way.
    bool ArchiveEnded(SMeeting& meeting, std::function<void(bool archived)> farewell = {});
    void Remove(SClient* client);

    SServerOptions m_options;
    CListener m_server;
    CListener m_tlsServer;
    QString m_error;
    std::map<SClient*, std::unique_ptr<SClient>> m_clients;
    std::map<std::string, size_t> m_clientsByAddress;
    std::map<std::u16string, std::shared_ptr<SMeeting>> m_meetings;
    std::shared_ptr<CHistoryBudget> m_historyBudget;
    CJoinGuesses m_joinGuesses;
    std::unique_ptr<QTimer> m_pingTimer;
    std::unique_ptr<QTimer> m_idleTimer;
    size_t m_forgedMessages = 0;
    bool m_hosted = false; // a meeting was hosted here
    bool m_ended = false;
    std::unique_ptr<CArchiveStore> m_archiveStore;
    std::unique_ptr<CArchiveDownloads> m_downloads;
    std::unique_ptr<CArchiveService> m_archive;
    // Kept by Relay between messages.
    std::vector<uint8_t> m_relayFrame;
    std::vector<QTcpSocket*> m_relayWritten;
};

} // namespace kavro::meetingserver
