#pragma once
// CInitialModeSelectionDlg: "Welcome", asked once on the first start: is the
// board used as a whiteboard or as a flipchart? A reseller's library may
// answer for the user; once answered ("InitModeDlg" of "Board Options" is -1)
// the dialog closes unasked with Cancel.

#include "platform/ui/Dialog.h"

#include <functional>
#include <memory>

class COEMInfo;
namespace Ui {
class InitialModeSelectionDlg;
}

class CInitialModeSelectionDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 487;
    enum : int { kNoChoice = -1, kWhiteboard = 0, kFlipchart = 1 };
    enum : int {
        IDC_WHITEBOARD = 1275,
        IDC_FLIPCHART = 1276,
        IDC_FLIPCHART_PICTURE = 1278,
        IDC_WHITEBOARD_PICTURE = 1279
    };
    // The profile value that remembers the question was answered.
    static constexpr const char16_t* kSection = u"Board Options";
    static constexpr const char16_t* kAskedValue = u"InitModeDlg";
    static constexpr int kAsked = -1;

    explicit CInitialModeSelectionDlg(CWnd* parent = nullptr);
    ~CInitialModeSelectionDlg() override;

    // Reading and writing "InitModeDlg"; without them the dialog always asks.
    void SetProfile(std::function<int()> readAsked, std::function<void(int)> writeAsked);
    void SetOemInfo(const COEMInfo* oem) { m_oem = oem; }

    // 0 whiteboard, 1 flipchart after OK; -1 before.
    int GetChoice() const { return m_choice; }

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void CreateControls() override;

private:
    int m_choice = kNoChoice;
    const COEMInfo* m_oem = nullptr;
    std::function<int()> m_readAsked;
    std::function<void(int)> m_writeAsked;
    std::unique_ptr<Ui::InitialModeSelectionDlg> m_ui;
};
