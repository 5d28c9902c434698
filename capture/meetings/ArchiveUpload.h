#pragma once
// CArchiveUpload: a saved meeting file sent to a server's archive. It owns a connection of its
// own to the server (opened with the hosting values). Until the file goes, the archive replies
// that arrive on it go to the sender's recipient (the settings dialog and the count-down while
// the request is made); then the file leaves in ordered chunks (171) and the upload waits for
// the server's final result. Only a short queue of chunks waits in the connection at a time, so
// the window stays responsive and a cancel takes effect at once.

#include "capture/meetings/ArchiveCommandsSender.h"
#include "capture/meetings/EndedSessions.h"
#include "capture/meetings/NetworkSessionCallbackInterface.h"

#include <QFile>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kavro::meetings {

class CNetworkSession;
class IMeetingSettings;

// How a file of `size` bytes is cut: the data bytes of a full chunk and the number of chunks.
// The message block is `blockKiB`, or the smallest larger one (up to 8 KiB) whose chunks can
// count the file; nothing for an empty file or one the archive cannot take.
struct SArchiveChunkPlan {
    uint32_t dataLength = 0;
    uint16_t count = 0;
};
std::optional<SArchiveChunkPlan> PlanArchiveChunks(uint64_t size, int blockKiB);

class CArchiveUpload : private INetworkSessionCallbackInterface {
public:
    enum class EOutcome {
        kArchived,
        kNoSpace, // the server has no room
        kRefused, // the server did not accept it
        kNoResponse, // no result in time: whether it was archived is unknown
        kReadFailed,
        kSendFailed, // with the connection's error text
        kConnectionLost,
        kCancelled,
    };
    class IView {
    public:
        virtual ~IView() = default;
        virtual void OnProgress(uint64_t sent, uint64_t size) { (void)sent, (void)size; }
        // The whole file went: the server's result is awaited.
        virtual void OnWaitingForResult() { }
        virtual void OnFinished(EOutcome outcome, const std::u16string& error) = 0;
    };

    explicit CArchiveUpload(IMeetingSettings* settings, int blockKiB = 1);
    ~CArchiveUpload() override;

    // Connects to the last hosting server of the settings; the error text on failure.
    bool OpenConnection(std::u16string& error);
    void CloseConnection();
    // The open connection, or null.
    CNetworkSession* Session() const { return m_session.get(); }
    // The server accepted the connection (its version reply arrived).
    bool IsConnected() const;
    CArchiveCommandsSender& Sender() { return m_sender; }

    void SetFilePath(const std::u16string& path) { m_path = path; }
    const std::u16string& FilePath() const { return m_path; }
    void SetArchiveId(uint32_t id) { m_archiveId = id; }
    void SetArchiveName(const std::u16string& name) { m_name = name; }
    const std::u16string& ArchiveName() const { return m_name; }

    // Opens the file for the upload: 0, or the id of the text that says why it cannot go.
    int OpenFile();
    uint64_t FileSize() const { return m_size; }
    // Sends the opened file; the view hears of the progress and the end (once).
    void Start(IView& view);
    // Stops sending; after the last chunk it only stops waiting. The view hears kCancelled.
    void Cancel();
    bool IsSending() const { return m_view && !m_waiting; }
    bool IsWaitingForResult() const { return m_view && m_waiting; }
    // How long the result may take after the last chunk, in milliseconds (30000).
    void SetResponseLimit(int milliseconds) { m_responseLimit = milliseconds; }

private:
    void Pump();
    bool SendChunk();
    void Finish(EOutcome outcome, const std::u16string& error = {});
    void OnConnectionLost() override;
    void OnMessage(std::span<const uint8_t> message) override;

    IMeetingSettings* m_settings;
    int m_blockKiB;
    std::unique_ptr<CNetworkSession> m_session;
    CEndedSessions m_ended;
    CArchiveCommandsSender m_sender;
    std::u16string m_path;
    std::u16string m_name;
    uint32_t m_archiveId = 0;
    QFile m_file;
    uint64_t m_size = 0;
    SArchiveChunkPlan m_plan;
    uint16_t m_chunksSent = 0;
    uint64_t m_offset = 0;
    IView* m_view = nullptr;
    bool m_waiting = false;
    int m_responseLimit = 30000;
    QTimer m_pump;
    QTimer m_response;
};

} // namespace kavro::meetings
