#pragma once
// CHelpWindow: the program's help book, HTML pages installed with the program ("help" beside
// the program, or KAVRO_HELP_DIR), shown in a window of its own. One window serves every
// request; its links stay inside the book.

#include <QDialog>

class QTextBrowser;

class CHelpWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the page (a file of the book) in the one help window; false when the book is not
    // installed, after saying so.
    static bool ShowTopic(QWidget* parent, const QString& page = QStringLiteral("index.html"));
    static CHelpWindow* Current();
    static QString BookFolder();
    QTextBrowser& Browser() { return *m_browser; }

private:
    explicit CHelpWindow(QWidget* parent);
    QTextBrowser* m_browser;
};
