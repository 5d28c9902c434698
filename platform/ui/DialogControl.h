#pragma once
// A control of a dialog form by its numeric id: every form of the suite gives each control a
// "controlId" property with the number its id name stands for.

#include <QVariant>
#include <QWidget>

template <typename Widget = QWidget> Widget* FindDialogControl(const QWidget& dialog, int id)
{
    for (Widget* widget : dialog.findChildren<Widget*>())
        if (widget->property("controlId").toInt() == id)
            return widget;
    return nullptr;
}
