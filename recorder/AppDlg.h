#pragma once
// CAppDlg: the standalone recorder window: a small always-on-top window that
// holds only a recorder bar and records the screen. Closing it while
// recording asks first.

#include "platform/ui/Dialog.h"

#include <memory>

class COmbryScrnCap;
class CDlgRecPanel;

class CAppDlg : public CDialog {
public:
    explicit CAppDlg(bool translucent);
    ~CAppDlg() override;

    BOOL OnInitDialog() override;
    CDlgRecPanel* Bar() const { return m_bar.get(); }
    COmbryScrnCap* Engine() const { return m_engine.get(); }

protected:
    void OnClose() override;
    void OnCancel() override { OnClose(); }

private:
    bool m_translucent;
    std::unique_ptr<COmbryScrnCap> m_engine;
    std::unique_ptr<CDlgRecPanel> m_bar;
};
