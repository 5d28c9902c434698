#pragma once
// CDlgRecPanel: the recorder bar: Record, Pause, Stop and Configuration and
// the state and time display. It drives its engine directly and receives the
// engine's one-second tick as a posted message.

#include "recorder/DialogBar.h"

class COmbryScrnCap;
class CDisplay;
class QToolButton;
namespace Ui {
class DlgRecPanel;
}

constexpr UINT kRecorderTickMessage = 0x0400 + 500;
constexpr UINT kRecorderBarId = 4014;

class CDlgRecPanel : public CDialogBar {
public:
    explicit CDlgRecPanel(COmbryScrnCap* engine);
    ~CDlgRecPanel() override;

    // Creates the bar's window as a child of parent.
    BOOL Create(CWnd* parent, DWORD style = 0x50008000, UINT id = kRecorderBarId);

    void OnRecord();
    void OnPause();
    void OnStop();
    void OnConfigure();
    void OnTick();
    // Back to idle once a recording ended elsewhere than on the bar (the host closing).
    void ShowIdle();

    int State() const { return m_state; }
    CDisplay* Display() const;
    QToolButton* Button(int id) const;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    int OnCreate(CREATESTRUCT* cs) override;

private:
    void Enable(int id, bool enable);
    // Recording or paused: the buttons, the display and Pause's pressed look.
    void ShowPaused(bool paused);
    COmbryScrnCap* m_engine;
    std::unique_ptr<Ui::DlgRecPanel> m_ui;
    int m_state = 0;
};
