#pragma once
// CFlipChartCalibrDlg: "Flipchart Setup". The sheet's size: one of two
// preset pads or a custom width and height in inches or millimetres (500 to
// 6000 receiver units). OK replaces the geometry it was given by a fresh
// flipchart geometry of that size; the caller enables and stores it.

#include "platform/ui/Dialog.h"

#include <memory>
#include <optional>

class CCalibrationDataBase;
namespace Ui {
class FlipChartCalibrDlg;
}

class CFlipChartCalibrDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 486;
    enum : int {
        IDC_PRESET_1 = 1190,
        IDC_CUSTOM = 1191,
        IDC_CUSTOM_WIDTH = 1192,
        IDC_CUSTOM_HEIGHT = 1193,
        IDC_UNITS = 1372,
        IDC_PRESET_0 = 1421,
    };
    enum : int { kPreset0 = 0, kPreset1 = 1, kCustomSize = 2 };
    enum : int { kInches = 0, kMillimetres = 1 };
    static constexpr double kUnitsPerInch = 51.726846;
    static constexpr double kUnitsPerMillimetre = 2.03649;
    static constexpr int kMinCustom = 500;
    static constexpr int kMaxCustom = 6000;
    struct SSize {
        int width;
        int height;
    };
    static constexpr SSize kPresets[2] = { { 1293, 1578 }, { 1397, 1759 } };

    // geometry: the flipchart to fill; may be null.
    explicit CFlipChartCalibrDlg(CCalibrationDataBase* geometry, CWnd* parent = nullptr);
    ~CFlipChartCalibrDlg() override;

    // The size chosen (receiver units); valid after OK.
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetSelection() const { return m_selection; }

    // A custom size text: exactly one number (blanks around it), in the unit,
    // as whole receiver units; nothing when the text is not one number or the
    // size lies outside 500..6000.
    static std::optional<int> ParseCustomSize(const CString& text, int unit);

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void CreateControls() override;

private:
    void ShowSizeInUnit();
    void OnSelectionChanged();
    void OnEditChanged(bool width);
    int Unit() const;

    CCalibrationDataBase* m_geometry;
    int m_selection = -1;
    int m_width = kPresets[0].width;
    int m_height = kPresets[0].height;
    int m_customWidth = 0;
    int m_customHeight = 0;
    bool m_widthInvalid = false;
    bool m_heightInvalid = false;
    std::unique_ptr<Ui::FlipChartCalibrDlg> m_ui;
};
