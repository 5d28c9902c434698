/*
 * Turns button presses into engine calls and keeps the buttons, the display and m_state in step
 * with the engine. m_state is 0 when idle, 1 while recording and 2 while paused. CreateWidget
 * builds the form, OnCreate then wires it and registers for the engine's tick, and each tick reads
 * the capture time back from the engine. Record and Pause both resume a paused recording.
 */
#include "recorder/DlgRecPanel.h"

#include "platform/ui/MessageBox.h"
#include "recorder/ConfigGeneral.h"
#include "recorder/Display.h"
#include "recorder/OmbryScrnCap.h"
#include "recorder/RecorderStrings.h"
#include "ui_DlgRecPanel.h"

#include <QStyle>
#include <QToolButton>

using namespace kavro::recorder;

CDlgRecPanel::CDlgRecPanel(COmbryScrnCap* engine)
    : m_engine(engine)
{
}

// The engine may be gone already (its recorder deletes it first); its tick
// thread has ended then, and a tick posted to this destroyed window is dropped.
CDlgRecPanel::~CDlgRecPanel() { DestroyWindow(); }

BOOL CDlgRecPanel::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(0, CString(), CString(), style, CRect(), parent, id);
}

QWidget* CDlgRecPanel::CreateWidget(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    m_ui = std::make_unique<Ui::DlgRecPanel>();
    m_ui->setupUi(widget);
    return widget;
}

QToolButton* CDlgRecPanel::Button(int id) const
{
    // There is no form before CreateWidget has run, so callers get null then, as they do for an
    // unknown id.
    if (!m_ui)
        return nullptr;
    switch (id) {
    case 4039:
        return m_ui->IDC_RECORD;
    case 4040:
        return m_ui->IDC_PAUSE;
    case 4041:
        return m_ui->IDC_STOP;
    case 4086:
        return m_ui->IDC_CONFIGURE;
    default:
        return nullptr;
    }
}

CDisplay* CDlgRecPanel::Display() const { return m_ui ? m_ui->IDC_DISPLAY : nullptr; }

void CDlgRecPanel::Enable(int id, bool enable)
{
    // An id without a button is ignored.
    if (QToolButton* button = Button(id))
        button->setEnabled(enable);
}

int CDlgRecPanel::OnCreate(CREATESTRUCT* cs)
{
    // The lines below use the form and its widget, so they run only after the base class has
    // succeeded.
    if (CDialogBar::OnCreate(cs) == -1)
        return -1;
    QStyle* style = GetWidget()->style();
    m_ui->IDC_RECORD->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
    m_ui->IDC_PAUSE->setIcon(style->standardIcon(QStyle::SP_MediaPause));
    m_ui->IDC_STOP->setIcon(style->standardIcon(QStyle::SP_MediaStop));
    m_ui->IDC_CONFIGURE->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_ui->IDC_PAUSE->setCheckable(true);
    m_ui->IDC_RECORD->setToolTip(RecorderText(32));
    m_ui->IDC_PAUSE->setToolTip(RecorderText(33));
    m_ui->IDC_STOP->setToolTip(RecorderText(34));
    m_ui->IDC_CONFIGURE->setToolTip(RecorderText(44));
    QObject::connect(m_ui->IDC_RECORD, &QToolButton::clicked, [this] { OnRecord(); });
    QObject::connect(m_ui->IDC_PAUSE, &QToolButton::clicked, [this] { OnPause(); });
    QObject::connect(m_ui->IDC_STOP, &QToolButton::clicked, [this] { OnStop(); });
    QObject::connect(m_ui->IDC_CONFIGURE, &QToolButton::clicked, [this] { OnConfigure(); });
    Display()->SetState(CDisplay::Idle);
    Display()->SetAudio(m_engine->IsUseAudio());
    Enable(4041, false);
    Enable(4040, false);
    // Configuration starts out enabled only if the engine's control already exists.
    Enable(4086, m_engine->IsControlCreated());
    m_state = 0;
    // The handler is mapped before the engine learns where to post, so that the first tick already
    // finds it.
    MapMessage(kRecorderTickMessage, [this](WPARAM, LPARAM) -> LRESULT {
        OnTick();
        return 0;
    });
    m_engine->SetTickMessage(this, kRecorderTickMessage);
    return 0;
}

void CDlgRecPanel::ShowPaused(bool paused)
{
    m_state = paused ? 2 : 1;
    Display()->SetState(paused ? CDisplay::Paused : CDisplay::Recording);
    // While paused Record is enabled as a second way to resume; while recording it is disabled.
    Enable(4039, paused);
    // Pause stays pressed while paused, and a second press resumes: a person pressing it
    // again (or its key, the focus still on it) carries on rather than reaching Stop.
    m_ui->IDC_PAUSE->setChecked(paused);
    m_ui->IDC_PAUSE->setToolTip(RecorderText(paused ? 1007 : 33));
    Enable(4040, true);
}

void CDlgRecPanel::OnRecord()
{
    // A paused recording is continued, not started anew; Stop is still enabled from the original
    // start.
    if (m_state == 2) {
        m_engine->Resume();
        ShowPaused(false);
        return;
    }
    // Disabled before the call, so that Record cannot be pressed again while Start is at work.
    Enable(4039, false);
    // The selection of Record Options: the screen, a region or a window.
    const short result = m_engine->Start(this, -1);
    // Above zero means the recording runs. Below zero shows a message first, and zero goes back to
    // the idle buttons silently.
    if (result > 0) {
        m_state = 1;
        Display()->SetState(CDisplay::Recording);
        Enable(4040, true);
        Enable(4041, true);
        // Configuration stays disabled for the whole recording, pauses included, until ShowIdle or
        // a failed start enables it.
        Enable(4086, false);
        // The sound setting is read again because it may have changed since the bar was created.
        Display()->SetAudio(m_engine->IsUseAudio());
        return;
    }
    if (result < 0)
        RecorderMessage(this, RecorderText(43), MB_OK);
    Enable(4041, false);
    Enable(4040, false);
    Enable(4039, true);
    Enable(4086, true);
}

void CDlgRecPanel::OnPause()
{
    if (m_state == 2) {
        m_engine->Resume();
        ShowPaused(false);
        return;
    }
    // Pause has no meaning when idle.
    if (m_state != 1)
        return;
    m_engine->Pause();
    ShowPaused(true);
}

void CDlgRecPanel::OnStop()
{
    // When the host feeds the pictures, its own window owns whatever StopAndSave shows; otherwise
    // the bar does.
    CWnd* owner = m_engine->IsHostFed() ? m_engine->ParentWnd() : this;
    // On false the state and buttons stay as they were, so the user can press Stop again.
    if (!m_engine->StopAndSave(owner))
        return;
    ShowIdle();
}

void CDlgRecPanel::ShowIdle()
{
    // The pressed look and tooltip are reset as well, because a recording can be stopped while
    // paused.
    m_ui->IDC_PAUSE->setChecked(false);
    m_ui->IDC_PAUSE->setToolTip(RecorderText(33));
    Enable(4041, false);
    Enable(4040, false);
    Enable(4039, true);
    Enable(4086, true);
    m_state = 0;
    Display()->SetState(CDisplay::Idle);
    Display()->SetTime(0);
}

void CDlgRecPanel::OnConfigure()
{
    // Settings are loaded before the dialog is built, because the dialog copies the engine's
    // values. They are saved only on OK; after Cancel the engine keeps what was just loaded.
    m_engine->LoadSettings();
    CConfigGeneral dialog(m_engine, GetWidget());
    if (RunModal(dialog) == QDialog::Accepted) {
        m_engine->SaveSettings();
        Display()->SetAudio(m_engine->IsUseAudio());
    }
}

void CDlgRecPanel::OnTick() { Display()->SetTime(m_engine->GetCaptureTime()); }
