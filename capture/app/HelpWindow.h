#pragma once
// CHelpWindow: the capture program's help book, the help folder itself, shown in the program's
// one help window ("Tavrin Help").

#include "platform/ui/HelpBook.h"

class CHelpWindow {
public:
    // Shows the page of the book; false when the book is not installed, after saying so.
    static bool ShowTopic(QWidget* parent, const QString& page = QStringLiteral("index.html"));
    static CHelpBook* Current() { return CHelpBook::Current(); }
    static QString BookFolder() { return CHelpBook::HelpFolder(); }
};
