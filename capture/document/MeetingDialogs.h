#pragma once
// IMeetingDialogs: the windows a person uses to start, join and follow a meeting. The document
// runs its meeting commands and lies below the windows, so it reaches them through this
// interface, which the program installs at start-up; without one the commands do nothing.

#include "platform/base/String.h"

#include <cstdint>
#include <optional>
#include <vector>

class CWBDoc;
namespace kavro::meetings {
class CArchiveCommandsSender;
class CArchiveUpload;
class IServerSettingsStore;
struct SMeetingRecord;
}

class IMeetingDialogs {
public:
    virtual ~IMeetingDialogs() = default;
    // The host dialog; true when the person chose to share (its choices are in the settings).
    virtual bool RunHostDialog(kavro::meetings::IServerSettingsStore& settings) = 0;
    // The join dialog; true with the meeting's name and password when the person chose one.
    virtual bool RunJoinDialog(kavro::meetings::IServerSettingsStore& settings, CString& meeting, CString& password)
        = 0;
    virtual void RunServersDialog(kavro::meetings::IServerSettingsStore& settings) = 0;
    // Shows the participants' chat of the document's meeting.
    virtual void ShowChat(CWBDoc& document) = 0;
    virtual bool IsChatShown() const = 0;
    // Command 1687: the information of the participant selected in the participants window.
    virtual void ShowParticipantInformation() { }
    virtual bool CanShowParticipantInformation() const { return false; }
    // The progress of a participant's initial download ("Synchronize"): range steps, one step
    // at a time; Cancel ends the document's meeting. End closes it.
    virtual void BeginInitialDataProgress(CWBDoc& document, int range) { (void)document, (void)range; }
    virtual void StepInitialDataProgress() { }
    virtual void EndInitialDataProgress() { }
    // The archive dialog for the running meeting: true on OK with the record filled. It asks
    // for the server's archive parameters through the sender.
    virtual bool RunArchiveDialog(
        kavro::meetings::CArchiveCommandsSender& sender, kavro::meetings::SMeetingRecord& record)
    {
        (void)sender, (void)record;
        return false;
    }
    enum class EArchiveWait { kReply, kTimedOut, kCancelled };
    // Waits, with a count-down the person may cancel, for one archive reply of the type; the
    // window says what it waits for (a string id).
    virtual EArchiveWait WaitForArchiveReply(kavro::meetings::CArchiveCommandsSender& sender, uint8_t type, int seconds,
        int prompt, std::vector<uint8_t>& reply)
    {
        (void)sender, (void)type, (void)seconds, (void)prompt, (void)reply;
        return EArchiveWait::kCancelled;
    }
    // The server has a meeting of this name: another name, or nothing when the person cancels.
    virtual std::optional<CString> AskArchiveName(const CString& taken, const CString& suggested)
    {
        (void)taken, (void)suggested;
        return std::nullopt;
    }

    // Archiving a saved meeting: the server choice opens the upload's connection; true when it
    // ended with a server that accepted the connection, false when the person cancelled.
    virtual bool RunArchiveServerDialog(
        kavro::meetings::IServerSettingsStore& settings, kavro::meetings::CArchiveUpload& upload)
    {
        (void)settings, (void)upload;
        return false;
    }
    // The upload window: sends the file the server agreed to take and shows its result.
    virtual void RunArchiveUpload(kavro::meetings::CArchiveUpload& upload) { (void)upload; }
    // A message with a web address under it that opens in the browser (an archived meeting's).
    virtual void ShowLinkMessage(const CString& message, const CString& link, const CString& caption)
    {
        (void)message, (void)link, (void)caption;
    }

    // The document is going away: windows that show it let go of it.
    virtual void OnDocumentGone(CWBDoc& document) { (void)document; }

    static void Install(IMeetingDialogs* dialogs);
    static IMeetingDialogs* Installed();
};
