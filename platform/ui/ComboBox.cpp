/*
 * Puts the Windows combo box calls on top of a QComboBox. CreateWidget makes the Qt widget, and
 * the other methods fetch it through GetWidget on each call and cast it. Without such a widget
 * they report CB_ERR, return an empty string or do nothing.
 */
#include "platform/ui/ComboBox.h"

#include "platform/base/QtString.h"

#include <QComboBox>

BOOL CComboBox::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    if (!CreateEx(0, u"ComboBox", CString(), style | WS_CHILD, rect, parent, id))
        return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

QWidget* CComboBox::CreateWidget(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    // Both styles share bit 0x2, so the two low bits are compared as a whole: 0x2 is editable, 0x3
    // is not.
    combo->setEditable((GetStyle() & 0x3) == CBS_DROPDOWN);
    // Qt emits activated only for a choice by the user, so SetCurSel sends no CBN_SELCHANGE.
    QObject::connect(combo, &QComboBox::activated, [this] {
        if (CWnd* parent = GetParent(); parent && m_hWnd)
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID()), CBN_SELCHANGE), LPARAM(m_hWnd));
    });
    return combo;
}

int CComboBox::AddString(const CString& text)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo)
        return CB_ERR;
    combo->addItem(ToQString(text));
    // addItem appends, so the last index is the new item's.
    return combo->count() - 1;
}

int CComboBox::GetCount() const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    return combo ? combo->count() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    return combo && combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    // Index -1 is allowed and clears the selection; it returns -1, the same value as CB_ERR.
    if (!combo || index < -1 || index >= combo->count())
        return CB_ERR;
    combo->setCurrentIndex(index);
    return index;
}

void CComboBox::ResetContent()
{
    if (auto* combo = qobject_cast<QComboBox*>(GetWidget()))
        combo->clear();
}

CString CComboBox::GetLBText(int index) const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    return combo && index >= 0 && index < combo->count() ? FromQString(combo->itemText(index)) : CString();
}

void CComboBox::SetWindowText(const CString& text)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (combo && combo->isEditable())
        combo->setEditText(ToQString(text));
}

CString CComboBox::GetWindowText() const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    return combo ? FromQString(combo->currentText()) : CString();
}
