#pragma once
// CRecorderHelp: the recorder's help pages, installed beside the program in "help/recorder" (or
// KAVRO_RECORDER_HELP_DIR), in a window of the library's own for the recorder window, which has
// no host with a help book. One window serves every request; its links stay inside the pages.

#include <QDialog>

class QTextBrowser;

namespace kavro::recorder {

// The page of a help topic the library asks its host for (0: Record Options); the contents for
// any other.
QString RecorderHelpPage(int topic);
// The folder of the pages inside a host's help book.
inline constexpr char kRecorderHelpFolder[] = "recorder";

} // namespace kavro::recorder

class CRecorderHelp : public QDialog {
    Q_OBJECT
public:
    // Shows the page in the one help window; false when the pages are not installed, after
    // saying so.
    static bool ShowPage(QWidget* parent, const QString& page = QStringLiteral("index.html"));
    static CRecorderHelp* Current();
    static QString BookFolder();
    QTextBrowser& Browser() { return *m_browser; }

private:
    explicit CRecorderHelp(QWidget* parent);
    QTextBrowser* m_browser;
};
