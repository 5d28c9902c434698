#include "capture/meetings/ArchiveUpload.h"

#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/NetworkSession.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"

namespace kavro::meetings {

namespace {

    // The chunk count is 16 bits and its highest value means "not started".
    constexpr uint64_t kMaxChunks = 0xFFFE;
    constexpr int kMaxBlockKiB = 8;
    // Bytes the connection may hold unsent before the next chunk waits.
    constexpr size_t kQueueWindow = 256 * 1024;
    // How often a full queue is looked at again.
    constexpr int kQueuePollMs = 2;

} // namespace

std::optional<SArchiveChunkPlan> PlanArchiveChunks(uint64_t size, int blockKiB)
{
    if (size == 0 || size > archive::kMaxFileSize)
        return std::nullopt;
    for (int block = std::max(blockKiB, 1); block <= kMaxBlockKiB; ++block) {
        const uint64_t length = archive::ChunkDataLength(block);
        const uint64_t count = (size + length - 1) / length;
        if (count <= kMaxChunks)
            return SArchiveChunkPlan { static_cast<uint32_t>(length), static_cast<uint16_t>(count) };
    }
    return std::nullopt;
}

CArchiveUpload::CArchiveUpload(IMeetingSettings* settings, int blockKiB)
    : m_settings(settings)
    , m_blockKiB(blockKiB)
{
    m_sender.SetSend([this](const std::vector<uint8_t>& message) {
        std::u16string error;
        return m_session && m_session->SendMessage(message, true, error);
    });
    m_pump.setSingleShot(true);
    QObject::connect(&m_pump, &QTimer::timeout, [this] { Pump(); });
    m_response.setSingleShot(true);
    QObject::connect(&m_response, &QTimer::timeout, [this] { Finish(EOutcome::kNoResponse); });
}

CArchiveUpload::~CArchiveUpload()
{
    m_view = nullptr;
    m_pump.stop();
    m_response.stop();
    // Its owner ends the upload outside the session's calls, so the session goes at once.
    if (m_session) {
        m_session->SetCallback(nullptr);
        m_session->EndSession();
        m_session.reset();
    }
}

bool CArchiveUpload::OpenConnection(std::u16string& error)
{
    CloseConnection();
    auto session = std::make_unique<CNetworkSession>(m_settings);
    // As for the archive's commands: a failed attempt is told by its result, not as a lost
    // connection.
    if (!session->ConnectToServer(error, true))
        return false;
    session->SetCallback(this);
    m_session = std::move(session);
    return true;
}

void CArchiveUpload::CloseConnection()
{
    m_pump.stop();
    m_response.stop();
    if (!m_session)
        return;
    m_session->SetCallback(nullptr);
    m_session->EndSession();
    // The session may be inside one of its own calls: it goes once that returns.
    m_ended.Add(std::move(m_session));
}

bool CArchiveUpload::IsConnected() const { return m_session && m_session->IsServerInfoReceived(); }

int CArchiveUpload::OpenFile()
{
    m_file.close();
    m_file.setFileName(QString::fromStdU16String(m_path));
    if (!m_file.open(QIODevice::ReadOnly))
        return IDS_ARCHIVE_FILE_OPEN_FAILED;
    m_size = static_cast<uint64_t>(m_file.size());
    if (m_size == 0) {
        m_file.close();
        return IDS_ARCHIVE_FILE_EMPTY;
    }
    const auto plan = PlanArchiveChunks(m_size, m_blockKiB);
    if (!plan) {
        m_file.close();
        return IDS_ARCHIVE_FILE_TOO_LARGE;
    }
    m_plan = *plan;
    m_chunksSent = 0;
    m_offset = 0;
    return 0;
}

void CArchiveUpload::Start(IView& view)
{
    m_view = &view;
    m_waiting = false;
    m_pump.start(0);
}

void CArchiveUpload::Cancel()
{
    if (m_view)
        Finish(EOutcome::kCancelled);
}

void CArchiveUpload::Pump()
{
    if (!m_view || m_waiting)
        return;
    while (m_chunksSent < m_plan.count) {
        if (m_session && m_session->QueuedBytes() >= kQueueWindow) {
            m_view->OnProgress(m_offset, m_size);
            m_pump.start(kQueuePollMs);
            return;
        }
        if (!SendChunk())
            return;
    }
    m_view->OnProgress(m_offset, m_size);
    m_waiting = true;
    m_response.start(m_responseLimit);
    m_view->OnWaitingForResult();
}

bool CArchiveUpload::SendChunk()
{
    SArchiveChunkHeader chunk;
    chunk.archiveId = m_archiveId;
    chunk.totalSize = static_cast<uint32_t>(m_size);
    chunk.chunkCount = m_plan.count;
    chunk.index = m_chunksSent;
    chunk.offset = static_cast<uint32_t>(m_offset);
    const uint64_t length = std::min<uint64_t>(m_plan.dataLength, m_size - m_offset);
    chunk.data.resize(length);
    if (m_file.read(reinterpret_cast<char*>(chunk.data.data()), static_cast<qint64>(length))
        != static_cast<qint64>(length)) {
        Finish(EOutcome::kReadFailed);
        return false;
    }
    std::u16string error;
    if (!m_session || !m_session->SendMessage(chunk.Build(), true, error)) {
        Finish(EOutcome::kSendFailed, error);
        return false;
    }
    m_offset += length;
    ++m_chunksSent;
    return true;
}

void CArchiveUpload::Finish(EOutcome outcome, const std::u16string& error)
{
    m_pump.stop();
    m_response.stop();
    m_file.close();
    if (IView* view = std::exchange(m_view, nullptr))
        view->OnFinished(outcome, error);
}

void CArchiveUpload::OnConnectionLost()
{
    if (m_view)
        Finish(EOutcome::kConnectionLost);
}

void CArchiveUpload::OnMessage(std::span<const uint8_t> message)
{
    const uint8_t type = message[0];
    if (type < msg::kArchiveFirst || type > msg::kArchiveLast)
        return;
    if (type != msg::kArchiveResult || !m_view) {
        m_sender.Dispatch(message);
        return;
    }
    const auto reply = SNetMsg162::Parse(message);
    const uint8_t status = reply ? reply->status : archive::kFailed;
    if (!m_waiting && archive::IsDone(status)) {
        m_sender.Dispatch(message); // not the upload's result: that comes after the last chunk
        return;
    }
    // A refusal while chunks still go means the server has dropped the upload: nothing would
    // answer the rest.
    if (archive::IsDone(status))
        Finish(EOutcome::kArchived);
    else
        Finish(status == archive::kNoSpace ? EOutcome::kNoSpace : EOutcome::kRefused);
}

} // namespace kavro::meetings
