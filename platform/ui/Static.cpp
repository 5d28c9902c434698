/*
 * Backs a text label with a QLabel, which the text is written to and read back from.
 */
#include "platform/ui/Static.h"

#include "platform/base/QtString.h"

#include <QLabel>

BOOL CStatic::Create(const CString& text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    if (!CreateEx(0, u"Static", text, style | WS_CHILD, rect, parent, id))
        return FALSE;
    // The label's text goes in through the override, once CreateEx has succeeded.
    SetWindowText(text);
    ShowWindow(SW_SHOW);
    return TRUE;
}

QWidget* CStatic::CreateWidget(QWidget* parent) { return new QLabel(parent); }

void CStatic::SetWindowText(const CString& text)
{
    if (auto* label = qobject_cast<QLabel*>(GetWidget()))
        label->setText(ToQString(text));
}

CString CStatic::GetWindowText() const
{
    auto* label = qobject_cast<QLabel*>(GetWidget());
    // Without a QLabel a read gives an empty string, and a write is dropped.
    return label ? FromQString(label->text()) : CString();
}
