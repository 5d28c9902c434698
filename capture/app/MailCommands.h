#pragma once
// The commands that send the document by mail: Send (the document or an export of chosen pages),
// Send To Kindle (pages to a reader's mail address) and Send Invitation (an invitation to the
// meeting this document hosts, from a language's template). Each exports into a mail job's
// private folder and hands the job to the desktop's mail program. Sending never changes the
// document: its modified flag stays as it was.

#include "capture/app/MeetingInvitation.h"
#include "capture/model/PageRange.h"

#include <QString>

#include <functional>
#include <span>

class CDlgSendAs;
class CDlgSendToKindle;
class CMailJob;
class CProfileStore;
class CSelectMeetingInvLangDlg;
class CWBDoc;
class QWidget;
namespace kavro::meetings {
class IMeetingSettings;
}

class CMailCommands {
public:
    enum : unsigned {
        kIdsMailUnavailable = 61840,
        kIdsMailFailed = 61842,
        kIdsKindleSubject = 2070,
        kIdsKindleNote = 2069,
        kIdsSomeone = 1904,
        kIdsBoardMailTitle = 2072,
        kIdsBoardMailNote = 2073,
    };
    struct SText {
        unsigned id;
        const char16_t* text;
    };
    // The texts of the mail commands, as they join the program's string table.
    static std::span<const SText> StringTable();
    // Dialogs run modally unless a test answers them; each returns QDialog::Accepted or Rejected.
    struct SRunners {
        std::function<int(CDlgSendAs&)> sendAs;
        std::function<int(CDlgSendToKindle&)> kindle;
        std::function<int(CSelectMeetingInvLangDlg&)> language;
        // Whether the meeting password goes into the invitation (asked only when there is one).
        std::function<bool()> includePassword;
        // Where messages go (a message box unless replaced).
        std::function<void(unsigned id, const QString& text)> message;
        // Told when a hand-over to the mail program ends: whether the mail program has the mail.
        std::function<void(bool handedOver)> handOverEnded;
    };
    // The runners used when a call gives none; returns the previous ones.
    static SRunners SetRunners(SRunners runners);

    // Command 57612; pictures of pages take their size from the settings when given. False when
    // nothing goes out; true once the mail is being handed to the mail program, which goes on
    // while the program does (CMailHandOver), with a progress window over parent.
    static bool SendByMail(CWBDoc& document, QWidget* parent = nullptr, const CProfileStore* settings = nullptr);
    // Command 32799.
    static bool SendToKindle(CWBDoc& document, CProfileStore& settings, QWidget* parent = nullptr);
    // Command 1713, open while the document hosts a meeting.
    static bool SendInvitation(CWBDoc& document, kavro::meetings::IMeetingSettings& settings,
        const QString& templateFolder, QWidget* parent = nullptr);
    static bool CanSendInvitation(const CWBDoc& document);
    // The board's send button: every page as one picture PDF named after today's date, in a
    // new mail without a recipient.
    static bool SendFromBoard(CWBDoc& document, QWidget* parent = nullptr);

    // The name the files of a mail take: the title up to its first dot (unless the dot opens it),
    // at most 259 characters, with characters a file name cannot hold replaced.
    static QString MailTitle(const QString& documentTitle);
    // The pages of a range choice: 0 all, 1 those chosen in the page list, 2 first..last after the
    // range rules (from at least 1, to at most the count, from at most to).
    static CPageRange ResolveRange(const CWBDoc& document, int choice, int first, int last);
    // Exports the pages in a Send format (CDlgSendAs::Format) into the job's folder and
    // attaches what was written; false when nothing was. Pictures of pages take their size from
    // the settings when given ("SaveAsImageWidth", "SaveAsImageHeight", "SaveAsImageKeepAspectRatio").
    static bool ExportForMail(CWBDoc& document, int format, const CPageRange& range, double paperWidthMm,
        double paperHeightMm, CMailJob& job, const CProfileStore* settings = nullptr);
    // The facts of the invitation of the document's meeting.
    static SInvitationFacts GatherFacts(
        CWBDoc& document, kavro::meetings::IMeetingSettings& settings, bool includePassword);
};
