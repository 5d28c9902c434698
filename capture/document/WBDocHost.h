#pragma once
// IWBDocHost: what the document needs of the main window and the application around it. The
// main window lies above the document, so the document sees it only through this interface;
// a document without a host (tests, tools) behaves as if capture from the whiteboard were off,
// no input were waiting and every question were answered yes.

#include "capture/model/PageDocumentLink.h"
#include "platform/base/String.h"

namespace kavro::meetings {
class IServerSettingsStore;
class IConnectionStatusDisplay;
class CNetworkSession;
}

class IWBDocHost {
public:
    virtual ~IWBDocHost() = default;

    // The main window's "Capture from &Whiteboard" mode.
    virtual bool IsCaptureFromWhiteboard() const { return false; }
    // The capture calibration's board size; false when there is none.
    virtual bool GetCaptureBoardSize(double& width, double& height) const
    {
        (void)width, (void)height;
        return false;
    }
    // Shows a message of the document (string id and its text with placeholders filled).
    virtual void ShowMessage(unsigned id, const CString& text) { (void)id, (void)text; }
    // News the person may want to know, not a fault nor a warning (information icon).
    virtual void ShowInformation(unsigned id, const CString& text) { ShowMessage(id, text); }
    // A message about what the document shows (not a question, nor why it failed): it may wait
    // until the window that shows the document is up.
    virtual void ShowNotice(unsigned id, const CString& text) { ShowMessage(id, text); }
    // A yes/no question; true for yes.
    virtual bool AskYesNo(unsigned id, const CString& text)
    {
        (void)id, (void)text;
        return true;
    }
    // A yes/no question whose box carries a caption of its own.
    virtual bool AskYesNoCaptioned(unsigned id, const CString& text, const CString& caption)
    {
        (void)caption;
        return AskYesNo(id, text);
    }
    // An OK/Cancel question; true for OK.
    virtual bool AskOkCancel(unsigned id, const CString& text)
    {
        (void)id, (void)text;
        return true;
    }
    // The application's picture file dialog; false when cancelled (or no host can ask).
    virtual bool ChooseImageOrDocumentFile(CString& path)
    {
        (void)path;
        return false;
    }
    // The main window's status text; empty shows nothing.
    virtual void SetStatusText(const CString& text) { (void)text; }
    // The program's Save command for the document (it asks for a name when there is none); true
    // when the document was saved.
    virtual bool SaveDocument() { return false; }
    // A left button press or pen message waits in the user-interface thread's queue (looked
    // at, not removed).
    virtual bool IsUserInputWaiting() const { return false; }
    // A meeting message was queued: the board is in use.
    virtual void OnMeetingDataQueued() { }
    // The current page or the page list changed: fit the page, refresh the indicators.
    virtual void OnCurrentPageChanged(int pageNumber, int pageCount) { (void)pageNumber, (void)pageCount; }
    // Automatic grouping of strokes drawn close together: the "Autogroup" option and the
    // application's time and distance limits.
    virtual IPageDocumentLink::SStrokeGroupingSettings GetStrokeGroupingSettings() const { return {}; }
    // A file opened a moment ago turned out to be readable only in part: what was read is shown
    // as a document of no file, and the file is no longer one of the recent ones.
    virtual void OnFileReadInPart(const CString& path) { (void)path; }
    // Another page is shown: its size (the board's for a page of size 0), for the suite's other
    // programs.
    virtual void AnnouncePageSize(int width, int height) { (void)width, (void)height; }
    virtual void SetReplayRange(int pageId, int lowest, int highest, int current)
    {
        (void)pageId, (void)lowest, (void)highest, (void)current;
    }
    // The replay bar: its play/stop button's look and whether its "All Pages" box may change.
    virtual void SetPlayButtonState(bool stopped) { (void)stopped; }
    virtual void EnablePlayBar(bool enable) { (void)enable; }
    // The application setting "ObjectSelectionDistance".
    virtual int GetObjectSelectionDistance() const { return 70; }
    // An integer setting of the board: the device service's while the main window holds a
    // connection to it, else one of "Board Options"; false when there is none.
    virtual bool ReadBoardSetting(const char16_t* name, int& value) const
    {
        (void)name, (void)value;
        return false;
    }
    virtual void WriteBoardSetting(const char16_t* name, int value) { (void)name, (void)value; }
    // The board's shortcut strip may be tapped: a device session is open on a whiteboard that has one.
    virtual bool IsShortcutStripUsable() const { return false; }
    // Writes the board rectangle to the "Board Options" settings.
    virtual void SaveBoardRectSettings(int width, int height) { (void)width, (void)height; }
    // The program's creator line: its name and version ("... ver 1.2.3.4"); empty for the
    // document's own.
    virtual CString GetCreatorString() const { return CString(); }
    // The product names filled into the document's messages.
    virtual CString SubstituteProductNames(const CString& text) const { return text; }
    // The settings the meeting session and its dialogs read and write ("Board Options",
    // "Servers"); by default the program's, once it has installed them.
    virtual kavro::meetings::IServerSettingsStore* GetMeetingSettings() { return ProgramMeetingSettings(); }
    // Where the session shows its connection steps; null: the document shows its messages.
    virtual kavro::meetings::IConnectionStatusDisplay* GetConnectionDisplay() { return nullptr; }
    // The document made its meeting session (null: the session is gone): the connection display
    // may act on it, e.g. end a connection still being made.
    virtual void OnSessionChanged(kavro::meetings::CNetworkSession* session) { (void)session; }

    // The program's settings store for meetings, installed once at start-up.
    static void SetProgramMeetingSettings(kavro::meetings::IServerSettingsStore* settings);
    static kavro::meetings::IServerSettingsStore* ProgramMeetingSettings();
    // The meeting state changed (started, ended, a participant or the chat changed).
    virtual void OnMeetingStateChanged() { }
    // A chat message from another participant arrived.
    virtual void OnChatMessageArrived() { }
    // The document window shows its page rather than one of its other panels.
    virtual bool IsPageViewShown() const { return true; }
    // Runs a command of the main window (a command the document cannot carry out itself).
    virtual void RunCommand(unsigned id) { (void)id; }
};
