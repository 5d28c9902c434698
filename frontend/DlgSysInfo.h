#pragma once
// CDlgSysInfo: for support calls, the computer and the suite's program files
// in two lists, filled once when the dialog opens. It can grow (both lists
// share the extra height) but not shrink below its first size.

#include <QDialog>

#include <memory>

class QTreeWidget;

namespace Ui {
class DlgSysInfo;
}

class CDlgSysInfo : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSysInfo(QWidget* parent = nullptr, const QString& ownFolder = {});
    ~CDlgSysInfo() override;

    QTreeWidget* SystemList() const;
    QTreeWidget* ApplicationList() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::DlgSysInfo> m_ui;
};
