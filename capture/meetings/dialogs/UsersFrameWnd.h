#pragma once
// CUsersFrameWnd: the floating participants frame of a document's meeting: a small toolbar of
// the host's commands (set view only or may annotate, dismiss, synchronise) above the
// participants view (CWB2UsersView: the chat pane and the participant list). While it shows it
// reads the source afresh by itself.

#include "capture/meetings/dialogs/UsersView.h"

#include <QWidget>

class QAction;

class CUsersFrameWnd : public QWidget {
    Q_OBJECT
public:
    enum : unsigned {
        kCmdSetRight = CWB2UsersView::kCmdSetRight,
        kCmdDismiss = CWB2UsersView::kCmdDismiss,
        kCmdAllowAnnotations = CWB2UsersView::kCmdAllowAnnotations,
        kCmdParticipantInfo = CWB2UsersView::kCmdParticipantInfo,
        kCmdSynchronise = 1133,
    };

    // caption: the frame's title; the source must outlive the frame.
    CUsersFrameWnd(kavro::meetings::IParticipantsSource& source, const QString& caption, QWidget* parent = nullptr);
    ~CUsersFrameWnd() override;

    // Reads the participants, the chat and the command states afresh.
    void Refresh();
    CWB2UsersView& View() { return *m_view; }
    CWB2UsersListView& ListView() { return m_view->ListView(); }
    // The command's action (toolbar or context menu); null for another id.
    QAction* Action(unsigned command) const;
    bool ShowParticipantInformation() { return m_view->ShowParticipantInformation(); }
    bool CanShowParticipantInformation() const { return m_view->CanShowParticipantInformation(); }
    CUserInfoDlg* InformationDialog() const { return m_view->InformationDialog(); }
    void SetResolver(CUserInfoDlg::Resolver resolver) { m_view->SetResolver(std::move(resolver)); }

private:
    void UpdateSynchronise();

    kavro::meetings::IParticipantsSource& m_source;
    CWB2UsersView* m_view;
    QAction* m_synchronise;
};
