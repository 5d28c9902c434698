#include "capture/app/HelpWindow.h"

bool CHelpWindow::ShowTopic(QWidget* parent, const QString& page)
{
    CHelpBook::SetBook(QString(), QStringLiteral("Tavrin Help"));
    return CHelpBook::ShowTopic(parent, page);
}
