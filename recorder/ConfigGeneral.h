#pragma once
// CConfigGeneral: the "Record Options" dialog. It edits a copy of the
// engine's settings; OK validates the copy and writes it back (the caller
// saves), Cancel leaves the engine untouched.

#include "recorder/RecorderSettings.h"

#include <QDialog>

#include <memory>

class COmbryScrnCap;
namespace Ui {
class ConfigGeneral;
}

class CConfigGeneral : public QDialog {
    Q_OBJECT
public:
    CConfigGeneral(COmbryScrnCap* engine, QWidget* parent = nullptr);
    ~CConfigGeneral() override;

    Ui::ConfigGeneral& Form() const { return *m_ui; }
    const kavro::recorder::SRecorderSettings& Values() const { return m_values; }

    void OnCustomFrameRate();
    void OnIncludeAudio();
    void OnDeviceChanged();
    void OnSourceChanged();
    void OnUseMp3();
    void OnAlertDiskSpace();
    void OnBrowse();
    void OnHelp();
    void accept() override;

private:
    void FillDeviceCombo();
    void FillSourceCombo(const QString& device);
    void ReadControls();
    void ShowValues();

    COmbryScrnCap* m_engine;
    std::unique_ptr<Ui::ConfigGeneral> m_ui;
    kavro::recorder::SRecorderSettings m_values;
    int m_kindIndex = 0;
};
