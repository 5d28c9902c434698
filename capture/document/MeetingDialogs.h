#pragma once
// IMeetingDialogs: the windows a person uses to start, join and follow a meeting. The document
// runs its meeting commands and lies below the windows, so it reaches them through this
// interface, which the program installs at start-up; without one the commands do nothing.

#include "platform/base/String.h"

class CWBDoc;
namespace kavro::meetings {
class IServerSettingsStore;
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
    // The document is going away: windows that show it let go of it.
    virtual void OnDocumentGone(CWBDoc& document) { (void)document; }

    static void Install(IMeetingDialogs* dialogs);
    static IMeetingDialogs* Installed();
};
