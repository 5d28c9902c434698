#pragma once
// CDlgRecComp: "Recording complete": says where the recording went, how
// long it is and how many pictures it lost, and offers Play and Options.
// Shown modeless while the file is copied into place, over the window that
// recorded (which may be modal and always on top); it deletes itself when closed.

#include <QDialog>

#include <cstdint>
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
    // The file the recording is saved to, when it goes elsewhere than first shown.
    void SetPath(const QString& path);
    // How many pictures the movie holds and how many were lost while recording.
    // Pictures written, lost, and of those written the ones that repeat the picture before.
    void SetFrameCounts(std::int64_t written, std::int64_t dropped, std::int64_t repeated = 0);
    bool IsSaving() const { return m_saving; }
    void OnPlay();
    void OnOptions();
    Ui::DlgRecComp& Form() const { return *m_ui; }

    // Starts the player for a file, false when none could be started; tests replace it.
    // Default: OpenWithDefaultPlayer.
    using Player = std::function<bool(const QString&)>;
    static Player SetPlayer(Player player);

private:
    std::unique_ptr<Ui::DlgRecComp> m_ui;
    QString m_path;
    COmbryScrnCap* m_engine;
    bool m_saving = false;
};
