#pragma once
// CMsgDlg: a notice of one text (low battery and the like).

#include "frontend/SpecialPopupDialog.h"

#include <memory>

namespace Ui {
class MsgDlg;
}

class CMsgDlg : public CSpecialPopupDialog {
    Q_OBJECT
public:
    CMsgDlg(const QString& text, int visibleMs, QWidget* parent = nullptr);
    ~CMsgDlg() override;
    QString Text() const;

private:
    std::unique_ptr<Ui::MsgDlg> m_ui;
};
