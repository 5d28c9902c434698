/*
 * Asks for a colour and a transparent flag, through the responder if one is set, else through a Qt
 * colour dialog with an added check box. The answer stays in the object for the getters. DoModal
 * replaces m_colour only on acceptance, but the check box changes m_transparent while the dialog
 * is up, so a cancel has to put it back.
 */
#include "platform/ui/ColorDialog.h"

#include "platform/base/QtString.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/Wnd.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLayout>
#include <QPointer>

namespace {

CWBColorDialog::Responder g_colorResponder;

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is dropped.
QColor ToQColor(COLORREF colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

COLORREF FromQColor(const QColor& colour)
{
    return COLORREF(colour.red()) | (COLORREF(colour.green()) << 8) | (COLORREF(colour.blue()) << 16);
}

} // namespace

CWBColorDialog::Responder CWBColorDialog::SetResponder(Responder responder)
{
    // After the swap the parameter holds the previous responder, which the caller can set again
    // later.
    std::swap(g_colorResponder, responder);
    return responder;
}

CWBColorDialog::CWBColorDialog(COLORREF colour, DWORD, CWnd* parent)
    : m_colour(colour)
    , m_transparent(colour > 0xFFFFFF)
    , m_parent(parent)
{
}

int CWBColorDialog::DoModal()
{
    if (g_colorResponder) {
        std::optional<SChoice> choice = g_colorResponder(GetColor(), m_transparent);
        if (!choice)
            return IDCANCEL;
        m_colour = choice->colour;
        m_transparent = choice->transparent;
        return IDOK;
    }
    // On the heap: when the owner goes while the dialog is up, it takes the dialog with it.
    QPointer<QColorDialog> dialog = new QColorDialog(ToQColor(m_colour), m_parent ? m_parent->GetWidget() : nullptr);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    CString text;
    if (!CStringTable::Instance().Load(kTransparentText, text))
        text = u"Transparent";
    auto* transparent = new QCheckBox(ToQString(text), dialog);
    transparent->setObjectName(QStringLiteral("IDC_TRANSPARENT"));
    transparent->setProperty("controlId", kTransparentId);
    transparent->setChecked(m_transparent);
    // Connected to clicked, which setChecked does not emit; box and flag start equal and each
    // click inverts both.
    QObject::connect(transparent, &QCheckBox::clicked, [this] { ToggleTransparent(); });
    if (QLayout* layout = dialog->layout())
        layout->addWidget(transparent);
    bool wasTransparent = m_transparent;
    int result = dialog->exec();
    // The QPointer is null if the dialog was destroyed during exec, so it is tested before the
    // result is used; deleting null does nothing.
    if (!dialog || result != QDialog::Accepted) {
        m_transparent = wasTransparent;
        delete dialog.data();
        return IDCANCEL;
    }
    m_colour = FromQColor(dialog->selectedColor());
    delete dialog.data();
    return IDOK;
}
