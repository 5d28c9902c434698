#pragma once
// IHostMeetingWindow: what the document's meeting asks of the main window: the settings the
// session and its dialogs use, where the session shows its connection steps, and the news of
// the meeting the window shows (its state, chat, the board in use).

namespace kavro::meetings {
class IServerSettingsStore;
class IConnectionStatusDisplay;
class CNetworkSession;
}

class IHostMeetingWindow {
public:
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
    // A meeting message was queued: the board is in use.
    virtual void OnMeetingDataQueued() { }
    // The document window shows its page rather than one of its other panels.
    virtual bool IsPageViewShown() const { return true; }

protected:
    ~IHostMeetingWindow() = default;
};
