/*
 * Fills Qt's input dialog with a caption and a starting name, and holds it open until the name is
 * not empty or the user cancels.
 */
#include "capture/frame/LayerAddRenameDlg.h"

#include "platform/base/QtString.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

namespace {

enum : unsigned {
    kIdsAddLayer = 13004,
    kIdsRenameLayerCaption = 13005,
    kIdsEmptyName = 13007,
};

} // namespace

CLayerAddRenameDlg::CLayerAddRenameDlg(const CString& name, bool add, QWidget* parent)
    : QInputDialog(parent)
    , m_name(name)
    , m_add(add)
{
    setWindowTitle(ToQString(CStringTable::Instance().Get(add ? kIdsAddLayer : kIdsRenameLayerCaption)));
    setLabelText(QStringLiteral("Layer name:"));
    setTextValue(ToQString(name));
}

void CLayerAddRenameDlg::done(int result)
{
    // Returning before the base done() keeps the dialog open. Only empty text is refused, so a
    // single space passes; Cancel leaves m_name as it was.
    if (result == QDialog::Accepted) {
        const QString text = textValue();
        if (text.isEmpty()) {
            AfxMessageBox(CStringTable::Instance().Get(kIdsEmptyName), MB_OK | MB_ICONWARNING);
            setTextValue(ToQString(m_name));
            return;
        }
        m_name = FromQString(text);
    }
    QInputDialog::done(result);
}
