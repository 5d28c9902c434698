/*
 * Shows the result of a recording and follows the saving of its file. The owner of the box feeds
 * it through SetSaving, SetPath and SetFrameCounts, while Play hands the current path to a
 * replaceable player function. Play and OK are disabled for as long as saving is on.
 */
#include "recorder/DlgRecComp.h"

#include "platform/ui/WinDefs.h"
#include "recorder/MovieExport.h"
#include "recorder/OmbryScrnCap.h"
#include "recorder/RecorderStrings.h"
#include "recorder/ScrRecorder.h"
#include "ui_DlgRecComp.h"

#include <QStyle>

using namespace kavro::recorder;

namespace {
CDlgRecComp::Player& PlayerSlot()
{
    // A local static is set up on first use, so the slot is ready however early SetPlayer is
    // called.
    static CDlgRecComp::Player player = OpenWithDefaultPlayer;
    return player;
}
} // namespace

CDlgRecComp::Player CDlgRecComp::SetPlayer(Player player)
{
    // The old player is moved out before the slot is overwritten and is returned, so a caller can
    // put it back later. An empty function restores the default player, which keeps the slot
    // callable at all times.
    Player old = std::move(PlayerSlot());
    PlayerSlot() = player ? std::move(player) : Player(OpenWithDefaultPlayer);
    return old;
}

CDlgRecComp::CDlgRecComp(const QString& path, const QString& duration, COmbryScrnCap* engine, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgRecComp>())
    , m_path(path)
    , m_engine(engine)
{
    m_ui->setupUi(this);
    // The box frees itself on close, so it has to be created with new, and a plain pointer to it
    // is dead afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(RecorderText(kStrAppName));
    m_ui->IDC_REC_PICTURE->setPixmap(style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(32, 32));
    // Decided once, from the first path: a box opened without a path keeps Play hidden, even if
    // SetPath names one later.
    m_ui->IDC_REC_PLAY->setVisible(!path.isEmpty());
    m_ui->IDC_REC_DURATION->setText(duration);
    m_ui->IDC_REC_PATH->setPlainText(path);
    SetSaving(false);
    // Above its owner, which may stay on top of everything.
    if (parent && (parent->windowFlags() & Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(m_ui->IDC_REC_PLAY, &QPushButton::clicked, this, &CDlgRecComp::OnPlay);
    connect(m_ui->IDC_REC_OPTIONS, &QPushButton::clicked, this, &CDlgRecComp::OnOptions);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::close);
}

CDlgRecComp::~CDlgRecComp() = default;

void CDlgRecComp::SetPath(const QString& path)
{
    m_path = path;
    m_ui->IDC_REC_PATH->setPlainText(path);
}

void CDlgRecComp::SetSaving(bool saving)
{
    m_saving = saving;
    m_ui->IDC_REC_STATE->setText(RecorderText(saving ? 65 : 27));
    m_ui->IDC_REC_PLAY->setEnabled(!saving);
    m_ui->IDOK->setEnabled(!saving);
}

void CDlgRecComp::SetFrameCounts(std::int64_t written, std::int64_t dropped, std::int64_t repeated)
{
    QString text = QString::number(written);
    // A picture shown again because none came in time is no new picture: said so.
    if (repeated > 0)
        text += QStringLiteral(" (%1 repeating the one before)").arg(repeated);
    // With 120 written, 3 repeated and 0 dropped the line reads "120 (3 repeating the one before),
    // none lost". Repeated pictures are part of the written count, not added to it.
    text += dropped == 0 ? QStringLiteral(", none lost") : QStringLiteral(", %1 lost").arg(dropped);
    m_ui->IDC_REC_FRAMES->setText(text);
}

void CDlgRecComp::OnPlay()
{
    // The host may refuse playback; the box then stays open and says nothing.
    if (m_engine && m_engine->Callback() && !m_engine->Callback()->CanPlayRecording())
        return;
    // A Play that plays nothing says so, and where the recording is.
    if (!m_path.isEmpty() && !PlayerSlot()(m_path))
        RecorderMessage(nullptr, RecorderText(1006).arg(m_path), MB_OK | MB_ICONWARNING);
    // Closes after a failed start too, once the message has been answered.
    close();
}

void CDlgRecComp::OnOptions()
{
    if (m_engine)
        m_engine->DoConfig(nullptr);
}
