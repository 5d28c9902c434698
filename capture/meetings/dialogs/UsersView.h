#pragma once
// CWB2UsersView: the participants panel's view: the chat pane above the participant list, with
// a split bar between them, and the host's participant commands (set view only or may annotate,
// dismiss, allow annotations, participant information) as the list's selection decides them.
// The list's context menu offers information, dismiss and allow annotations. What it shows and
// what the commands do go through IParticipantsSource, which the program implements over its
// document.

#include "capture/meetings/dialogs/UserInfoDlg.h"
#include "capture/meetings/dialogs/UsersListView.h"
#include "capture/meetings/dialogs/UsersMsgView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QAction;

namespace kavro::meetings {

class IParticipantsSource {
public:
    virtual ~IParticipantsSource() = default;
    virtual std::vector<SUserListEntry> Participants() const = 0;
    virtual bool InMeeting() const = 0;
    virtual bool IsHost() const = 0;
    virtual bool IsPlaying() const { return false; }
    virtual bool IsSynchronised() const = 0;
    // Every participant but the host is view only.
    virtual bool IsLockedForAll() const = 0;
    virtual void SetAnnotationRight(std::uint16_t userId, bool allowed) = 0;
    virtual void Dismiss(const std::vector<std::uint32_t>& userIds) = 0;
    virtual void ToggleSynchronisation() = 0;
    // Allows annotation for all, or locks it for all.
    virtual void SetAnnotationForAll(bool allowed) = 0;
    // The chat.
    virtual const std::vector<SChatMessage>& ChatMessages() const = 0;
    virtual bool ChatDisabled() const = 0;
    virtual void SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids) = 0;
    virtual void SetChatDisabled(bool disabled) = 0;
    virtual void ClearChat() = 0;
};

} // namespace kavro::meetings

class CWB2UsersView : public QWidget, private kavro::meetings::IChatSource {
    Q_OBJECT
public:
    enum : unsigned {
        kCmdSetRight = 1648,
        kCmdDismiss = 1649,
        kCmdAllowAnnotations = 1650,
        kCmdParticipantInfo = 1687,
    };

    // The source must outlive the view.
    explicit CWB2UsersView(kavro::meetings::IParticipantsSource& source, QWidget* parent = nullptr);
    ~CWB2UsersView() override;

    // Reads the participants, the chat and the command states afresh.
    void Refresh();
    CWB2UsersListView& ListView() { return *m_list; }
    // The command's action (toolbar or context menu); null for another id.
    QAction* Action(unsigned command) const;
    // Command 1687: "Participant Information" for the one selected participant; false when
    // not exactly one row is selected.
    bool ShowParticipantInformation();
    bool CanShowParticipantInformation() const;
    // The open information dialog, if any.
    CUserInfoDlg* InformationDialog() const { return m_info; }
    void SetResolver(CUserInfoDlg::Resolver resolver) { m_resolver = std::move(resolver); }

signals:
    // The commands' texts and states were brought in line with the source and the selection.
    void CommandsUpdated();

private:
    // IChatSource: the chat pane's view of the source and of the list's selection.
    const std::vector<kavro::meetings::SChatMessage>& ChatMessages() const override;
    bool InMeeting() const override;
    bool IsHost() const override;
    bool ChatDisabled() const override;
    std::vector<std::uint16_t> SelectedParticipants() const override;
    void SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids) override;
    void SetChatDisabled(bool disabled) override;
    void ClearChat() override;

    void OnSetRight();
    void OnDismiss();
    void OnAllowAnnotations();
    void UpdateCommands();

    kavro::meetings::IParticipantsSource& m_source;
    CWB2UsersListView* m_list;
    CWB2UsersMsgView* m_chat;
    QAction* m_setRight;
    QAction* m_dismiss;
    QAction* m_allowAnnotations;
    QAction* m_information;
    QPointer<CUserInfoDlg> m_info;
    CUserInfoDlg::Resolver m_resolver;
    size_t m_chatShown = 0;
    QList<int> m_chatSizes; // the split as it was before the chat collapsed
};
