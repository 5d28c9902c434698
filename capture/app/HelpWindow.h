#pragma once
// CHelpWindow: the capture program's help book, the help folder itself, shown in the program's
// one help window ("Tavrin Help"). A dialog's Help (and F1 in it) asks for the topic of its
// template; each topic has its page, and its part of the page where one page tells of several.

#include "platform/ui/HelpBook.h"

#include <cstdint>

class CHelpWindow {
public:
    // Shows the page of the book; false when the book is not installed, after saying so.
    static bool ShowTopic(QWidget* parent, const QString& page = QStringLiteral("index.html"));
    static CHelpBook* Current() { return CHelpBook::Current(); }
    static QString BookFolder() { return CHelpBook::HelpFolder(); }
    // The page (with its part after '#') of a help topic: 0x20000 + a dialog's template id; the
    // contents for a topic the book has no page for.
    static QString PageOfTopic(std::uintptr_t topic);
};
