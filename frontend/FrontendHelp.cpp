/*
 * Selects the front end's book before asking CHelpBook for the page.
 */
#include "frontend/FrontendHelp.h"

#include "platform/ui/HelpBook.h"

bool ShowFrontendHelp(QWidget* from, const QString& page)
{
    CHelpBook::SetBook(QStringLiteral("devices"), QStringLiteral("Pelsor Help"));
    return CHelpBook::ShowTopic(from, page);
}
