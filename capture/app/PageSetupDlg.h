#pragma once
// CPageSetupDlg: the "Page Setup" dialog. Six lists choose the header and footer cells, a check box
// the border; OK writes them as the setting "PageSetupParams" (0 or 1, then a..l per cell in the
// order header left, centre, right, footer left, centre, right).

#include <QDialog>

#include <memory>

class CProfileStore;
class QComboBox;

namespace Ui {
class PageSetupDlg;
}

class CPageSetupDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPageSetupDlg(CProfileStore& settings, QWidget* parent = nullptr);
    ~CPageSetupDlg() override;

    // The setting the controls stand for.
    QString SettingText() const;
    void accept() override;

private:
    void UpdatePictures();
    QComboBox* List(int position) const;

    std::unique_ptr<Ui::PageSetupDlg> m_ui;
    CProfileStore& m_settings;
};
