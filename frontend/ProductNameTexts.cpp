/*
 * Rewrites the window titles, tips and visible texts of a dialog and its child widgets, passing
 * each through the product name substitution.
 */
#include "frontend/ProductNameTexts.h"

#include "common/ProductNames.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace {

QString Named(const QString& text)
{
    // Texts without a percent sign skip the conversion to UTF-16 and back.
    if (!text.contains(u'%'))
        return text;
    return QString::fromStdU16String(CProductNames::Substitute(text.toStdU16String()));
}

} // namespace

void ShowProductNames(QWidget& dialog)
{
    QList<QWidget*> widgets = dialog.findChildren<QWidget*>();
    // findChildren does not return the dialog itself, whose title needs the names too.
    widgets.prepend(&dialog);
    for (QWidget* widget : widgets) {
        widget->setWindowTitle(Named(widget->windowTitle()));
        widget->setToolTip(Named(widget->toolTip()));
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(Named(label->text()));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(Named(button->text()));
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            group->setTitle(Named(group->title()));
    }
}
