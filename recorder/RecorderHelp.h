#pragma once
// CRecorderHelp: the recorder's help pages, the "recorder" book of the suite's help folder, shown
// through the one help window of the program (CHelpBook) for the recorder window, which has no
// host with a help book of its own.

#include <QString>

class CHelpBook;
class QWidget;

namespace kavro::recorder {

// The page of a help topic the library asks its host for (0: Record Options); the contents for
// any other.
QString RecorderHelpPage(int topic);
// The folder of the pages inside a host's help book.
inline constexpr char kRecorderHelpFolder[] = "recorder";

} // namespace kavro::recorder

class CRecorderHelp {
public:
    // Shows the page in the help window; false when the pages are not installed, after saying so.
    static bool ShowPage(QWidget* parent, const QString& page = QStringLiteral("index.html"));
    // The help window while it shows the recorder's pages; null otherwise.
    static CHelpBook* Current();
    static QString BookFolder();
};
