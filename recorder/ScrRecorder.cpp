/*
 * Forwards the host's calls to one capture engine, and to the recorder bar once GetToolBar has
 * made one. While there is a bar, Start and Stop act through it as if its buttons were pressed, so
 * that what it shows agrees with the recording; without it they go straight to the engine. Pause
 * and Continue also look at the bar's state first. Guarded turns the exceptions it names into a
 * neutral result, and a missing engine gives a neutral result as well.
 */
#include "recorder/ScrRecorder.h"

#include "platform/base/CodePage.h"
#include "platform/base/Exceptions.h"
#include "platform/ui/MessageBox.h"
#include "recorder/AppDlg.h"
#include "recorder/DlgRecPanel.h"
#include "recorder/KelvraApp.h"
#include "recorder/MovieExport.h"
#include "recorder/OmbryScrnCap.h"
#include "recorder/RecorderHelp.h"
#include "recorder/RecorderStrings.h"

#include <QApplication>
#include <QDialog>
#include <QToolButton>

using namespace kavro::recorder;

namespace {

// No exception of the library leaves an exported method: the neutral value
// comes back instead.
template <typename T, typename F> T Guarded(T neutral, F&& body)
{
    try {
        return body();
    } catch (const CException&) {
    } catch (const kavro::media::CDispatchException&) {
    } catch (const std::exception&) {
    }
    return neutral;
}

// The cast is unchecked; it holds because GetToolBar stores nothing but a CDlgRecPanel in
// m_pToolBar.
CDlgRecPanel* Bar(CDialogBar* bar) { return static_cast<CDlgRecPanel*>(bar); }

} // namespace

ScrRecorder::ScrRecorder(SCRCAPTYPE type)
{
    CKelvraApp::Instance().SelectLanguage(type);
    m_pEngine = new COmbryScrnCap(type);
}

ScrRecorder::~ScrRecorder()
{
    delete m_pEngine;
    m_pEngine = nullptr;
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

// The name becomes a subkey, so "Board" gives "Varnok\Board"; null is read as an empty name. The
// key is set before the engine loads its settings again, otherwise they would be loaded under the
// previous key.
void ScrRecorder::SetRegLocation(char* name)
{
    Guarded(0, [&] {
        const QString key
            = QStringLiteral("Varnok\\") + QString::fromStdU16String(kavro::AnsiToUtf16(name ? name : ""));
        CKelvraApp::Instance().Profile().SetRegistryKey(key.toStdU16String());
        if (m_pEngine)
            m_pEngine->LoadSettings();
        return 0;
    });
}

void ScrRecorder::SetCallbackInterface(IScrnRecorderCallbackInterface* cb)
{
    if (m_pEngine)
        m_pEngine->SetCallback(cb);
}

void ScrRecorder::SetParentWnd(CWnd* parent)
{
    Guarded(0, [&] {
        if (m_pEngine)
            m_pEngine->CreateCaptureControl(parent);
        return 0;
    });
}

void ScrRecorder::SetDefaultSaveFolder(CString folder)
{
    if (m_pEngine)
        m_pEngine->SetDefaultSaveFolder(folder);
}

// The bar is made once: later calls return the same one and ignore their parent. If Create fails,
// m_pToolBar stays null, so the next call tries again and the other methods keep using the engine
// directly.
CDialogBar* ScrRecorder::GetToolBar(CWnd* parent)
{
    return Guarded<CDialogBar*>(nullptr, [&]() -> CDialogBar* {
        if (m_pToolBar)
            return m_pToolBar;
        if (!m_pEngine)
            return nullptr;
        auto* bar = new CDlgRecPanel(m_pEngine);
        if (!bar->Create(parent)) {
            delete bar;
            return nullptr;
        }
        m_pToolBar = bar;
        return m_pToolBar;
    });
}

int ScrRecorder::IsLibraryInstalled() { return m_pEngine && m_pEngine->IsControlCreated() ? 1 : 0; }

void ScrRecorder::ShowHelp()
{
    Guarded(0, [] { return CRecorderHelp::ShowPage(nullptr) ? 1 : 0; });
}

int ScrRecorder::IsRecording()
{
    return Guarded(0, [&] { return m_pEngine && m_pEngine->IsRecording() ? 1 : 0; });
}

int ScrRecorder::IsUseAudio() { return m_pEngine && m_pEngine->IsUseAudio() ? 1 : 0; }

bool ScrRecorder::IsShowRecPauseDlg() { return m_pEngine && m_pEngine->IsShowRecPauseDlg(); }

void ScrRecorder::SetShowRecPauseDlg(bool show)
{
    if (m_pEngine)
        m_pEngine->SetShowRecPauseDlg(show);
}

double ScrRecorder::GetCaptureTime() { return m_pEngine ? m_pEngine->GetCaptureTime() : 0.0; }

// True means the host may close. An exception also gives true, so a failing recorder does not hold
// the host open.
bool ScrRecorder::Close()
{
    return Guarded(true, [&] {
        const QString appName = CKelvraApp::Instance().AppName();
        // A visible dialog titled with the application name is still waiting for the person, so it
        // is brought to the front and closing is refused.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(top) && top->isVisible() && top->windowTitle() == appName) {
                top->raise();
                top->activateWindow();
                MessageBeep(0);
                return false;
            }
        }
        if (!m_pEngine)
            return true;
        if (m_pEngine->IsBusy()) {
            MessageBeep(0);
            return false;
        }
        if (m_pEngine->IsRecording()) {
            // Paused while the question is open, so that the time spent answering it is not
            // recorded; any answer but Yes resumes and refuses to close.
            m_pEngine->Pause();
            if (RecorderMessage(nullptr, RecorderText(35), MB_YESNO) != IDYES) {
                m_pEngine->Resume();
                return false;
            }
            const bool stopped = m_pEngine->StopAndSave(nullptr);
            // The host may still stay open (its own question cancelled): its bar must not
            // go on showing a recording that is saved, with Record disabled for good.
            if (m_pToolBar && !m_pEngine->IsRecording())
                Bar(m_pToolBar)->ShowIdle();
            return stopped;
        }
        return true;
    });
}

// Returns -1 without an engine or after an exception. With a bar, parent and regionSel are not
// used and 1 says only that the request was passed on; IsRecording tells whether a recording runs.
short ScrRecorder::Start(CWnd* parent, int regionSel)
{
    if (!m_pEngine)
        return short(-1);
    return Guarded(short(-1), [&]() -> short {
        if (m_pToolBar) {
            Bar(m_pToolBar)->OnRecord();
            return 1;
        }
        return m_pEngine->Start(parent, regionSel);
    });
}

// With a bar, true means that its stop was carried out without an exception, not that a file was
// saved; without one, the engine's own result comes back.
bool ScrRecorder::Stop(CWnd* parent)
{
    if (!m_pEngine)
        return false;
    return Guarded(false, [&] {
        if (m_pToolBar) {
            Bar(m_pToolBar)->OnStop();
            return true;
        }
        return m_pEngine->StopAndSave(parent);
    });
}

void ScrRecorder::Pause()
{
    if (!m_pEngine)
        return;
    Guarded(0, [&] {
        // The bar's Pause resumes when pressed again: only a running recording is paused here.
        if (m_pToolBar) {
            if (Bar(m_pToolBar)->State() == 1)
                Bar(m_pToolBar)->OnPause();
        } else {
            m_pEngine->Pause();
        }
        return 0;
    });
}

void ScrRecorder::Continue()
{
    if (m_pEngine)
        Guarded(0, [&] {
            // Only in state 2 does the bar take the call; in other states, or without a bar, the
            // engine is resumed directly.
            if (m_pToolBar && Bar(m_pToolBar)->State() == 2)
                Bar(m_pToolBar)->OnRecord(); // the bar shows it recording again
            else
                m_pEngine->Resume();
            return 0;
        });
}

void ScrRecorder::DoConfig(CWnd* parent)
{
    if (m_pEngine)
        Guarded(0, [&] {
            m_pEngine->DoConfig(parent);
            return 0;
        });
}

namespace {
// Blocks until the recorder window is closed. Standard exceptions end here because the callers are
// C functions, whose hosts may not be able to catch them.
void RunStandalone(bool translucent)
{
    try {
        CAppDlg dialog(translucent);
        dialog.DoModal();
    } catch (const std::exception&) {
    }
}
} // namespace

extern "C" void Run() { RunStandalone(false); }
extern "C" void RunL() { RunStandalone(true); }
