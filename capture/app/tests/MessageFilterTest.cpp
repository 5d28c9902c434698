/*
 * Feeds key-down messages to the application's PreTranslateMessage and checks which notices reach
 * the parent dialog. Host owns two combo boxes and an edit field and records the kComboEnter
 * messages it gets, whose WPARAM carries the control's id. The host must be created before the
 * case table is built, because the table copies window handles that exist only after
 * CreateControls has run.
 */
#include "capture/app/WBApp.h"
#include "capture/app/tests/AppTestSupport.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

namespace {

constexpr UINT kComboEnter = WM_APP + 104;

class Host : public CDialog {
public:
    std::vector<std::pair<UINT, WPARAM>> received;
    CComboBox editable;
    CComboBox list;
    CEdit edit;
    Host()
    {
        MapMessage(kComboEnter, [this](WPARAM w, LPARAM) {
            received.push_back({ kComboEnter, w });
            return LRESULT(0);
        });
    }

protected:
    void CreateControls() override
    {
        editable.Create(CBS_DROPDOWN, CRect(0, 0, 100, 20), this, 1348);
        list.Create(CBS_DROPDOWNLIST, CRect(0, 30, 100, 50), this, 1349);
        edit.Create(0, CRect(0, 60, 100, 80), this, 1025);
    }
};

TEST(MessageFilter, EnterInAComboBoxTellsItsParentWhichOne)
{
    CTemporarySession session;
    CWBApp app;
    Host host;
    ASSERT_TRUE(host.Create(0));
    struct Case {
        HWND hwnd;
        UINT key;
        std::vector<std::pair<UINT, WPARAM>> expected;
    };
    const Case cases[] = {
        { host.editable.m_hWnd, VK_RETURN, { { kComboEnter, 1348 } } },
        { host.list.m_hWnd, VK_RETURN, { { kComboEnter, 1349 } } },
        { host.editable.m_hWnd, VK_TAB, {} },
        { host.edit.m_hWnd, VK_RETURN, {} },
        { 0, VK_RETURN, {} },
    };
    for (const auto& c : cases) {
        host.received.clear();
        MSG msg { c.hwnd, WM_KEYDOWN, c.key, 1 };
        EXPECT_FALSE(app.PreTranslateMessage(&msg)); // the key still goes on
        // Lets a notice that was queued reach Host before the comparison; with Tab, the edit field
        // or a null window the list must still be empty.
        QCoreApplication::processEvents();
        EXPECT_EQ(host.received, c.expected);
    }
    host.DestroyWindow();
    app.ExitInstance();
}

} // namespace
