#pragma once
// The front end's help book: pages of its own ("devices" in the suite's help folder), opened
// by the Help buttons of its dialogs at the page about that dialog, in a window the dialog
// owns (a modal dialog would keep any other from being used).

#include <QString>

class QWidget;

// False when the book is not installed, after saying so.
bool ShowFrontendHelp(QWidget* from, const QString& page = QStringLiteral("index.html"));
