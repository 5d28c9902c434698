/*
 * Puts the CButton calls on a Qt button whose class is chosen from the style when the widget is
 * made. Caption and check state are read from and written to that widget, so without one the
 * getters answer empty or unchecked and the setters do nothing. A click, by the user or through
 * Click, reaches the parent as WM_COMMAND.
 */
#include "platform/ui/Button.h"

#include "platform/base/QtString.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

BOOL CButton::Create(const CString& caption, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    if (!CreateEx(0, u"Button", caption, style | WS_CHILD, rect, parent, id))
        return FALSE;
    SetWindowText(caption);
    if ((style & WS_VISIBLE) == 0)
        ShowWindow(SW_SHOW); // children show with their parent
    return TRUE;
}

QWidget* CButton::CreateWidget(QWidget* parent)
{
    QAbstractButton* button = nullptr;
    // The kind is a number in the low four bits, not a set of flags: BS_AUTORADIOBUTTON (0x9)
    // shares bit 0x1 with BS_DEFPUSHBUTTON, so the whole value is compared.
    DWORD kind = GetStyle() & BS_TYPEMASK;
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX)
        button = new QCheckBox(parent);
    else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
        button = new QRadioButton(parent);
    else {
        auto* push = new QPushButton(parent);
        push->setDefault(kind == BS_DEFPUSHBUTTON);
        push->setAutoDefault(kind == BS_DEFPUSHBUTTON);
        button = push;
    }
    // Qt emits clicked for clicks but not for setChecked, so SetCheck does not notify the parent.
    QObject::connect(button, &QAbstractButton::clicked, [this] {
        if (CWnd* parent = GetParent(); parent && m_hWnd)
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID()), BN_CLICKED), LPARAM(m_hWnd));
    });
    return button;
}

int CButton::GetCheck() const
{
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    return button && button->isChecked() ? int(BST_CHECKED) : int(BST_UNCHECKED);
}

void CButton::SetCheck(int check)
{
    // Any value but BST_CHECKED clears the mark, so 2 reads back as unchecked.
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget()))
        button->setChecked(check == int(BST_CHECKED));
}

void CButton::SetWindowText(const CString& text)
{
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget()))
        button->setText(ToQString(text));
}

CString CButton::GetWindowText() const
{
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    return button ? FromQString(button->text()) : CString();
}

void CButton::Click()
{
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget()))
        button->click();
}
