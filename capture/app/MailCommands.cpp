/*
 * Builds mail jobs from a document or a meeting invitation and hands them to the mail program. The
 * document commands check for a mail program, export into the job's folder and attach what is
 * found there; SendFromBoard does so without a dialog. SendInvitation exports nothing and fills a
 * template with the facts from GatherFacts. Dialogs, questions and messages go through one shared
 * set of runners, which can replace them. A command's true means that the hand-over was started,
 * while its failure is told later by a callback.
 */
#include "capture/app/MailCommands.h"

#include "capture/app/DlgSendAs.h"
#include "capture/app/DlgSendToKindle.h"
#include "capture/app/MailHandOver.h"
#include "capture/app/MailJob.h"
#include "capture/app/OnlineLinks.h"
#include "capture/app/ProfileStore.h"
#include "capture/app/SaveAsCommand.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/WBDoc.h"
#include "capture/meetings/MeetingSettings.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/model/PageRange.h"
#include "capture/render/DocumentExport.h"
#include "platform/base/QtString.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// Board units to millimetres for the paper of page-based exports.
constexpr double kBoardUnitMm = 0.4910409577262839;
constexpr qsizetype kMaxTitleLength = 259;
const std::u16string kBoardOptions = u"Board Options";

// Built on first use, so it is ready whichever code asks first.
CMailCommands::SRunners& Runners()
{
    static CMailCommands::SRunners runners;
    return runners;
}

const CMailCommands::SText kMailTexts[] = {
    { CMailCommands::kIdsMailUnavailable, u"Unable to load mail system support." },
    { CMailCommands::kIdsMailFailed, u"Send Mail failed to send message." },
    { CMailCommands::kIdsKindleSubject, u"Kindle" },
    { CMailCommands::kIdsKindleNote,
        u"<Note: You do not need to modify this e-mail.  Just select \"Send\" on your e-mail client to send this "
        u"document to your Kindle.>" },
    { CMailCommands::kIdsSomeone, u"Someone" },
    { CMailCommands::kIdsBoardMailTitle, u"Kavro Meeting-%1" },
    { CMailCommands::kIdsBoardMailNote,
        u"A Kavro Meeting file is attached to this email in PDF format. If needed, a PDF viewer can be downloaded "
        u"from " },
};

QString Text(unsigned id)
{
    // The mail texts join the program's table when first asked for; the program's own text of
    // an id wins.
    static const bool added = CStringTable::Instance().AddAll(CMailCommands::StringTable());
    (void)added;
    return ToQString(CStringTable::Instance().Get(id));
}

// The id goes just to a message runner; the message box shows the text alone. SendInvitation
// passes 0 for a text that has no id.
void Show(unsigned id, const QString& text)
{
    if (Runners().message)
        Runners().message(id, text);
    else
        AfxMessageBox(FromQString(text), MB_OK | MB_ICONWARNING);
}

// A runner stands in for showing the dialog: it may set the dialog's fields itself, and must
// return QDialog::Accepted for the command to go on.
template <class Dialog> int Run(Dialog& dialog, const std::function<int(Dialog&)>& runner)
{
    return runner ? runner(dialog) : dialog.exec();
}

// The mail program is looked for before anything is exported.
bool MailAvailable()
{
    if (CMailJob::IsMailAvailable())
        return true;
    Show(CMailCommands::kIdsMailUnavailable, Text(CMailCommands::kIdsMailUnavailable));
    return false;
}

// The mail program gets the job while the program goes on; a failure is told when it comes.
bool HandOver(std::unique_ptr<CMailJob> job, QWidget* parent)
{
    // The callback can run after the command has returned, so it captures nothing and looks up the
    // runners at that moment. An outcome other than Failed shows no message, but handOverEnded
    // gets true for HandedOver alone.
    CMailHandOver::Start(std::move(job), parent, [](CMailHandOver::EOutcome outcome) {
        if (outcome == CMailHandOver::EOutcome::Failed)
            Show(CMailCommands::kIdsMailFailed, Text(CMailCommands::kIdsMailFailed));
        if (Runners().handOverEnded)
            Runners().handOverEnded(outcome == CMailHandOver::EOutcome::HandedOver);
    });
    return true;
}

// The paper of page-based exports: the dialog's, else the board's size.
void BoardPaper(const CWBDoc& document, double& width, double& height)
{
    // A board 1000 units wide gives paper about 491 mm wide.
    width = document.GetBoardWidth() * kBoardUnitMm;
    height = document.GetBoardHeight() * kBoardUnitMm;
}

} // namespace

std::span<const CMailCommands::SText> CMailCommands::StringTable() { return kMailTexts; }

CMailCommands::SRunners CMailCommands::SetRunners(SRunners runners)
{
    // Replaces the whole set and returns the former one, so the caller can put it back. A member
    // left empty brings back the real dialog or message.
    return std::exchange(Runners(), std::move(runners));
}

QString CMailCommands::MailTitle(const QString& documentTitle)
{
    QString title = documentTitle;
    // The cut is at the first dot, not the last: "Plan 2.1.wbd" becomes "Plan 2". A dot in first
    // place does not cut, so ".notes" stays whole.
    const qsizetype dot = title.indexOf(u'.');
    if (dot > 0)
        title = title.left(dot);
    title = title.left(kMaxTitleLength);
    // The title becomes a file name in the job's folder. A separator would make it a path into
    // another folder, so "A/B" becomes "A~B".
    for (QChar& c : title)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20)
            c = u'~';
    // "." and ".." name folders, and an empty title would leave a file name of nothing but the
    // extension.
    if (title.isEmpty() || title == QStringLiteral(".") || title == QStringLiteral(".."))
        title = QStringLiteral("Meeting");
    return title;
}

// Choice 0 takes the whole document and 1 the range of the view; other values take the typed
// pages.
CPageRange CMailCommands::ResolveRange(const CWBDoc& document, int choice, int first, int last)
{
    const int count = document.GetPageCount();
    if (choice == 0)
        return CPageRange(1, count);
    if (choice == 1)
        return document.GetViewPageRange();
    // With 10 pages, 0 to 99 becomes 1 to 10, and 8 to 3 becomes 3 to 3. A last page of 0 gives 0
    // to 0, which ExportForMail refuses.
    first = std::max(first, 1);
    last = std::min(last, count);
    first = std::min(first, last);
    return CPageRange(first, last);
}

// Writes the pages in one format into the job's new folder and attaches the result. The format and
// the range are checked before the folder is made, so a refused call leaves none behind.
bool CMailCommands::ExportForMail(CWBDoc& document, int format, const CPageRange& range, double paperWidthMm,
    double paperHeightMm, CMailJob& job, const CProfileStore* settings)
{
    struct SFormat {
        int type;
        const char* extension;
    };
    // The format number is the index, so the order of the rows must agree with the format
    // constants of CDlgSendAs, which SendToKindle passes here. A new format needs its row at the
    // same place.
    static const SFormat kFormats[] = {
        { CDocumentExport::kTypeDocument, ".wbd" },
        { CDocumentExport::kTypePicturePdf, ".PDF" },
        { CDocumentExport::kTypeVectorPdf, ".PDF" },
        { CDocumentExport::kTypeBmp, ".BMP" },
        { CDocumentExport::kTypeGif, ".GIF" },
        { CDocumentExport::kTypeJpeg, ".JPG" },
        { CDocumentExport::kTypeTiff, ".TIF" },
        { CDocumentExport::kTypeMetafile, ".EMF" },
        { CDocumentExport::kTypePresentation, ".odp" },
        { CDocumentExport::kTypePresentationShow, ".odp" },
    };
    // Starts as an empty range, with last below first.
    int first = 0, last = -1;
    if (format < 0 || format >= static_cast<int>(std::size(kFormats)) || !range.GetBounds(first, last) || first < 1
        || last < first)
        return false;
    if (!job.MakeFolder())
        return false;
    const QString path = job.PathFor(MailTitle(ToQString(document.GetTitle())) + kFormats[format].extension);
    if (kFormats[format].type == CDocumentExport::kTypeDocument) {
        // A copy of the pages: the document keeps its own file and its modified flag.
        document.SavePagesToFile(FromQString(path), &range, false, false);
    } else {
        // One missing side is enough to take both from the board, so a half-given size is not
        // mixed with the board's. SendToKindle relies on this and passes 0 for both.
        if (paperWidthMm <= 0 || paperHeightMm <= 0)
            BoardPaper(document, paperWidthMm, paperHeightMm);
        // A failed export has said why; what was written still goes.
        CDocumentExport exporter(document);
        // Without settings the exporter keeps its own picture size.
        if (settings)
            CSaveAsCommand::ApplyImageSizeSettings(*settings, exporter);
        exporter.Export(kFormats[format].type, FromQString(path), range, paperWidthMm, paperHeightMm, true);
    }
    // Success is judged by the files in the folder, not by the result of the export. With no file
    // the callers hand nothing over.
    job.AttachFolderFiles();
    return !job.attachments.isEmpty();
}

bool CMailCommands::SendByMail(CWBDoc& document, QWidget* parent, const CProfileStore* settings)
{
    document.BroadcastPlaybackEnd();
    if (!MailAvailable())
        return false;
    CDlgSendAs dialog(document.GetPageCount(), parent);
    if (Run(dialog, Runners().sendAs) != QDialog::Accepted)
        return false;
    const CPageRange range
        = ResolveRange(document, dialog.GetRangeChoice(), dialog.GetFirstPage(), dialog.GetLastPage());
    // Taken before the export and put back after it, whether it succeeds or not, so mailing does
    // not change whether the document counts as modified.
    const bool modified = document.IsModified();
    // Override cursors are stacked, so each one set needs its restore. That is why the export's
    // result is kept and tested only after the cursor is back.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto job = std::make_unique<CMailJob>();
    const bool exported = ExportForMail(
        document, dialog.GetFormat(), range, dialog.GetPageWidth(), dialog.GetPageHeight(), *job, settings);
    QApplication::restoreOverrideCursor();
    document.SetModifiedFlag(modified);
    // A job without files is not handed over and is destroyed on return.
    return exported && HandOver(std::move(job), parent);
}

bool CMailCommands::SendToKindle(CWBDoc& document, CProfileStore& settings, QWidget* parent)
{
    document.BroadcastPlaybackEnd();
    if (!MailAvailable())
        return false;
    CDlgSendToKindle dialog(document.GetPageCount(), settings, parent);
    if (Run(dialog, Runners().kindle) != QDialog::Accepted)
        return false;
    const CPageRange range
        = ResolveRange(document, dialog.GetRangeChoice(), dialog.GetFirstPage(), dialog.GetLastPage());
    static const int kKindleFormats[] = { CDlgSendAs::kPicturePdf, CDlgSendAs::kJpeg, CDlgSendAs::kBmp };
    // Turns the dialog's own numbering into that of CDlgSendAs. The clamp keeps the index inside
    // the table: -1 gives picture PDF and 7 gives BMP.
    const int format = kKindleFormats[std::clamp(dialog.GetFormat(), 0, 2)];
    const bool modified = document.IsModified();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto job = std::make_unique<CMailJob>();
    const bool exported = ExportForMail(document, format, range, 0, 0, *job, &settings);
    QApplication::restoreOverrideCursor();
    document.SetModifiedFlag(modified);
    if (!exported)
        return false;
    // SendByMail leaves these three unset; here the dialog supplies the address and the string
    // table the rest.
    job->recipient = dialog.GetEmailAddress();
    job->subject = Text(kIdsKindleSubject);
    job->noteText = Text(kIdsKindleNote);
    return HandOver(std::move(job), parent);
}

// Mails every page as one picture PDF on paper of the board's size, without asking for pages or
// format. No settings are passed in, so the stored picture size plays no part.
bool CMailCommands::SendFromBoard(CWBDoc& document, QWidget* parent)
{
    if (!MailAvailable())
        return false;
    const QDate today = QDate::currentDate();
    // With the built-in text, 5 March 2024 gives "Kavro Meeting-05_03_2024". The title is used as
    // a file name too, without passing through MailTitle, so the date is joined by underscores
    // rather than slashes.
    const QString title = Text(kIdsBoardMailTitle)
                              .arg(QStringLiteral("%1_%2_%3")
                                       .arg(today.day(), 2, 10, QLatin1Char('0'))
                                       .arg(today.month(), 2, 10, QLatin1Char('0'))
                                       .arg(today.year(), 4, 10, QLatin1Char('0')));
    const bool modified = document.IsModified();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto job = std::make_unique<CMailJob>();
    bool exported = false;
    // Without a folder the code still runs on to restore the cursor and the modified flag before
    // it returns false.
    if (job->MakeFolder()) {
        double width = 0, height = 0;
        BoardPaper(document, width, height);
        CDocumentExport(document).Export(CDocumentExport::kTypePicturePdf,
            FromQString(job->PathFor(title + QStringLiteral(".PDF"))), CPageRange(1, document.GetPageCount()), width,
            height, true);
        job->AttachFolderFiles();
        exported = !job->attachments.isEmpty();
    }
    QApplication::restoreOverrideCursor();
    document.SetModifiedFlag(modified);
    if (!exported)
        return false;
    job->subject = title;
    // A list of free PDF readers.
    job->noteText = Text(kIdsBoardMailNote) + QStringLiteral("pdfreaders.org.");
    return HandOver(std::move(job), parent);
}

bool CMailCommands::CanSendInvitation(const CWBDoc& document)
{
    // Both must hold: taking part in a meeting that someone else hosts is not enough.
    return document.Meeting().IsHosting() && document.IsInMeeting();
}

SInvitationFacts CMailCommands::GatherFacts(
    CWBDoc& document, kavro::meetings::IMeetingSettings& settings, bool includePassword)
{
    SInvitationFacts facts;
    std::u16string text;
    settings.ReadString(kBoardOptions, u"MyName", text);
    facts.myName = text.empty() ? Text(kIdsSomeone) : QString::fromStdU16String(text);
    // Cleared so that the person's name can't stand as the meeting's name if the read puts nothing
    // there.
    text.clear();
    settings.ReadString(kBoardOptions, u"Name", text);
    facts.meetingName = QString::fromStdU16String(text);
    int usePassword = 0;
    settings.ReadInt(kBoardOptions, u"UsePassword", usePassword);
    // The stored password is read only when it is in use and wanted; otherwise the field in the
    // facts stays empty.
    if (usePassword != 0 && includePassword)
        facts.password = QString::fromStdU16String(settings.ReadProtectedString(kBoardOptions, u"Password"));
    facts.downloadAddress = ToQString(COnlineLinks::Instance().GetInvitationDownloadLink());

    const int64_t start = document.Meeting().GetMeetingStartTime();
    // A start time of zero or less counts as not set, and the present time is used.
    const QDateTime when = start > 0 ? QDateTime::fromSecsSinceEpoch(start) : QDateTime::currentDateTime();
    const int offset = when.offsetFromUtc() / 60;
    // The sign is written apart and the digits come from the absolute value: -210 minutes gives
    // "-0330" and 330 gives "+0530".
    facts.meetingTime = when.toString(QStringLiteral("HH:mm:ss ")) + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1%2")
              .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
              .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));

    std::u16string server;
    unsigned port = 0;
    kavro::meetings::CNetworkSession& session = document.Meeting().GetSession();
    session.GetServerSettings(server, port, document.Meeting().IsHosting());
    if (server == u"127.0.0.1") {
        // A server on this computer: the others reach it at this computer's address.
        session.GetLocalAddress(server);
        // The port the session reports goes before the configured one; 0 means it has none to
        // report.
        if (session.GetServerPort() != 0)
            port = session.GetServerPort();
        facts.localServer = true;
    }
    facts.server = QString::fromStdU16String(server);
    facts.port = port;
    return facts;
}

bool CMailCommands::SendInvitation(
    CWBDoc& document, kavro::meetings::IMeetingSettings& settings, const QString& templateFolder, QWidget* parent)
{
    CInvitationLanguageList& list = CInvitationLanguageList::Instance();
    list.BuildLangNameString(templateFolder);
    // Tested before the dialog, which would have nothing to choose from.
    if (list.GetLanguages().empty()) {
        Show(0, QStringLiteral("No invitation templates were found in %1.").arg(templateFolder));
        return false;
    }
    CSelectMeetingInvLangDlg dialog(list.GetLanguages(), CInvitationLanguageList::UserInterfaceLanguageId(), parent);
    if (Run(dialog, Runners().language) != QDialog::Accepted)
        return false;
    // Must come before GetSelectedFileName below, which goes by this choice.
    list.SetSelected(dialog.SelectedIndex());
    if (!MailAvailable())
        return false;

    int usePassword = 0;
    settings.ReadInt(kBoardOptions, u"UsePassword", usePassword);
    // The password travels only when the person asks for it: mail is often read by others.
    bool includePassword = false;
    if (usePassword != 0) {
        // The question is put only when the meeting uses a password, and any answer but Yes leaves
        // it out.
        includePassword = Runners().includePassword
            ? Runners().includePassword()
            : AfxMessageBox(CString(u"Include the meeting password in the invitation?"), MB_YESNO | MB_ICONQUESTION)
                == IDYES;
    }
    const SInvitationFacts facts = GatherFacts(document, settings, includePassword);
    const QString formatted
        = CMeetingInvitation::Format(CMeetingInvitation::ReadTemplate(list.GetSelectedFileName()), facts);
    // The job gets text alone: no folder is made and no file attached, so there is no cursor or
    // modified flag to restore.
    auto job = std::make_unique<CMailJob>();
    job->subject = CMeetingInvitation::TakeHeader(formatted, QStringLiteral("subject"));
    job->noteText = CMeetingInvitation::TakeHeader(formatted, QString());
    return HandOver(std::move(job), parent);
}
