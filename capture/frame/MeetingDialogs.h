#pragma once
// CMeetingDialogs: the program's meeting windows for the document's meeting commands: the host,
// join and server-list dialogs. The participants and the chat are the document's participants
// panel in its panel host; the document's commands for them reach it from here.

#include "capture/document/MeetingDialogs.h"

#include <memory>

class CDlgInitialData;
class CWB2UsersView;

class CMeetingDialogs : public IMeetingDialogs {
public:
    CMeetingDialogs();
    ~CMeetingDialogs() override;
    bool RunHostDialog(kavro::meetings::IServerSettingsStore& settings) override;
    bool RunJoinDialog(kavro::meetings::IServerSettingsStore& settings, CString& meeting, CString& password) override;
    void RunServersDialog(kavro::meetings::IServerSettingsStore& settings) override;
    void ShowChat(CWBDoc& document) override;
    bool IsChatShown() const override;
    void ShowParticipantInformation() override;
    bool CanShowParticipantInformation() const override;
    void BeginInitialDataProgress(CWBDoc& document, int range) override;
    void StepInitialDataProgress() override;
    void EndInitialDataProgress() override;
    void OnDocumentGone(CWBDoc& document) override;
    bool RunArchiveDialog(
        kavro::meetings::CArchiveCommandsSender& sender, kavro::meetings::SMeetingRecord& record) override;
    EArchiveWait WaitForArchiveReply(kavro::meetings::CArchiveCommandsSender& sender, uint8_t type, int seconds,
        int prompt, std::vector<uint8_t>& reply) override;
    std::optional<CString> AskArchiveName(const CString& taken, const CString& suggested) override;
    bool RunArchiveServerDialog(
        kavro::meetings::IServerSettingsStore& settings, kavro::meetings::CArchiveUpload& upload) override;
    void RunArchiveUpload(kavro::meetings::CArchiveUpload& upload) override;
    void ShowLinkMessage(const CString& message, const CString& link, const CString& caption) override;
    CDlgInitialData* InitialDataProgress() const { return m_progress.get(); }

private:
    // The participants view of the document last asked for, while its panel shows.
    CWB2UsersView* ShownParticipants() const;

    CWBDoc* m_document = nullptr;
    std::unique_ptr<CDlgInitialData> m_progress;
    CWBDoc* m_progressDocument = nullptr;
};
