#pragma once
// IWBDocHost: what the document needs of the main window and the application around it. The
// main window lies above the document, so the document sees it only through this interface;
// a document without a host (tests, tools) behaves as if capture from the whiteboard were off,
// no input were waiting and every question were answered yes. The document's rooms see only
// the roles they use: the questions, the replay bar, the meeting's window and the main window's
// commands, each a port of its own that this interface gathers.

#include "capture/document/HostCommands.h"
#include "capture/document/HostMeetingWindow.h"
#include "capture/document/HostQuestions.h"
#include "capture/document/HostReplayBar.h"
#include "capture/model/PageDocumentLink.h"
#include "platform/base/String.h"

class IWBDocHost : public IHostQuestions, public IHostReplayBar, public IHostMeetingWindow, public IHostCommands {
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
    // The width in pixels of the screen the pages are shown on (a calibrated board spans it); 0
    // when there is none.
    virtual int GetBoardScreenWidth() const { return 0; }
    // A message about what the document shows (not a question, nor why it failed): it may wait
    // until the window that shows the document is up.
    virtual void ShowNotice(unsigned id, const CString& text) { ShowMessage(id, text); }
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
    // A left button press or pen message waits in the user-interface thread's queue (looked
    // at, not removed).
    virtual bool IsUserInputWaiting() const { return false; }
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
};
