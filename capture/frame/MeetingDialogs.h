#pragma once
// CMeetingDialogs: the program's meeting windows for the document's meeting commands: the host,
// join and server-list dialogs and a tool window with the participants' chat.

#include "capture/document/MeetingDialogs.h"

#include <memory>

class QWidget;

class CMeetingDialogs : public IMeetingDialogs {
public:
    CMeetingDialogs();
    ~CMeetingDialogs() override;
    bool RunHostDialog(kavro::meetings::IServerSettingsStore& settings) override;
    bool RunJoinDialog(kavro::meetings::IServerSettingsStore& settings, CString& meeting, CString& password) override;
    void RunServersDialog(kavro::meetings::IServerSettingsStore& settings) override;
    void ShowChat(CWBDoc& document) override;
    bool IsChatShown() const override;

private:
    std::unique_ptr<QWidget> m_chat;
    CWBDoc* m_chatDocument = nullptr;
};
