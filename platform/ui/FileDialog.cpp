#include "platform/ui/FileDialog.h"
#include "platform/base/QtString.h"

#include "platform/ui/Wnd.h"

#include <QFileDialog>

namespace {

CFileDialog::Responder g_fileResponder;

} // namespace

CFileDialog::Responder CFileDialog::SetResponder(Responder responder)
{
    std::swap(g_fileResponder, responder);
    return responder;
}

bool CFileDialog::Prompt(
    CWnd* owner, bool open, const CString& title, const CString& filter, const CString& proposedName, CString& path)
{
    if (g_fileResponder) {
        path = g_fileResponder(open, filter, proposedName);
        return !path.IsEmpty();
    }
    QWidget* parent = owner ? owner->GetWidget() : nullptr;
    QString chosen = open
        ? QFileDialog::getOpenFileName(parent, ToQString(title), ToQString(proposedName), ToQString(filter))
        : QFileDialog::getSaveFileName(parent, ToQString(title), ToQString(proposedName), ToQString(filter));
    if (chosen.isEmpty())
        return false;
    path = FromQString(chosen);
    return true;
}
