#include "platform/ui/Static.h"

#include <QLabel>

BOOL CStatic::Create(const CString& text, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    if (!CreateEx(0, u"Static", text, style | WS_CHILD, rect, parent, id))
        return FALSE;
    SetWindowText(text);
    ShowWindow(SW_SHOW);
    return TRUE;
}

QWidget* CStatic::CreateWidget(QWidget* parent) { return new QLabel(parent); }

void CStatic::SetWindowText(const CString& text)
{
    if (auto* label = qobject_cast<QLabel*>(GetWidget()))
        label->setText(QString::fromUtf16(text.GetString(), text.GetLength()));
}

CString CStatic::GetWindowText() const
{
    auto* label = qobject_cast<QLabel*>(GetWidget());
    if (!label)
        return CString();
    QString text = label->text();
    return CString(reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()));
}
