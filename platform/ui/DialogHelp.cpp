/*
 * Leads a dialog's Help button and F1 to the application object's help.
 */
#include "platform/ui/DialogHelp.h"

#include "platform/ui/WinApp.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void ShowDialogHelp(UINT templateId)
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(HID_BASE_RESOURCE + templateId, HELP_CONTEXT);
}

void ConnectDialogHelp(QWidget& dialog, std::function<UINT()> templateId)
{
    // templateId is called at each request, so the answer may change while the dialog is open.
    auto show = [templateId = std::move(templateId)] { ShowDialogHelp(templateId()); };
    // Finds only buttons that exist now, so connect after creating the controls.
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->property("controlId").toUInt() == ID_HELP)
            QObject::connect(button, &QAbstractButton::clicked, &dialog, show);
    auto* key = new QShortcut(QKeySequence::HelpContents, &dialog);
    // Lets F1 work while a child has the focus.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(key, &QShortcut::activated, &dialog, show);
}
