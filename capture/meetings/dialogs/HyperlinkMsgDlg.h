#pragma once
// CHyperlinkMsgDlg: a message box with a link under its message, for the web address of an
// archived meeting. The link opens in the desktop's browser (web addresses only); OK closes.

#include <QColor>
#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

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

    // The colours of every link of the program, read once: blue and purple unless the user's
    // settings give others as "Anchor Color" and "Anchor Color Visited".
    struct SLinkColours {
        QColor link { 0, 0, 255 };
        QColor visited { 128, 0, 128 };
    };
    static const SLinkColours& LinkColours();
    // The colours with the user's settings of the hive file read over the defaults.
    static SLinkColours ReadLinkColours(const std::filesystem::path& userHive);
    // "red,green,blue" in decimal, each taken modulo 256; nothing when a number is missing.
    static std::optional<QColor> ParseAnchorColour(const QString& text);

private:
    void ShowLink();

    std::unique_ptr<Ui::HyperlinkMsgDlg> m_ui;
    QString m_link;
    std::function<void(const QString&)> m_opener;
    bool m_visited = false;
};
