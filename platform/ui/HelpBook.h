#pragma once
// CHelpBook: a program's help book, HTML pages installed with the suite's programs and shown in
// one window of the program's own. The books live in one help folder (KAVRO_HELP_DIR, else
// "help" beside the program); each program names its book's folder in it and its window's
// title once. Links stay inside the books: web addresses are not followed from here.

#include <QDialog>
#include <QString>

class QTextBrowser;

class CHelpBook : public QDialog {
    Q_OBJECT
public:
    static QString HelpFolder();
    // This program's book: its folder below the help folder (empty: the help folder itself) and
    // the title of its window.
    static void SetBook(const QString& subfolder, const QString& title);
    static QString BookFolder();
    // Shows the page (a file of the book, with an anchor when wanted) in the one help window;
    // false when the book is not installed, after saying so.
    static bool ShowTopic(QWidget* parent, const QString& page = QStringLiteral("index.html"));
    static CHelpBook* Current();
    QTextBrowser& Browser() { return *m_browser; }

private:
    explicit CHelpBook(QWidget* parent);
    QTextBrowser* m_browser;
};
