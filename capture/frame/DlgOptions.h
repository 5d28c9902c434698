#pragma once
// CDlgOptions: "Options", the program's modal options sheet (command 32798). Its pages are tabs;
// the "Proxy Server" page (how meeting connections reach their server) and the "Secure
// Connections" page after it are always there, and the program may add its other pages before
// the sheet runs. OK asks every page in tab order to
// store its values: the first page that refuses is brought to the front and the sheet stays
// open. Cancel stores nothing.

#include <QDialog>

#include <functional>
#include <vector>

class COptionsServerPage;
class QTabWidget;
namespace kavro::meetings {
class IServerSettingsStore;
}

class CDlgOptions : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCaptionId = 32841;

    explicit CDlgOptions(kavro::meetings::IServerSettingsStore& settings, QWidget* parent = nullptr);
    ~CDlgOptions() override;

    // Adds a page before the Proxy Server page; apply stores its values and returns false,
    // after saying why, when a value is wrong.
    void AddPage(QWidget* page, const QString& caption, std::function<bool()> apply);
    // Adds a page after the Proxy Server page.
    void AppendPage(QWidget* page, const QString& caption, std::function<bool()> apply);
    COptionsServerPage& ServerPage() { return *m_serverPage; }
    QTabWidget& Tabs() { return *m_tabs; }

    void accept() override;

private:
    struct SPage {
        QWidget* page;
        std::function<bool()> apply;
    };
    QTabWidget* m_tabs;
    COptionsServerPage* m_serverPage;
    std::vector<SPage> m_pages;
};

// Runs the sheet over the program's meeting settings, with the program's own pages first; true
// when the person chose OK.
bool RunOptionsSheet(QWidget* parent);
