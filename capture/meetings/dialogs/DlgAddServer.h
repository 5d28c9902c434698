#pragma once
// CDlgAddServer: one entry of the server list, new or edited. OK is refused
// (with the reason) while the description is empty or already taken, or the
// port is not 1..65535.

#include "capture/meetings/ServerList.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class DlgAddServer;
}

class CDlgAddServer : public QDialog {
    Q_OBJECT
public:
    // Shows a message by its string id; a message box unless a test replaces it.
    using MessageSink = std::function<void(QWidget* parent, int messageId)>;

    // list: the entries the description must differ from (may be null);
    // previous: the description of the entry being edited, empty for a new one.
    CDlgAddServer(const kavro::meetings::CServerList* list, kavro::meetings::SServerEntry entry,
        std::u16string previous, QWidget* parent = nullptr);
    ~CDlgAddServer() override;

    const kavro::meetings::SServerEntry& Entry() const { return m_entry; }
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    static void ShowMessage(QWidget* parent, int messageId);

    void accept() override;

private:
    std::unique_ptr<Ui::DlgAddServer> m_ui;
    const kavro::meetings::CServerList* m_list;
    kavro::meetings::SServerEntry m_entry;
    std::u16string m_previous;
    MessageSink m_message = &CDlgAddServer::ShowMessage;
};
