// CDocumentMeeting: the host's request that the server archive the running meeting when it
// ends, and its withdrawal.

#include "capture/document/DocumentMeeting.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/document/WBDoc.h"
#include "capture/meetings/ArchiveRecord.h"
#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/NetworkSession.h"
#include "common/meetingrecords/NetArchiveMessages.h"

namespace net = kavro::meetings;

namespace {

// Lowest server version that is sent the request; a host on an older one is only told so.
constexpr int32_t kFirstArchiveVersion = 30000;
// The timeout text in ArchiveMeeting spells out the same number, so the two change together.
constexpr int kReplySeconds = 30;

CString Text(int id) { return CString(net::LoadArchiveString(id)); }

} // namespace

// Only the host gets past the first check, and each later check tells why it stops. The loop then
// sends the request, waits for the reply, and goes round again only while the server reports that
// the name is taken.
void CDocumentMeeting::ArchiveMeeting()
{
    IMeetingDialogs* dialogs = IMeetingDialogs::Installed();
    if (!dialogs || !m_hosting)
        return;
    net::CNetworkSession& session = GetSession();
    if (!session.IsServerInfoReceived() || !IsInMeeting()) {
        m_doc.ShowMessage(net::IDS_ARCHIVE_NOT_CONNECTED, Text(net::IDS_ARCHIVE_NOT_CONNECTED));
        return;
    }
    if (session.GetServerVersion() < kFirstArchiveVersion) {
        m_doc.ShowMessage(net::IDS_ARCHIVE_OLD_SERVER, Text(net::IDS_ARCHIVE_OLD_SERVER));
        return;
    }
    if (session.GetServerValue() & 1) {
        m_doc.ShowMessage(net::IDS_ARCHIVE_LOCAL_EDITION, Text(net::IDS_ARCHIVE_LOCAL_EDITION));
        return;
    }
    // The record outlives the call, so the dialog opens again with the values of the last attempt.
    if (!m_archiveRecord)
        m_archiveRecord = std::make_unique<net::SMeetingRecord>();
    net::SMeetingRecord& record = *m_archiveRecord;
    record.requestActive = m_archiveAtEnd;
    if (record.name.empty())
        record.name = m_doc.GetTitle().str().substr(0, net::archive::kMaxNameLength);
    // False for a single round, after a new name was chosen: that request goes out without the
    // dialog.
    bool ask = true;
    for (;;) {
        if (ask && !dialogs->RunArchiveDialog(m_archiveSender, record))
            return;
        ask = true;
        net::SNetMsg160 request;
        request.publish = record.publish ? 1 : 0;
        // A time that cannot be packed is left out, and its field keeps its default.
        if (net::IsPackableTime(record.availableFrom))
            request.period.SetFrom(record.availableFrom);
        if (net::IsPackableTime(record.availableTo))
            request.period.SetTo(record.availableTo);
        if (net::IsPackableTime(record.expiry))
            request.expiry = net::SNetPackedDate::FromTime(record.expiry);
        request.now = net::SNetPackedDate::FromTime(std::time(nullptr));
        request.name = record.name;
        // A password or code whose option is off stays in the record but is sent empty.
        request.password = record.passwordRequired ? record.password : std::u16string();
        request.code = record.codeRequired ? record.code : std::u16string();
        const bool revoke = record.revoke;
        // Cleared before sending, so a failed send, a cancelled wait, a timeout or a refusal all
        // leave it false. Only a done reply to a request that does not revoke sets it again.
        m_archiveAtEnd = false;
        if (!m_archiveSender.SendMessage(revoke ? request.BuildRevoke() : request.Build())) {
            m_doc.ShowMessage(net::IDS_ARCHIVE_NOT_CONNECTED, Text(net::IDS_ARCHIVE_NOT_CONNECTED));
            return;
        }
        std::vector<uint8_t> bytes;
        const auto wait = dialogs->WaitForArchiveReply(m_archiveSender, net::msg::kArchiveResult, kReplySeconds, bytes);
        if (wait == IMeetingDialogs::EArchiveWait::kCancelled)
            return;
        if (wait == IMeetingDialogs::EArchiveWait::kTimedOut) {
            m_doc.ShowMessage(net::IDS_ARCHIVE_NO_RESPONSE,
                CString(net::FillArchiveText(
                    net::LoadArchiveString(net::IDS_ARCHIVE_NO_RESPONSE), { std::u16string(u"30") })));
            return;
        }
        const auto reply = net::SNetMsg162::Parse(bytes);
        // A reply that does not parse counts as failed. The name branch below may use reply only
        // because kFailed is a different status from kNameExists.
        const uint8_t status = reply ? reply->status : net::archive::kFailed;
        if (net::archive::IsDone(status)) {
            m_archiveAtEnd = !revoke;
            record.requestActive = m_archiveAtEnd;
            const int id = revoke ? net::IDS_ARCHIVE_REVOKED : net::IDS_ARCHIVE_WILL_ARCHIVE;
            m_doc.ShowMessage(id, Text(id));
            return;
        }
        // An accepted name is cut to the limit and sent at once; declining the question leads back
        // to the full dialog.
        if (status == net::archive::kNameExists) {
            const std::u16string suggested = reply->suggestedName.substr(0, net::archive::kMaxNameLength);
            if (auto name = dialogs->AskArchiveName(CString(record.name), CString(suggested))) {
                record.name = name->str().substr(0, net::archive::kMaxNameLength);
                ask = false;
            }
            continue;
        }
        const int id = status == net::archive::kNoSpace ? net::IDS_ARCHIVE_NO_SPACE : net::IDS_ARCHIVE_NOT_ACCEPTED;
        m_doc.ShowMessage(id, Text(id));
        return;
    }
}
