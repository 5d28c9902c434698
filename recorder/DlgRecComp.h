#pragma once
// CDlgRecComp: "Recording complete": says where the recording went and how
// long it is, and offers Play and Options. Shown modeless while the file is
// copied into place; it deletes itself when closed.

#include <QDialog>

#include <memory>

class COmbryScrnCap;
namespace Ui {
class DlgRecComp;
}

class CDlgRecComp : public QDialog {
    Q_OBJECT
public:
    CDlgRecComp(const QString& path, const QString& duration, COmbryScrnCap* engine, QWidget* parent = nullptr);
    ~CDlgRecComp() override;

    void SetSaving(bool saving);
    bool IsSaving() const { return m_saving; }
    void OnPlay();
    void OnOptions();
    Ui::DlgRecComp& Form() const { return *m_ui; }

    // Starts the player for a file; tests replace it. Default: xdg-open.
    using Player = std::function<bool(const QString&)>;
    static Player SetPlayer(Player player);

private:
    std::unique_ptr<Ui::DlgRecComp> m_ui;
    QString m_path;
    COmbryScrnCap* m_engine;
    bool m_saving = false;
};
