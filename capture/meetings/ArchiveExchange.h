#pragma once
// CArchiveExchange: one command of the retrieve pages on the server's archive
// (search, retrieve, delete, change), on a connection of its own. It waits
// for the server to accept the connection, sends the requests in order,
// checks each reply against the step it is in, enforces the time limits and
// tells its page what came of it. One command runs at a time.

#include "capture/meetings/ArchiveCommandsSender.h"
#include "capture/meetings/ArchiveRecord.h"
#include "capture/meetings/ConnectionStatusDisplay.h"
#include "capture/meetings/EndedSessions.h"
#include "capture/meetings/NetworkSessionCallbackInterface.h"
#include "common/meetingrecords/NetArchiveMessages.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavro::meetings {

class CNetworkSession;
class IMeetingSettings;

// One archived meeting as a list shows it.
struct SArchiveRow {
    uint32_t id = 0;
    std::u16string owner;
    std::time_t archived = 0;
    uint32_t size = 0;
    SMeetingRecord record;
};

class CArchiveExchange : private INetworkSessionCallbackInterface, private IConnectionStatusDisplay {
public:
    // The page that runs the command: shows its progress and its outcome.
    class IPage {
    public:
        virtual ~IPage() = default;
        // A status text by string id (0: none).
        virtual void SetStatus(int stringId) { (void)stringId; }
        virtual void ShowMessage(const std::u16string& text) = 0;
        // 3647: the meeting was not found by name; true to search instead.
        virtual bool AskToSearch() { return false; }
        // The connection is not encrypted and the command carries a password or security code:
        // true when the person agrees to send it in clear text after a question that says so.
        virtual bool AllowSecretInClearText(const std::u16string& question)
        {
            (void)question;
            return false;
        }
        virtual void OnFound(uint32_t total, const std::vector<uint32_t>& shown) { (void)total, (void)shown; }
        virtual void OnRow(const SArchiveRow& row) { (void)row; }
        virtual void OnDeleted(uint32_t id) { (void)id; }
        virtual void OnChanged(uint32_t id, const SMeetingRecord& record) { (void)id, (void)record; }
        // The attributes to change, edited; false when the person cancelled. `changes` gets the
        // change flags of what the dialog changed besides the name and the publish flag.
        virtual bool EditAttributes(CArchiveExchange& exchange, SMeetingRecord& edited, uint16_t& changes)
        {
            (void)exchange, (void)edited, (void)changes;
            return false;
        }
        // The name the server refused and its suggestion; the new name, or nothing to stop.
        virtual std::optional<std::u16string> AskNewName(const std::u16string& taken, const std::u16string& suggested)
        {
            (void)taken, (void)suggested;
            return std::nullopt;
        }
        // Retrieve: the file is ready at "http://" + location.
        virtual void OnReadyToDownload(const std::u16string& location, uint32_t size) { (void)location, (void)size; }
        // The command ended (its commands may run again).
        virtual void OnFinished() { }
    };

    CArchiveExchange(IMeetingSettings* settings, IPage& page);
    ~CArchiveExchange() override;

    void Search(const SNetMsg165& query);
    void Retrieve(const std::u16string& name, const std::u16string& password);
    // By id when known, else by name.
    void Delete(std::optional<uint32_t> id, const std::u16string& name, const std::u16string& code);
    void Change(std::optional<uint32_t> id, std::optional<SMeetingRecord> record, const std::u16string& name,
        const std::u16string& code);
    bool IsRunning() const { return m_session != nullptr; }
    // After a retrieve: the fingerprint of the certificate its encrypted connection accepted
    // (the download must come from that server), or empty after a clear connection.
    const std::string& DownloadFingerprint() const { return m_downloadFingerprint; }
    // Ends the command without a word (the page goes).
    void Cancel();

    // For the change dialog, which asks for the archive parameters on this connection.
    CArchiveCommandsSender& Sender() { return m_sender; }
    bool SendRequest(const std::vector<uint8_t>& message);
    // Time limits in milliseconds: for the server's acceptance and each reply, and for the
    // server to prepare a retrieved meeting.
    void SetTimeLimits(int reply, int prepare)
    {
        m_replyLimit = reply;
        m_prepareLimit = prepare;
    }
    // The wait between refused connection attempts, in milliseconds (the session's own when unset).
    void SetConnectRetryDelay(unsigned milliseconds) { m_retryDelay = milliseconds; }

private:
    enum class EKind { Search, Retrieve, Delete, Change };
    enum EState {
        kIdle = 0,
        kLookUp = 10, // retrieve: 166 of the name look-up
        kPreparing = 11, // retrieve: 164
        kFound = 21, // search, delete, change: 166
        kRows = 22, // search: 168 rows; change: 168 of one; delete: 162
        kVerifying = 23, // change: 162 of the code check
        kChanging = 24, // change: 162 of the change
    };

    void Begin(EKind kind);
    void Start();
    // False (and the command ended) when a secret would go in clear text and the person said no.
    bool MaySendSecret(bool secret);
    void Stop();
    void Fail(int stringId);
    void Wait(int stringId, int limit);
    bool Send(const std::vector<uint8_t>& message);
    void LookUpName(EState next);
    void SendDelete();
    void ContinueWithId();
    void VerifyCode();
    void EditAttributes();
    void SendChange();
    void OnTick();

    // The session's own words, kept for when it reports the connection lost.
    void ShowStatus(const std::u16string&) override { }
    void SetStatusStep(EConnectionStep, int, int) override { }
    void CloseStatus() override { }
    void ShowMessage(const std::u16string& text) override { m_sessionMessage = text; }

    void OnLoggedIn(bool tlsUp) override;
    void OnConnectionLost() override;
    void OnMessage(std::span<const uint8_t> message) override;
    void On162(const SNetMsg162& reply);
    void On164(const SNetMsg164& reply);
    void On166(const SNetMsg166& reply);
    void On168(const SNetMsg168& reply);

    IMeetingSettings* m_settings;
    IPage& m_page;
    std::unique_ptr<CNetworkSession> m_session;
    CEndedSessions m_ended;
    QTimer m_timer;
    QElapsedTimer m_since;
    int m_limit = 0;
    int m_replyLimit = 20000;
    int m_prepareLimit = 90000;
    EKind m_kind = EKind::Search;
    EState m_state = kIdle;
    bool m_started = false;
    std::optional<unsigned> m_retryDelay;
    std::u16string m_sessionMessage; // why the session ended, as it said
    std::string m_downloadFingerprint;

    SNetMsg165 m_query;
    std::optional<uint32_t> m_id;
    std::u16string m_name;
    std::u16string m_secret; // password or security code, as typed
    uint32_t m_shown = 0;
    uint32_t m_rows = 0;
    std::optional<SMeetingRecord> m_record; // change: as the server has it
    SMeetingRecord m_edited;
    uint16_t m_changes = 0;
    bool m_clearTextAllowed = false; // the person agreed to send this command's secrets in clear
    CArchiveCommandsSender m_sender;
};

} // namespace kavro::meetings
