#pragma once
// CDetectOEMDlg: a receiver was found that this software must not use.

#include <QDialog>

#include <memory>

namespace Ui {
class DetectOEMDlg;
}

class CDetectOEMDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDetectOEMDlg(QWidget* parent = nullptr);
    ~CDetectOEMDlg() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::DetectOEMDlg> m_ui;
};
