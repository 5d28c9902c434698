#pragma once
// CMeetingArchiveRequests: the meeting's requests to a server's archive: the host's request that
// the server archive the running meeting when it ends (and its withdrawal), the upload of the
// saved document to an archive the person chooses, and the archive of a meeting whose connection
// was lost. The archive's replies reach it through its sender. It sees the document through
// IArchiveDocument and the meeting it belongs to through IArchiveMeeting.
// User-interface thread only.

#include "capture/meetings/ArchiveCommandsSender.h"
#include "capture/meetings/ArchiveRecord.h"
#include "platform/base/String.h"

#include <cstdint>
#include <optional>
#include <string>

class IArchiveMeeting;
class IArchiveDocument;
class IHostCommands;
class IHostQuestions;
namespace kavro::meetings {
class CNetworkSession;
}

class CMeetingArchiveRequests {
public:
    CMeetingArchiveRequests(
        IArchiveDocument& doc, IArchiveMeeting& meeting, IHostQuestions* questions, IHostCommands* commands);
    ~CMeetingArchiveRequests();
    CMeetingArchiveRequests(const CMeetingArchiveRequests&) = delete;
    CMeetingArchiveRequests& operator=(const CMeetingArchiveRequests&) = delete;

    // Archive requests go out on the meeting's session; the replies go to the sender's recipient.
    kavro::meetings::CArchiveCommandsSender& Sender() { return m_sender; }
    // The host's command: asks how to archive the running meeting (or to withdraw the request)
    // and sends the request to the server.
    void ArchiveMeeting();
    bool IsArchiveRequested() const { return m_atEnd; }
    // Outside a meeting: the saved document goes to a server's archive that the person chooses.
    void ArchiveSavedMeeting();
    // The connection to a meeting that the server was to archive at its end was lost: the saved
    // document goes to an archive as above, asked with what the host gave for that meeting.
    void ArchiveLostMeeting();
    // The archive name a document's title gives: the title without a document's file extension
    // ("lesson.qsa" names the archive "lesson"), cut to the longest name an archive takes.
    static std::u16string ArchiveNameOf(const CString& title);

    // --- the meeting's course
    // Another meeting is hosted: its own name and secrets.
    void OnMeetingHosted() { m_record = {}; }
    // The shared meeting is filled: with "Archive meeting on the server" chosen for a meeting on
    // another computer's server, the archive request is made (once the session's call returns).
    void OnMeetingReady();
    // The host ends a meeting the server archives: waits for the server's result and tells it.
    void OnSessionClosing();
    // The host's connection was lost while the server was to archive the meeting at its end:
    // once the person has been told of the loss, the program is asked to archive the saved
    // document instead.
    void AskToArchiveLostMeeting();
    // The meeting is over: nothing is archived at its end any more.
    void OnMeetingEnded();

private:
    // The archive dialog and the request, repeated while the server has the name; the id the
    // server gave the archive, or nothing when it was not accepted (the person was told).
    // `sent` is set once a request went out.
    // `secure`: the connection that carries it is encrypted; over one that is not, a password or
    // security code goes only after the person agreed to a question that says so.
    std::optional<uint32_t> RequestArchive(kavro::meetings::CArchiveCommandsSender& sender,
        kavro::meetings::SMeetingRecord& record, uint8_t mode, bool secure, bool* sent);
    // The session can carry archive requests; else the person is told why not.
    bool CheckArchiveServer(kavro::meetings::CNetworkSession& session, bool connected);
    void ArchiveSavedMeeting(kavro::meetings::SMeetingRecord record);

    IArchiveDocument& m_doc;
    IArchiveMeeting& m_meeting;
    IHostQuestions* m_host;
    IHostCommands* m_commands;
    kavro::meetings::CArchiveCommandsSender m_sender;
    kavro::meetings::SMeetingRecord m_record; // as last asked, for the next request
    bool m_atEnd = false; // the server archives the meeting when it ends
    unsigned m_askTimer = 0;
    unsigned m_lostTimer = 0;
};
