/*
 * Runs one archive command at a time, each on its own session, as a small state machine. A public
 * call stores its arguments, Begin opens the session, and a polling timer calls Start once the
 * server's information is in. Replies then reach OnMessage, which parses them and passes them to
 * the handler for their type; that handler checks the command and step and sends the next request.
 * Stop ends a command and tells the page, while Cancel ends it silently. The page may start a new
 * command from OnFinished, so members needed after Stop are copied first.
 */
#include "capture/meetings/ArchiveExchange.h"

#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/NetworkSession.h"

#include <utility>

namespace kavro::meetings {

namespace {

    // Reads from a server row whether a password or code is required, but no secret itself, so
    // both secret strings stay empty in the record. Any non-zero flag counts as yes, and the name
    // is cut to the limit because its length is the server's choice.
    SMeetingRecord RecordOf(const SNetMsg168& row)
    {
        SMeetingRecord r;
        r.name = row.name.substr(0, archive::kMaxNameLength);
        r.publish = row.publish != 0;
        r.passwordRequired = row.passwordRequired != 0;
        r.codeRequired = row.codeRequired != 0;
        // The second argument is true for the expiry and the start of the period and false for its
        // end; On164 converts a period the same way, so keep the two alike.
        r.expiry = PackedDateToTime(row.expiry, true);
        r.availableFrom = PackedDateToTime(row.period.From(), true);
        r.availableTo = PackedDateToTime(row.period.To(), false);
        return r;
    }

} // namespace

// The sender's route goes straight to the session. A failed send there returns false and leaves
// the command running, unlike SendRequest, which ends it.
CArchiveExchange::CArchiveExchange(IMeetingSettings* settings, IPage& page)
    : m_settings(settings)
    , m_page(page)
{
    m_sender.SetSend([this](const std::vector<uint8_t>& message) {
        std::u16string error;
        return m_session && m_session->SendMessage(message, true, error);
    });
    m_timer.setInterval(100);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTick(); });
}

// The callback is detached before the session ends, so that nothing it reports while closing
// reaches an object that is being destroyed.
CArchiveExchange::~CArchiveExchange()
{
    m_timer.stop();
    if (m_session) {
        m_session->SetCallback(nullptr);
        m_session->EndSession();
    }
}

// Expects the command's arguments in the members already, since Start reads them later. Cancelling
// first lets a new command replace a running one. The consent to clear text and the old
// fingerprint are reset here, so neither carries over to the next command.
void CArchiveExchange::Begin(EKind kind)
{
    Cancel();
    m_kind = kind;
    m_state = kIdle;
    m_started = false;
    m_clearTextAllowed = false;
    m_sessionMessage.clear();
    m_downloadFingerprint.clear();
    auto session = std::make_unique<CNetworkSession>(m_settings, static_cast<IConnectionStatusDisplay*>(this));
    if (m_retryDelay)
        session->SetConnectRetryDelay(*m_retryDelay);
    std::u16string error;
    // The session hears of this command only once the attempt is under way: an attempt that
    // fails at once tells it by its result, and would else also report a lost connection
    // that ends the command while it is still being begun.
    if (!session->ConnectToServer(error, false)) {
        // The new session is still a local here and m_session is empty, so IsRunning is already
        // false when the page hears of the failure.
        m_page.ShowMessage(error);
        m_page.OnFinished();
        return;
    }
    session->SetCallback(this);
    m_session = std::move(session);
    Wait(IDS_ARCHIVE_WAITING_SERVER, m_replyLimit);
}

// Restarts both the clock and the poll, giving the step its full limit. Steps that stopped the
// timer for a dialog rely on this to be timed again.
void CArchiveExchange::Wait(int stringId, int limit)
{
    m_page.SetStatus(stringId);
    m_limit = limit;
    m_since.start();
    m_timer.start();
}

// Runs every 100 ms with two duties: to notice that the server's information has arrived, and to
// end a step that outlasted its limit. A reply is therefore found late by up to one tick or so.
void CArchiveExchange::OnTick()
{
    if (!m_session)
        return;
    if (!m_started && m_session->IsServerInfoReceived()) {
        // Set before Start, so the command is started once per session. The timer stops as well,
        // because Start may open a question; the step that follows sets its own limit.
        m_started = true;
        m_timer.stop();
        if (m_session->GetServerVersion() < kFirstArchiveServerVersion) {
            Fail(IDS_ARCHIVE_OLD_SERVER);
            return;
        }
        Start();
        return;
    }
    if (m_since.elapsed() > m_limit)
        Fail(IDS_ARCHIVE_NO_PROPER_ANSWER);
}

// The state is idle and the session given up before the page is told, so a command the page begins
// from OnFinished is not undone by the rest of this method.
void CArchiveExchange::Stop()
{
    m_timer.stop();
    m_state = kIdle;
    Cancel();
    m_page.SetStatus(0);
    m_page.OnFinished();
}

// Does nothing without a session, so repeated calls are harmless. Callback and display are both
// detached before EndSession, which keeps the closing session from reporting back into a command
// that is already over. Moving the pointer away is what makes IsRunning false.
void CArchiveExchange::Cancel()
{
    if (!m_session)
        return;
    m_timer.stop();
    m_state = kIdle;
    m_session->SetCallback(nullptr);
    m_session->SetDisplay(nullptr);
    m_session->EndSession();
    // The session may be inside one of its own calls: it goes once that returns.
    m_ended.Add(std::move(m_session));
}

// Ends the command first, so that no limit runs and no reply is handled while the page shows the
// message.
void CArchiveExchange::Fail(int stringId)
{
    Stop();
    m_page.ShowMessage(LoadArchiveString(stringId));
}

// False means the command is over, so callers just return. The second check of m_session keeps a
// failure from being reported when the command has already ended by another way.
bool CArchiveExchange::SendRequest(const std::vector<uint8_t>& message)
{
    std::u16string error;
    if (m_session && m_session->SendMessage(message, true, error))
        return true;
    if (m_session) {
        Stop();
        m_page.ShowMessage(FillArchiveText(LoadArchiveString(IDS_ARCHIVE_SEND_FAILED), { error }));
    }
    return false;
}

bool CArchiveExchange::Send(const std::vector<uint8_t>& message) { return SendRequest(message); }

// Only stores the query and starts connecting; the request itself is built in Start, after the
// server has accepted the connection.
void CArchiveExchange::Search(const SNetMsg165& query)
{
    m_query = query;
    Begin(EKind::Search);
}

void CArchiveExchange::Retrieve(const std::u16string& name, const std::u16string& password)
{
    m_name = name;
    m_secret = password;
    Begin(EKind::Retrieve);
}

void CArchiveExchange::Delete(std::optional<uint32_t> id, const std::u16string& name, const std::u16string& code)
{
    m_id = id;
    m_name = name;
    m_secret = code;
    Begin(EKind::Delete);
}

// A caller that passes both id and record spares two round trips: the name look-up that finds the
// id and the row request that fetches the attributes.
void CArchiveExchange::Change(std::optional<uint32_t> id, std::optional<SMeetingRecord> record,
    const std::u16string& name, const std::u16string& code)
{
    m_id = id;
    m_record = std::move(record);
    m_name = name;
    m_secret = code;
    Begin(EKind::Change);
}

// Asks at most once per command when the person agrees, since m_clearTextAllowed then answers for
// the later steps. With no session it returns true, and the Send that follows returns false. A
// false result needs no further handling, as the command has ended by then.
bool CArchiveExchange::MaySendSecret(bool secret)
{
    if (!secret || m_clearTextAllowed || !m_session || m_session->IsTlsUp())
        return true;
    // The question is modal: no time limit runs out while the person reads it.
    m_timer.stop();
    const bool yes = m_page.AllowSecretInClearText(LoadArchiveString(IDS_ARCHIVE_SECRET_IN_CLEAR));
    if (!m_session)
        return false; // the connection ended while the person thought
    if (!yes) {
        Stop();
        return false;
    }
    m_clearTextAllowed = true;
    // The clock starts anew with the limit of the current step, so the time spent on the question
    // does not count.
    m_since.start();
    m_timer.start();
    return true;
}

// Entered once per command, from OnTick. A delete or change with a known id goes straight to its
// request; without one it first looks the name up, and On166 picks the command up again from
// there.
void CArchiveExchange::Start()
{
    // The password of a retrieve, the security code of a delete or a change: asked about before
    // anything of the command leaves.
    if (m_kind != EKind::Search && !MaySendSecret(!m_secret.empty()))
        return;
    switch (m_kind) {
    case EKind::Search:
        if (Send(m_query.Build())) {
            Wait(IDS_ARCHIVE_GETTING_INFO, m_replyLimit);
            m_state = kFound;
        }
        return;
    case EKind::Retrieve:
        LookUpName(kLookUp);
        return;
    case EKind::Delete:
        if (m_id)
            SendDelete();
        else
            LookUpName(kFound);
        return;
    case EKind::Change:
        if (m_id)
            ContinueWithId();
        else
            LookUpName(kFound);
        return;
    }
}

// The caller names the state to wait in, because On166 treats a retrieve's look-up differently
// from that of a delete or change. The state moves only after a successful send: a failed one has
// already set it to idle.
void CArchiveExchange::LookUpName(EState next)
{
    if (Send(SNetMsg165::ByName(m_name, std::time(nullptr)).Build())) {
        Wait(IDS_ARCHIVE_GETTING_INFO, m_replyLimit);
        m_state = next;
    }
}

// Needs m_id, which either the caller gave or On166 took from the look-up.
void CArchiveExchange::SendDelete()
{
    SNetMsg161 request;
    request.meetingId = *m_id;
    request.flags = archive::kDelete;
    request.code = m_secret;
    if (Send(request.Build())) {
        Wait(IDS_ARCHIVE_GETTING_INFO, m_replyLimit);
        m_state = kRows;
    }
}

// With the record at hand the change moves on to the code check. Otherwise the row of this one id
// is requested, and On168 continues when it arrives.
void CArchiveExchange::ContinueWithId()
{
    if (m_record) {
        VerifyCode();
        return;
    }
    SNetMsg167 request;
    request.now = SNetPackedDate::FromTime(std::time(nullptr));
    request.ids = { *m_id };
    if (Send(request.Build()))
        m_state = kRows;
}

// Checks the code before the dialog opens, so the person does not edit attributes in vain with a
// wrong one. The request fills in only the id and the code, and On162 opens the dialog when the
// answer is good. A meeting without a code skips this round trip.
void CArchiveExchange::VerifyCode()
{
    if (!m_record->codeRequired) {
        EditAttributes();
        return;
    }
    SNetMsg161 request;
    request.meetingId = *m_id;
    request.code = m_secret;
    if (Send(request.Build())) {
        Wait(IDS_ARCHIVE_GETTING_INFO, m_replyLimit);
        m_state = kVerifying;
    }
}

// No limit runs while the dialog is open. The page receives this object so that the dialog can
// request the archive parameters through Sender on the same connection.
void CArchiveExchange::EditAttributes()
{
    m_timer.stop();
    m_edited = *m_record;
    uint16_t changes = 0;
    if (!m_page.EditAttributes(*this, m_edited, changes)) {
        Stop();
        return;
    }
    const SMeetingRecord& before = *m_record;
    // The dialog's flags count only for these four. Name and publish are compared with the
    // server's record instead, so a name edited and then typed back does not count as changed.
    m_changes = changes
        & (archive::kPeriodChanged | archive::kExpiryChanged | archive::kPasswordChanged | archive::kCodeChanged);
    if (m_edited.name != before.name)
        m_changes |= archive::kNameChanged;
    if (m_edited.publish != before.publish)
        m_changes |= archive::kPublishChanged;
    SendChange();
}

// Also called again after a name clash, with the edits kept in m_edited and m_changes.
void CArchiveExchange::SendChange()
{
    // Start asked about the existing code; this asks about new secrets. A change begun without a
    // code can thus raise its first question here. Removing a password sends no secret and needs
    // no question.
    const bool newSecret
        = ((m_changes & archive::kPasswordChanged) && m_edited.passwordRequired && !m_edited.password.empty())
        || ((m_changes & archive::kCodeChanged) && m_edited.codeRequired && !m_edited.code.empty());
    if (!MaySendSecret(newSecret))
        return;
    SNetMsg161 request;
    request.meetingId = *m_id;
    request.flags = m_changes;
    request.code = m_secret;
    request.full = true;
    // Publish, period and expiry go out with each change, altered or not, while the name and new
    // secrets depend on their flags. Turning on publish alone sends kPublishChanged, the dates as
    // they were and no new name.
    request.publish = m_edited.publish ? 1 : 0;
    request.period = ArchivePeriodOf(m_edited);
    request.expiry = ArchiveExpiryOf(m_edited);
    request.now = SNetPackedDate::FromTime(std::time(nullptr));
    if (m_changes & archive::kNameChanged)
        request.newName = m_edited.name;
    if ((m_changes & archive::kPasswordChanged) && m_edited.passwordRequired)
        request.newPassword = m_edited.password;
    if ((m_changes & archive::kCodeChanged) && m_edited.codeRequired)
        request.newCode = m_edited.code;
    if (Send(request.Build())) {
        Wait(IDS_ARCHIVE_GETTING_INFO, m_replyLimit);
        m_state = kChanging;
    }
}

// Nothing to do at login: OnTick waits for the server's information and starts the command from
// there.
void CArchiveExchange::OnLoggedIn(bool) { }

void CArchiveExchange::OnConnectionLost()
{
    // A connection lost once the server accepted it ends the command without a word; one that
    // never came up (nobody listens, a refused certificate) says why, as the session put it.
    const bool running = m_session != nullptr;
    // Taken out of the member before OnFinished, because a command begun from there clears
    // m_sessionMessage while this text is still to be shown.
    const std::u16string why = std::exchange(m_sessionMessage, std::u16string());
    Cancel();
    if (!running)
        return;
    m_page.SetStatus(0);
    m_page.OnFinished();
    if (!why.empty())
        m_page.ShowMessage(why);
}

// The first byte selects the parser, so the message must not be empty. A reply that does not parse
// is dropped and leaves the step as it was.
void CArchiveExchange::OnMessage(std::span<const uint8_t> message)
{
    switch (message[0]) {
    case msg::kArchiveResult:
        if (auto reply = SNetMsg162::Parse(message))
            On162(*reply);
        return;
    case msg::kArchiveRetrieveReply:
        if (auto reply = SNetMsg164::Parse(message))
            On164(*reply);
        return;
    case msg::kArchiveQueryReply:
        if (auto reply = SNetMsg166::Parse(message))
            On166(*reply);
        return;
    case msg::kArchiveAttributes:
        if (auto reply = SNetMsg168::Parse(message))
            On168(*reply);
        return;
    case msg::kArchiveParameters:
        m_sender.Dispatch(message); // the change dialog's
        return;
    default:
        return;
    }
}

void CArchiveExchange::On166(const SNetMsg166& reply)
{
    if (m_kind == EKind::Search && m_state == kFound) {
        if (reply.ids.empty()) {
            m_page.OnFound(0, {});
            Stop();
            m_page.ShowMessage(LoadArchiveString(IDS_ARCHIVE_NOTHING_FOUND));
            return;
        }
        // The server may name more ids than one request can carry, so the list is cut to that
        // limit. The total given to the page is at least the number kept: with five ids kept and a
        // reported total of 3, the page hears 5.
        std::vector<uint32_t> shown(
            reply.ids.begin(), reply.ids.begin() + std::min(reply.ids.size(), archive::kMaxIdsPerRequest));
        m_shown = static_cast<uint32_t>(shown.size());
        m_rows = 0;
        m_page.OnFound(std::max<uint32_t>(reply.total, m_shown), shown);
        SNetMsg167 request;
        request.now = SNetPackedDate::FromTime(std::time(nullptr));
        request.ids = shown;
        Send(request.Build());
        m_state = kRows;
        return;
    }
    // A retrieve also requires the total to be 1. One id with a total of 4 therefore leads it to
    // AskToSearch.
    const bool one = reply.ids.size() == 1 && (m_kind != EKind::Retrieve || reply.total == 1);
    if (m_kind == EKind::Retrieve && m_state == kLookUp) {
        if (!one) {
            Stop();
            m_page.AskToSearch();
            return;
        }
        SNetMsg163 request;
        request.meetingId = reply.ids[0];
        request.password = m_secret;
        if (Send(request.Build())) {
            // The timer runs on from the look-up, with the longer limit of the preparation.
            m_page.SetStatus(IDS_ARCHIVE_PREPARING);
            m_limit = m_prepareLimit;
            m_since.start();
            m_state = kPreparing;
        }
        return;
    }
    if ((m_kind == EKind::Delete || m_kind == EKind::Change) && m_state == kFound) {
        if (!one) {
            Stop();
            m_page.AskToSearch();
            return;
        }
        m_id = reply.ids[0];
        if (m_kind == EKind::Delete)
            SendDelete();
        else
            ContinueWithId();
    }
}

// Rows count only in the state that asked for them. A search ends itself after as many rows as ids
// were requested; a change takes the row of its own id and goes on to the code check.
void CArchiveExchange::On168(const SNetMsg168& reply)
{
    if (m_state != kRows)
        return;
    SArchiveRow row;
    row.id = reply.meetingId;
    row.owner = reply.owner.substr(0, archive::kMaxNameLength);
    row.archived = PackedDateToTime(reply.archived, true);
    row.size = reply.fileSize;
    row.record = RecordOf(reply);
    if (m_kind == EKind::Search) {
        m_page.OnRow(row);
        if (++m_rows >= m_shown)
            Stop();
        return;
    }
    if (m_kind == EKind::Change && m_id && reply.meetingId == *m_id) {
        m_timer.stop();
        m_record = row.record;
        VerifyCode();
    }
}

void CArchiveExchange::On162(const SNetMsg162& reply)
{
    if (m_kind == EKind::Delete && m_session) {
        // Copied because Stop hands control to the page, which may begin another command and
        // overwrite m_id.
        const uint32_t id = m_id.value_or(0);
        Stop();
        if (reply.status == archive::kDone) {
            m_page.OnDeleted(id);
            m_page.ShowMessage(LoadArchiveString(IDS_ARCHIVE_DELETED));
        } else {
            m_page.ShowMessage(LoadArchiveString(
                reply.status == archive::kWrongSecret ? IDS_ARCHIVE_WRONG_SECRET : IDS_ARCHIVE_DELETE_PROBLEM));
        }
        return;
    }
    if (m_kind != EKind::Change)
        return;
    // The same reply type answers both the code check and the change itself, and m_state tells
    // them apart.
    if (archive::IsDone(reply.status)) {
        if (m_state == kChanging) {
            const uint32_t id = *m_id;
            const SMeetingRecord edited = m_edited;
            Stop();
            m_page.OnChanged(id, edited);
            m_page.ShowMessage(LoadArchiveString(IDS_ARCHIVE_CHANGED));
        } else if (m_state == kVerifying) {
            EditAttributes();
        }
        return;
    }
    if (m_state != kVerifying && m_state != kChanging)
        return;
    // The name is taken: the person picks another with no limit running, and the whole change is
    // sent again. This can repeat until a name is accepted or the person gives up.
    if (reply.status == archive::kNameExists && m_state == kChanging) {
        m_timer.stop();
        auto name = m_page.AskNewName(m_edited.name, reply.suggestedName.substr(0, archive::kMaxNameLength));
        if (!name) {
            Stop();
            return;
        }
        m_edited.name = *name;
        m_changes |= archive::kNameChanged;
        SendChange();
        return;
    }
    Fail(reply.status == archive::kWrongSecret ? IDS_ARCHIVE_WRONG_SECRET : IDS_ARCHIVE_CHANGE_PROBLEM);
}

void CArchiveExchange::On164(const SNetMsg164& reply)
{
    if (m_kind != EKind::Retrieve || m_state != kPreparing)
        return;
    // The file comes from the server whose certificate this connection accepted.
    m_downloadFingerprint = m_session ? m_session->PeerFingerprint() : std::string();
    Stop();
    if (reply.status == archive::kNotAvailableNow) {
        m_page.ShowMessage(FillArchiveText(LoadArchiveString(IDS_ARCHIVE_NOT_AVAILABLE_NOW),
            { AvailabilityText(
                PackedDateToTime(reply.period.From(), true), PackedDateToTime(reply.period.To(), false)) }));
        return;
    }
    if (reply.status == archive::kWrongSecret) {
        m_page.ShowMessage(LoadArchiveString(IDS_ARCHIVE_WRONG_SECRET));
        return;
    }
    // Any other status is a problem, and so is a good one without a location or with a size over
    // the limit, so the page is not sent to download something unusable.
    if (reply.status != archive::kDone || reply.location.empty() || reply.fileSize > archive::kMaxFileSize) {
        m_page.ShowMessage(LoadArchiveString(IDS_ARCHIVE_RETRIEVE_PROBLEM));
        return;
    }
    m_page.OnReadyToDownload(reply.location, reply.fileSize);
}

} // namespace kavro::meetings
