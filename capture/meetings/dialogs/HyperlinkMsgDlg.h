#pragma once
// CHyperlinkMsgDlg: a message box with a link under its message, for the web address of an
// archived meeting. The link opens in the desktop's browser (web addresses only); OK closes.

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class HyperlinkMsgDlg;
}

class CHyperlinkMsgDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kIdMessage = 1367, kIdLink = 1368, kIdDetails = 1392 };

    // An empty caption takes the program's name.
    CHyperlinkMsgDlg(const QString& message, const QString& link, const QString& caption, QWidget* parent = nullptr);
    ~CHyperlinkMsgDlg() override;

    // What opens the link; by default the desktop's browser. Tests record instead.
    void SetLinkOpener(std::function<void(const QString& link)> opener) { m_opener = std::move(opener); }
    // As a click on the link does.
    void OpenLink();
    bool IsVisited() const { return m_visited; }

private:
    std::unique_ptr<Ui::HyperlinkMsgDlg> m_ui;
    QString m_link;
    std::function<void(const QString&)> m_opener;
    bool m_visited = false;
};
