/*
 * Builds a capture engine and then the bar that drives it when the window opens, and takes them
 * down in reverse order. The bar holds a plain pointer to the engine, so the engine must outlive
 * it.
 */
#include "recorder/AppDlg.h"

#include "platform/ui/MessageBox.h"
#include "recorder/DlgRecPanel.h"
#include "recorder/KelvraApp.h"
#include "recorder/OmbryScrnCap.h"
#include "recorder/RecorderHelp.h"
#include "recorder/RecorderStrings.h"

#include <QLayout>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

using namespace kavro::recorder;

CAppDlg::CAppDlg(bool translucent)
    : CDialog(4054)
    , m_translucent(translucent)
{
}

CAppDlg::~CAppDlg()
{
    m_bar.reset();
    m_engine.reset();
}

BOOL CAppDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    QWidget* window = GetWidget();
    window->setWindowTitle(CKelvraApp::Instance().AppName());
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    window->setWindowIcon(window->style()->standardIcon(QStyle::SP_MediaPlay));
    if (m_translucent)
        window->setWindowOpacity(192.0 / 255.0);
    m_engine = std::make_unique<COmbryScrnCap>(kHostScreen);
    m_engine->LoadSettings();
    m_engine->CreateCaptureControl(this);
    m_bar = std::make_unique<CDlgRecPanel>(m_engine.get());
    // Without a bar the dialog still opens, but it has no layout or help key and Bar() returns
    // null.
    if (!m_bar->Create(this)) {
        m_bar.reset();
        return TRUE;
    }
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar->GetWidget());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* help = new QShortcut(QKeySequence::HelpContents, window);
    QObject::connect(help, &QShortcut::activated, window, [window] { CRecorderHelp::ShowPage(window); });
    return TRUE;
}

void CAppDlg::OnClose()
{
    if (m_engine && m_engine->IsRecording()) {
        // Paused while the question is open, so the wait is not recorded; any answer but yes
        // resumes.
        m_engine->Pause();
        if (RecorderMessage(this, RecorderText(35), MB_YESNO) != IDYES) {
            m_engine->Resume();
            return;
        }
        // If saving does not succeed, the window and its engine stay.
        if (!m_engine->StopAndSave(nullptr))
            return;
    }
    m_bar.reset();
    m_engine.reset();
    EndDialog(IDCANCEL);
}
