#include "capture/app/HelpWindow.h"

#include "platform/ui/DialogHelp.h"

namespace {

struct STopicPage {
    unsigned templateId;
    const char* page;
};

// The dialogs with Help (a button, or F1) and where the book tells of them.
constexpr STopicPage kTopicPages[] = {
    { 172, "meetings.html#share" }, // Share Meeting
    { 173, "meetings.html#join" }, // Join Meeting
    { 311, "meetings.html#connection" }, // Meeting Connection Status
    { 417, "archive.html#archive" }, // Archive Meeting, Edit Archived Meeting
    { 418, "archive.html#retrieve" }, // Retrieve: Recent Meetings
    { 412, "archive.html#by-name" }, // Retrieve: By Meeting Name
    { 413, "archive.html#search" }, // Retrieve: Full Search
    { 32841, "options.html" }, // Options, on a page of no template of its own
    { 249, "options.html#preferences" }, { 322, "options.html#image-size" }, { 171, "options.html#proxy" },
    { 481, "options.html#updates" }, { 487, "calibration.html#first-start" }, // Welcome: whiteboard or flipchart
    { 347, "calibration.html#wizard" }, // Capture Calibration
    { 486, "calibration.html#flipchart" }, // Flipchart Setup
    { 238, "strip.html" }, // Shortcut Strip
    { 302, "pen.html#sleeves" }, // Sleeve Settings
};

} // namespace

bool CHelpWindow::ShowTopic(QWidget* parent, const QString& page)
{
    CHelpBook::SetBook(QString(), QStringLiteral("Tavrin Help"));
    return CHelpBook::ShowTopic(parent, page);
}

QString CHelpWindow::PageOfTopic(std::uintptr_t topic)
{
    for (const STopicPage& entry : kTopicPages)
        if (topic == HID_BASE_RESOURCE + entry.templateId)
            return QString::fromLatin1(entry.page);
    return QStringLiteral("index.html");
}
