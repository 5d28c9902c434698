#pragma once
// CUsersFrameWnd: the floating frame of a document's participants panel: a small toolbar of the
// host's commands (set view only or may annotate, dismiss, synchronise) above the participants
// view (CWB2UsersView: the chat pane and the participant list). The frame makes the view; the
// panel host takes it in and puts it into the frame while the panel shows. While the view shows
// it reads the source afresh by itself.

#include "capture/meetings/dialogs/UsersView.h"
#include "platform/ui/FloatingPanelFrame.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;

class CUsersFrameWnd : public CFloatingPanelFrameWnd {
public:
    enum : unsigned {
        kCmdSetRight = CWB2UsersView::kCmdSetRight,
        kCmdDismiss = CWB2UsersView::kCmdDismiss,
        kCmdAllowAnnotations = CWB2UsersView::kCmdAllowAnnotations,
        kCmdParticipantInfo = CWB2UsersView::kCmdParticipantInfo,
        kCmdSynchronise = 1133,
    };
    static constexpr int kPanelKind = 1;

    // caption: the frame's title; the source must outlive the frame and its view.
    CUsersFrameWnd(kavro::meetings::IParticipantsSource& source, const QString& caption);
    ~CUsersFrameWnd() override;

    // Makes the hidden frame over owner at the place stored under "UsersWindowPos".
    bool CreateFrame(QWidget* owner, SSettings settings);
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

    void OnPanelShown() override;

    // The frame's title as it is now (the document's title changes with New, Open and Save As);
    // read at every refresh. Unset: the caption given at construction stays.
    std::function<QString()> caption;

protected:
    void CreateToolbarButtons() override;

private:
    void UpdateSynchronise();

    kavro::meetings::IParticipantsSource& m_source;
    QString m_caption;
    // The context of the frame's own connections and its refresh timer: a host may keep the
    // view after the frame has gone, and nothing of the frame may be called from it then.
    std::unique_ptr<QObject> m_life = std::make_unique<QObject>();
    // Until a host takes it in, the view is the frame's own.
    QPointer<CWB2UsersView> m_view;
    QAction* m_synchronise;
};
