#pragma once
// CUserInfoDlg: "Participant Information", one participant's details. The
// host name of the participant's address is looked up while the dialog is
// open; the answer goes to the dialog only while it still exists.

#include <QDialog>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class UserInfoDlg;
}

// What the dialog shows of a participant; the caller fills it from its list.
struct SParticipantInfo {
    std::u16string name;
    bool mayAnnotate = false;
    // The meeting's organizer as this program sees it: when it hosts, its
    // own entry; otherwise the entry the server marked as the organizer's.
    bool organizer = false;
    std::time_t connectedAt = 0;
    std::u16string address;
    std::u16string notes;
};

class CUserInfoDlg : public QDialog {
    Q_OBJECT
public:
    // Looks up the host name of an address and calls `done` with it (empty
    // when there is none) on the user-interface thread, unless `context`
    // is gone by then.
    using Resolver = std::function<void(const QString& address, QObject* context, std::function<void(QString)> done)>;

    CUserInfoDlg(
        const SParticipantInfo& participant, bool inMeeting, QWidget* parent = nullptr, Resolver resolver = {});
    ~CUserInfoDlg() override;

    static void ResolveWithQt(const QString& address, QObject* context, std::function<void(QString)> done);
    QString DomainName() const;

private:
    std::unique_ptr<Ui::UserInfoDlg> m_ui;
};
