/*
 * Wraps a QLineEdit: CreateWidget makes it and ties its change signal to the parent, and the text
 * and limit methods look the widget up on each call, so without one they set nothing and read
 * empty text.
 */
#include "platform/ui/Edit.h"

#include "platform/base/QtString.h"

#include <QLineEdit>

BOOL CEdit::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    if (!CreateEx(0, u"Edit", CString(), style | WS_CHILD, rect, parent, id))
        return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

QWidget* CEdit::CreateWidget(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // setText raises this signal too, so a SetWindowText that changes the text also notifies the
    // parent.
    QObject::connect(edit, &QLineEdit::textChanged, [this] {
        if (CWnd* parent = GetParent(); parent && m_hWnd)
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID()), EN_CHANGE), LPARAM(m_hWnd));
    });
    return edit;
}

void CEdit::SetWindowText(const CString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(GetWidget()))
        edit->setText(ToQString(text));
}

CString CEdit::GetWindowText() const
{
    auto* edit = qobject_cast<QLineEdit*>(GetWidget());
    return edit ? FromQString(edit->text()) : CString();
}

void CEdit::SetLimitText(UINT maxChars)
{
    // 0 gives 32767, QLineEdit's own default; the cap keeps the conversion to int from
    // overflowing.
    if (auto* edit = qobject_cast<QLineEdit*>(GetWidget()))
        edit->setMaxLength(maxChars ? int(std::min(maxChars, 0x7FFFFFFEu)) : 32767);
}
