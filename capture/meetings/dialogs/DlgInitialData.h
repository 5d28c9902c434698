#pragma once
// CDlgInitialData: "Synchronize", the progress of the host's first upload of
// its pages, one step per page. Closing the window counts as done; Cancel
// asks the upload to stop.

#include <QDialog>

#include <memory>

namespace Ui {
class DlgInitialData;
}

class CDlgInitialData : public QDialog {
    Q_OBJECT
public:
    explicit CDlgInitialData(int steps, QWidget* parent = nullptr);
    ~CDlgInitialData() override;

    void StepIt();
    int Position() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::DlgInitialData> m_ui;
};
