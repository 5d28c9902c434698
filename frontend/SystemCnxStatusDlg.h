#pragma once
// CSystemCnxStatusDlg: the progress notice of a receiver search. Cancel asks
// the search to stop after the port it is trying; the search closes the
// notice when it ends.

#include "frontend/SpecialPopupDialog.h"

#include <functional>
#include <memory>

namespace Ui {
class SystemCnxStatusDlg;
}

class CSystemCnxStatusDlg : public CSpecialPopupDialog {
    Q_OBJECT
public:
    CSystemCnxStatusDlg(int visibleMs, std::function<void()> cancel, QWidget* parent = nullptr);
    ~CSystemCnxStatusDlg() override;

    void SetText(const QString& text);
    QString Text() const;
    void reject() override;

private:
    std::unique_ptr<Ui::SystemCnxStatusDlg> m_ui;
    std::function<void()> m_cancel;
};
