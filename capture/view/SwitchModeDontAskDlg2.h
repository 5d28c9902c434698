#pragma once
// CSwitchModeDontAskDlg2: "Hyperlink", shown when a followed link leads nowhere (a page that was
// deleted, a file that cannot be read). The person may go on to edit or remove the link.

#include <QDialog>

class QPushButton;

class CSwitchModeDontAskDlg2 : public QDialog {
public:
    // The answers of DoModal.
    enum : int { kCancel = 6, kEditRemove = 7 };
    enum : int { kIdEditRemove = 6, kIdCancel = 7, kIdText = 1477 };

    explicit CSwitchModeDontAskDlg2(QWidget* parent);

    int DoModal();
    QPushButton* EditRemoveButton() const { return m_editRemove; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QPushButton* m_editRemove = nullptr;
    QPushButton* m_cancel = nullptr;
};
