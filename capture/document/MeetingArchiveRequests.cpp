// CMeetingArchiveRequests: the host's request that the server archive the running meeting when
// it ends, and its withdrawal; the saved document's upload to an archive.

#include "capture/document/MeetingArchiveRequests.h"

#include "capture/document/ArchiveDocument.h"
#include "capture/document/ArchiveMeeting.h"
#include "capture/document/DocumentImport.h"
#include "capture/document/HostCommands.h"
#include "capture/document/HostQuestions.h"
#include "capture/document/MeetingCommands.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/meetings/ArchiveRecord.h"
#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/ArchiveUpload.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ServerList.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "platform/base/FileExtension.h"
#include "platform/net/ThreadTimer.h"

#include <ctime>
#include <utility>

namespace net = kavro::meetings;

namespace {

// The time-out texts carry these two waits as the literals 30 and 60, so a change here needs the
// same change there.
constexpr int kReplySeconds = 30;
// How long the host waits, when the meeting ends, for the server to archive it.
constexpr int kResultSeconds = 60;

CString Text(int id) { return CString(net::LoadArchiveString(id)); }

} // namespace

CMeetingArchiveRequests::CMeetingArchiveRequests(
    IArchiveDocument& doc, IArchiveMeeting& meeting, IHostQuestions* questions, IHostCommands* commands)
    : m_doc(doc)
    , m_meeting(meeting)
    , m_host(questions)
    , m_commands(commands)
{
    // The session is looked up at each send instead of being kept, so the sender follows the
    // meeting from one session to the next. Without a session, or before the server's information
    // has arrived, the send fails and the caller sees only false.
    m_sender.SetSend([this](const std::vector<uint8_t>& message) {
        std::u16string error;
        net::CNetworkSession* session = m_meeting.FindSession();
        return session && session->IsServerInfoReceived() && session->SendMessage(message, true, error);
    });
}

// Both timer callbacks capture this object, so neither may outlive it.
CMeetingArchiveRequests::~CMeetingArchiveRequests()
{
    if (m_askTimer)
        kavro::net::KillThreadTimer(m_askTimer);
    if (m_lostTimer)
        kavro::net::KillThreadTimer(m_lostTimer);
}

std::u16string CMeetingArchiveRequests::ArchiveNameOf(const CString& title)
{
    std::u16string name = title.str();
    if (CDocumentImport::IsDocumentFileName(title) || CDocumentImport::IsTemplateFileName(title)) {
        // The extension's length is taken off the end: "lesson.qsa" has 10 characters, the
        // extension 4, which leaves 6.
        const size_t stem = name.size() - GetFileExtension(title).str().size();
        if (stem > 0) // a title that is only an extension stays as it is
            name.resize(stem);
    }
    // Cutting comes last, so a long title loses its extension first and no part of it remains in
    // the name.
    return name.substr(0, net::archive::kMaxNameLength);
}

void CMeetingArchiveRequests::ArchiveMeeting()
{
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    // RequestArchive uses the installed dialogs without testing them, so its callers have to make
    // sure here that there are some.
    if (!dialogs || !m_meeting.IsHosting())
        return;
    if (!CheckArchiveServer(m_meeting.GetSession(), m_meeting.IsInMeeting()))
        return;
    // A reference, not a copy: what the person enters in the dialog stays in m_record for the next
    // request and for ArchiveLostMeeting.
    net::SMeetingRecord& record = m_record;
    // The meeting is archived under the name it is shared by, unless the person gave another.
    if (record.name.empty())
        record.name = m_meeting.GetMeetingName().str().substr(0, net::archive::kMaxNameLength);
    record.requestActive = m_atEnd;
    // Stays false when the person cancels the dialog before a request is sent. An earlier request
    // then remains in force, and so does m_atEnd.
    bool sent = false;
    const auto accepted
        = RequestArchive(m_sender, record, net::archive::kAtEnd, m_meeting.GetSession().IsTlsUp(), &sent);
    if (sent)
        m_atEnd = false; // a new request replaces the old one, accepted or not
    if (!accepted)
        return;
    // An accepted withdrawal also arrives here, and it is the one accepted outcome that leaves
    // m_atEnd false.
    m_atEnd = !record.revoke;
    record.requestActive = m_atEnd;
    const int id = record.revoke ? net::IDS_ARCHIVE_REVOKED : net::IDS_ARCHIVE_WILL_ARCHIVE;
    // News of what the server will do, not a fault.
    if (m_host)
        m_host->ShowInformation(id, Text(id));
}

bool CMeetingArchiveRequests::CheckArchiveServer(net::CNetworkSession& session, bool connected)
{
    // The first reason that fits is the one told. The connection is tested first because version
    // and value come from the server's information.
    int refusal = 0;
    if (!session.IsServerInfoReceived() || !connected)
        refusal = net::IDS_ARCHIVE_NOT_CONNECTED;
    else if (session.GetServerVersion() < net::kFirstArchiveServerVersion)
        refusal = net::IDS_ARCHIVE_OLD_SERVER;
    else if (session.GetServerValue() & 1)
        refusal = net::IDS_ARCHIVE_LOCAL_EDITION;
    if (refusal)
        m_doc.ShowMessage(refusal, Text(refusal));
    return refusal == 0;
}

void CMeetingArchiveRequests::ArchiveSavedMeeting()
{
    net::SMeetingRecord record;
    record.name = ArchiveNameOf(m_doc.GetTitle());
    ArchiveSavedMeeting(std::move(record));
}

void CMeetingArchiveRequests::ArchiveLostMeeting()
{
    // Works on a copy, so m_record keeps what was asked for the meeting. The two flags are cleared
    // because no running meeting is left whose request could be withdrawn.
    net::SMeetingRecord record = m_record;
    record.requestActive = false;
    record.revoke = false;
    ArchiveSavedMeeting(std::move(record));
}

void CMeetingArchiveRequests::ArchiveSavedMeeting(net::SMeetingRecord record)
{
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    if (!dialogs || m_meeting.IsInMeeting())
        return;
    // The upload needs a file on disk. If saving leaves the path empty, the question comes again,
    // and only the answer No (or missing host interfaces) ends the loop without a saved file.
    while (m_doc.GetSavedPath().IsEmpty()) {
        if (!m_host || !m_commands || !m_host->AskYesNo(net::IDS_ARCHIVE_SAVE_FIRST, Text(net::IDS_ARCHIVE_SAVE_FIRST)))
            return;
        m_commands->SaveDocument();
    }
    net::IServerSettingsStore* settings = m_meeting.GetSettings();
    if (!settings)
        return;
    // The upload brings its own session and sender, separate from the meeting's, and lives until
    // the upload dialog below returns.
    net::CArchiveUpload upload(settings);
    if (!dialogs->RunArchiveServerDialog(*settings, upload))
        return;
    if (!upload.Session() || !CheckArchiveServer(*upload.Session(), true))
        return;
    bool sent = false;
    const auto id = RequestArchive(upload.Sender(), record, net::archive::kUpload, upload.Session()->IsTlsUp(), &sent);
    // An accepted request whose id is 0xFFFFFFFF starts no upload, just like a refused one.
    if (!id || *id == 0xFFFFFFFFu)
        return;
    upload.SetArchiveId(*id);
    upload.SetFilePath(m_doc.GetSavedPath().str());
    upload.SetArchiveName(record.name);
    dialogs->RunArchiveUpload(upload);
}

// Each round of the loop shows the dialog, sends one request and waits for its reply. Only a
// clear-text question answered No or a name already taken leads to another round; every other
// outcome returns.
std::optional<uint32_t> CMeetingArchiveRequests::RequestArchive(
    net::CArchiveCommandsSender& sender, net::SMeetingRecord& record, uint8_t mode, bool secure, bool* sent)
{
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    if (record.name.empty())
        record.name = ArchiveNameOf(m_doc.GetTitle());
    bool ask = true;
    // Starts true on an encrypted connection. Once the person has agreed, it stays true for the
    // remaining rounds, so a retry under another name does not ask again.
    bool clearTextAllowed = secure;
    for (;;) {
        if (ask && !dialogs->RunArchiveDialog(sender, record))
            return std::nullopt;
        ask = true;
        // Only a running meeting's request can be withdrawn; a withdrawal carries no texts.
        const bool revoke = mode == net::archive::kAtEnd && record.revoke;
        // A password or code that is required but empty is no secret, and neither is one left in
        // the record with its box off, since the request below then carries an empty text.
        const bool secret = !revoke
            && ((record.passwordRequired && !record.password.empty()) || (record.codeRequired && !record.code.empty()));
        if (secret && !clearTextAllowed) {
            const CString question = Text(net::IDS_ARCHIVE_SECRET_IN_CLEAR);
            if (m_host && !m_host->AskYesNo(net::IDS_ARCHIVE_SECRET_IN_CLEAR, question))
                continue; // back to the dialog: the person may leave the password out, or cancel
            clearTextAllowed = true;
        }
        net::SNetMsg160 request;
        request.publish = record.publish ? 1 : 0;
        request.mode = mode;
        request.period = net::ArchivePeriodOf(record);
        request.expiry = net::ArchiveExpiryOf(record);
        request.now = net::SNetPackedDate::FromTime(std::time(nullptr));
        request.name = record.name;
        request.password = record.passwordRequired ? record.password : std::u16string();
        request.code = record.codeRequired ? record.code : std::u16string();
        *sent = true;
        if (!sender.SendMessage(revoke ? request.BuildRevoke() : request.Build())) {
            m_doc.ShowMessage(net::IDS_ARCHIVE_NOT_CONNECTED, Text(net::IDS_ARCHIVE_NOT_CONNECTED));
            return std::nullopt;
        }
        std::vector<uint8_t> bytes;
        const auto wait = dialogs->WaitForArchiveReply(
            sender, net::msg::kArchiveResult, kReplySeconds, net::IDS_ARCHIVE_WAITING, bytes);
        // A cancelled wait ends without a message because the person chose it; a time-out is told.
        if (wait == IMeetingDialogs::EArchiveWait::kCancelled)
            return std::nullopt;
        if (wait == IMeetingDialogs::EArchiveWait::kTimedOut) {
            m_doc.ShowMessage(net::IDS_ARCHIVE_NO_RESPONSE,
                CString(net::FillArchiveText(
                    net::LoadArchiveString(net::IDS_ARCHIVE_NO_RESPONSE), { std::u16string(u"30") })));
            return std::nullopt;
        }
        // A reply that cannot be parsed counts as kFailed. The uses of reply below rely on this:
        // they are reached only with kDone-like statuses or kNameExists, which come from a parsed
        // reply.
        const auto reply = net::SNetMsg162::Parse(bytes);
        const uint8_t status = reply ? reply->status : net::archive::kFailed;
        if (net::archive::IsDone(status)) {
            // Written back because ArchiveMeeting reads it to tell an archive request from a
            // withdrawal; for an upload it is always false.
            record.revoke = revoke;
            return reply->archiveId;
        }
        if (status == net::archive::kNameExists) {
            const std::u16string suggested = reply->suggestedName.substr(0, net::archive::kMaxNameLength);
            // A new name is sent at once, without the full dialog. If the person gives none, ask
            // is still true and the next round opens the dialog, where the whole request can be
            // cancelled.
            if (auto name = dialogs->AskArchiveName(CString(record.name), CString(suggested))) {
                record.name = name->str().substr(0, net::archive::kMaxNameLength);
                ask = false;
            }
            continue;
        }
        const int id = status == net::archive::kNoSpace ? net::IDS_ARCHIVE_NO_SPACE : net::IDS_ARCHIVE_NOT_ACCEPTED;
        m_doc.ShowMessage(id, Text(id));
        return std::nullopt;
    }
}

void CMeetingArchiveRequests::OnMeetingReady()
{
    // Stays 0 without a settings store, so nothing is then asked automatically.
    int archive = 0;
    if (net::IServerSettingsStore* settings = m_meeting.GetSettings())
        settings->ReadInt(u"Board Options", u"ArchiveMeetingSrv", archive);
    const net::CNetworkSession* session = m_meeting.FindSession();
    // A request already made or a timer already pending also stops here, so repeated calls do not
    // open a second dialog.
    if (!archive || !m_meeting.IsHosting() || !m_meeting.IsUploadFinished() || !session || session->StartedLocalServer()
        || m_atEnd || m_askTimer)
        return;
    // The session is inside its own call: the dialogs run after it returns.
    m_askTimer = kavro::net::SetThreadTimer(0, [this](unsigned id) {
        // The timer is ended and its id cleared before the dialogs open, so that it fires once and
        // OnMeetingEnded finds no stale id. The meeting may have ended or been requested
        // meanwhile, hence the second test.
        kavro::net::KillThreadTimer(id);
        m_askTimer = 0;
        if (m_meeting.IsHosting() && !m_atEnd)
            ArchiveMeeting();
    });
}

void CMeetingArchiveRequests::AskToArchiveLostMeeting()
{
    if (!m_commands || m_lostTimer)
        return;
    // Deferred like the request above, and tested again when it fires: if the person is in a
    // meeting by then, the command is not run.
    m_lostTimer = kavro::net::SetThreadTimer(0, [this](unsigned id) {
        kavro::net::KillThreadTimer(id);
        m_lostTimer = 0;
        if (m_commands && !m_meeting.IsInMeeting())
            m_commands->RunCommand(SMeetingCommands::kCmdArchiveLostMeeting);
    });
}

// Leaves m_lostTimer and m_record alone: the archive of a lost meeting is offered after the
// meeting is over and still needs the name and choices given for it. The record is emptied when
// another meeting is hosted.
void CMeetingArchiveRequests::OnMeetingEnded()
{
    if (m_askTimer)
        kavro::net::KillThreadTimer(m_askTimer);
    m_askTimer = 0;
    m_atEnd = false;
}

void CMeetingArchiveRequests::OnSessionClosing()
{
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    // The flag is cleared before the wait, so a second call during or after it returns at once and
    // the result is awaited only once.
    if (!std::exchange(m_atEnd, false) || !dialogs)
        return;
    // Copied before the wait, so the closing message names the archive as it was requested even if
    // the record changes meanwhile.
    const std::u16string name = m_record.name;
    // Where the meeting ran, taken before the wait: the server closes the connection after its result.
    net::CNetworkSession* session = m_meeting.FindSession();
    const std::u16string server = session ? session->Transport().ServerAddress() : std::u16string();
    const unsigned port = session ? session->Transport().GetServerPort() : 80;
    std::vector<uint8_t> bytes;
    const auto wait = dialogs->WaitForArchiveReply(
        m_sender, net::msg::kArchiveResult, kResultSeconds, net::IDS_ARCHIVE_WAITING_AT_END, bytes);
    if (wait == IMeetingDialogs::EArchiveWait::kCancelled)
        return;
    if (wait == IMeetingDialogs::EArchiveWait::kTimedOut) {
        m_doc.ShowMessage(net::IDS_ARCHIVE_NO_RESPONSE,
            CString(
                net::FillArchiveText(net::LoadArchiveString(net::IDS_ARCHIVE_NO_RESPONSE), { std::u16string(u"60") })));
        return;
    }
    // As in RequestArchive, an unreadable reply counts as a failure. Here there is no retry: a
    // status other than done is told, with lack of space named as its own reason.
    const auto reply = net::SNetMsg162::Parse(bytes);
    const uint8_t status = reply ? reply->status : net::archive::kFailed;
    if (net::archive::IsDone(status)) {
        // The server's archive also shows the meeting on the web: its address goes with the text.
        dialogs->ShowLinkMessage(
            CString(net::FillArchiveText(net::LoadArchiveString(net::IDS_ARCHIVE_ARCHIVED_AS), { name })),
            CString(net::BuildArchiveWebUrl(server, port)), CString(net::LoadArchiveString(net::IDS_ARCHIVE_CAPTION)));
        return;
    }
    const int id = status == net::archive::kNoSpace ? net::IDS_ARCHIVE_NO_SPACE : net::IDS_ARCHIVE_NOT_ARCHIVED;
    m_doc.ShowMessage(id, Text(id));
}
