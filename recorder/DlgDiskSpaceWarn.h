#pragma once
// CDlgDiskSpaceWarn: asks before a start when the temporary folder's disk is
// nearly full. Yes continues, No cancels the start.

#include <QDialog>

#include <memory>

namespace Ui {
class DlgDiskSpaceWarn;
}

class CDlgDiskSpaceWarn : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDiskSpaceWarn(int64_t freeMB, QWidget* parent = nullptr);
    ~CDlgDiskSpaceWarn() override;
    // "300 MB", or "1.50 GB" from 1024 MB on.
    static QString SizeText(int64_t freeMB);
    static QString WarningText(int64_t freeMB);
    QString Text() const;

private:
    std::unique_ptr<Ui::DlgDiskSpaceWarn> m_ui;
};
