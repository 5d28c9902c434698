/*
 * Edits the recorder's settings on a private copy and hands them to the engine only when OK passes
 * its checks. The constructor copies the settings into m_values, fills the lists and shows the
 * values; ReadControls brings the controls back into m_values, and accept writes the copy to the
 * engine. For most lists the position is itself the stored value, so the order of their entries
 * matters. The engine is used without a null check and is marked busy for the life of the dialog,
 * so it must outlive it.
 */
#include "recorder/ConfigGeneral.h"

#include "platform/ui/MessageBox.h"
#include "recorder/OmbryScrnCap.h"
#include "recorder/OutputKinds.h"
#include "recorder/RecorderHelp.h"
#include "recorder/RecorderStrings.h"
#include "recorder/RecordingFiles.h"
#include "recorder/ScrRecorder.h"
#include "ui_ConfigGeneral.h"

#include <QDir>
#include <QFileDialog>
#include <QShortcut>
#include <QStyle>

using namespace kavro::recorder;

CConfigGeneral::CConfigGeneral(COmbryScrnCap* engine, QWidget* parent)
    : QDialog(parent)
    , m_engine(engine)
    , m_ui(std::make_unique<Ui::ConfigGeneral>())
{
    m_ui->setupUi(this);
    m_engine->SetBusy(true);
    m_values = m_engine->Settings();
    const int hostType = m_engine->GetHostType();
    // The document camera keeps its own default kind. accept makes the same choice when it writes
    // the index back.
    m_kindIndex = hostType == kHostDocCam ? m_values.defaultFmtSelDocCam : m_values.defaultFmtSel;
    // A stored rate outside 1 to 30, such as 0 or 60, is replaced by 30 before it is shown. Only
    // the copy changes.
    if (m_values.customFrameRate < 1 || m_values.customFrameRate > 30)
        m_values.customFrameRate = 30;
    m_ui->IDC_VOLUME->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    m_ui->IDC_VOLUME->hide();
    for (int id = 57; id <= 61; ++id)
        m_ui->IDC_DISK_SPACE->addItem(RecorderText(id));
    // What the screen recorder records: the screen, a region or a window ("RegionSel").
    m_ui->IDC_RECORD_AREA_LABEL->setVisible(hostType == kHostScreen);
    m_ui->IDC_RECORD_AREA->setVisible(hostType == kHostScreen);
    if (m_engine->IsHostFed()) {
        m_ui->IDC_HWACCEL->hide();
        // The board's recorder may record the page in its own shape: no white bands beside a
        // page of another shape than 4:3.
        if (hostType == kHostWhiteboard)
            m_ui->IDC_VIDEO_SIZE->addItem(RecorderText(1011));
    } else {
        m_ui->IDC_VIDEO_SIZE_LABEL->hide();
        m_ui->IDC_VIDEO_SIZE->hide();
    }
    // Has to run before OnIncludeAudio, which looks at the first device entry to learn whether
    // sound can be recorded at all.
    FillDeviceCombo();
    for (int id = 80; id <= 84; ++id)
        m_ui->IDC_SAMPLE_RATE->addItem(RecorderText(id));
    for (int id = 85; id <= 88; ++id)
        m_ui->IDC_MP3_QUALITY->addItem(RecorderText(id));
    m_ui->IDC_DEFAULT_KIND->addItems(SaveFilterNames(hostType));
    // Comes after the lists are filled, because setting the index of an empty combo box has no
    // effect.
    ShowValues();
    // Called by hand to set the enabled states. It starts with ReadControls, so it must follow
    // ShowValues, or the blank controls would overwrite the loaded values.
    OnIncludeAudio();
    m_ui->IDC_MP3_QUALITY->setEnabled(m_values.useMp3 && m_values.useAudio);
    m_ui->IDC_DISK_SPACE->setEnabled(m_values.alertDiskSpace);
    // During a recording the settings can be looked at but not confirmed.
    if (m_engine->IsRecording())
        m_ui->IDOK->setEnabled(false);
    m_ui->IDC_SHOW_PAUSE_DLG->setVisible(
        m_engine->Callback() && m_engine->Callback()->ShowPauseDialogOption() && hostType == kHostScreen);

    // Qt emits clicked and activated for the user's actions only, not for setChecked or
    // setCurrentIndex, so filling the controls from code does not run these handlers.
    connect(m_ui->IDC_CUSTOM_FRAMERATE, &QCheckBox::clicked, this, &CConfigGeneral::OnCustomFrameRate);
    connect(m_ui->IDC_INCLUDE_AUDIO, &QCheckBox::clicked, this, &CConfigGeneral::OnIncludeAudio);
    connect(m_ui->IDC_AUDIO_DEVICE, &QComboBox::activated, this, &CConfigGeneral::OnDeviceChanged);
    connect(m_ui->IDC_AUDIO_SOURCE, &QComboBox::activated, this, &CConfigGeneral::OnSourceChanged);
    connect(m_ui->IDC_USE_MP3, &QCheckBox::clicked, this, &CConfigGeneral::OnUseMp3);
    connect(m_ui->IDC_ALERT_DISK_SPACE, &QCheckBox::clicked, this, &CConfigGeneral::OnAlertDiskSpace);
    connect(m_ui->IDC_BROWSE, &QPushButton::clicked, this, &CConfigGeneral::OnBrowse);
    connect(m_ui->IDHELP, &QPushButton::clicked, this, &CConfigGeneral::OnHelp);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &CConfigGeneral::OnHelp);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CConfigGeneral::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

// Clears the mark on every way out, OK and Cancel alike.
CConfigGeneral::~CConfigGeneral() { m_engine->SetBusy(false); }

void CConfigGeneral::FillDeviceCombo()
{
    m_engine->EnumSoundSources();
    m_ui->IDC_AUDIO_DEVICE->clear();
    for (const CSoundSource& source : m_engine->Sources())
        if (m_ui->IDC_AUDIO_DEVICE->findText(source.m_strDevice, Qt::MatchFixedString) < 0)
            m_ui->IDC_AUDIO_DEVICE->addItem(source.m_strDevice);
    // With no device both lists get text 24 as a placeholder. ReadControls and the audio handlers
    // recognise it by comparing that text, so it must be the same everywhere.
    if (m_ui->IDC_AUDIO_DEVICE->count() == 0) {
        m_ui->IDC_AUDIO_DEVICE->addItem(RecorderText(24));
        m_ui->IDC_AUDIO_SOURCE->clear();
        m_ui->IDC_AUDIO_SOURCE->addItem(RecorderText(24));
        return;
    }
    const int device
        = m_ui->IDC_AUDIO_DEVICE->findText(QString::fromStdU16String(m_values.audioDeviceName), Qt::MatchFixedString);
    // findText gives -1 when the saved device is no longer present, and max turns that into the
    // first entry.
    m_ui->IDC_AUDIO_DEVICE->setCurrentIndex(std::max(device, 0));
    // The sources depend on the device, so this list is filled before the saved source is looked
    // up in it.
    FillSourceCombo(m_ui->IDC_AUDIO_DEVICE->currentText());
    const int source
        = m_ui->IDC_AUDIO_SOURCE->findText(QString::fromStdU16String(m_values.audioSourceName), Qt::MatchFixedString);
    m_ui->IDC_AUDIO_SOURCE->setCurrentIndex(std::max(source, 0));
}

void CConfigGeneral::FillSourceCombo(const QString& device)
{
    m_ui->IDC_AUDIO_SOURCE->clear();
    for (const CSoundSource& source : m_engine->Sources())
        if (!source.m_strSource.isEmpty() && source.m_strDevice.compare(device, Qt::CaseInsensitive) == 0)
            m_ui->IDC_AUDIO_SOURCE->addItem(source.m_strSource);
    // Keeps the list from being empty when the device has no named source.
    if (m_ui->IDC_AUDIO_SOURCE->count() == 0)
        m_ui->IDC_AUDIO_SOURCE->addItem(RecorderText(24));
    m_ui->IDC_AUDIO_SOURCE->setCurrentIndex(0);
}

void CConfigGeneral::ShowValues()
{
    // A stored index outside 0 to 4 falls back to entry 2; the similar checks below fall back to
    // 0.
    m_ui->IDC_FRAMERATE->setCurrentIndex(
        m_values.frameRateSel >= 0 && m_values.frameRateSel < 5 ? m_values.frameRateSel : 2);
    m_ui->IDC_CUSTOM_FRAMERATE->setChecked(m_values.useCustomFrameRate);
    m_ui->IDC_CUSTOM_FRAMERATE_EDIT->setValue(m_values.customFrameRate);
    m_ui->IDC_CUSTOM_FRAMERATE_EDIT->setEnabled(m_values.useCustomFrameRate);
    m_ui->IDC_FRAMERATE->setEnabled(!m_values.useCustomFrameRate);
    m_ui->IDC_HWACCEL->setChecked(m_values.hwAccel);
    m_ui->IDC_RECORD_AREA->setCurrentIndex(m_values.regionSel == 1 || m_values.regionSel == 2 ? m_values.regionSel : 0);
    // The own-shape entry is added only for a host-fed whiteboard recorder, so the length of the
    // list is checked before entry 2 is selected.
    const bool ownShape = m_values.videoFormat == kVideoFormatOwnShape && m_ui->IDC_VIDEO_SIZE->count() > 2;
    m_ui->IDC_VIDEO_SIZE->setCurrentIndex(ownShape ? 2 : m_values.videoFormat == 1 ? 1 : 0);
    m_ui->IDC_INCLUDE_AUDIO->setChecked(m_values.useAudio);
    m_ui->IDC_SAMPLE_RATE->setCurrentIndex(
        m_values.audioSampleRateSel >= 0 && m_values.audioSampleRateSel < 5 ? m_values.audioSampleRateSel : 0);
    m_ui->IDC_STEREO->setChecked(m_values.useStereo);
    m_ui->IDC_USE_MP3->setChecked(m_values.useMp3);
    // Here the nearest end is taken instead of a fixed default: 7 becomes 3 and -1 becomes 0.
    m_ui->IDC_MP3_QUALITY->setCurrentIndex(std::clamp(m_values.mp3QualitySel, 0, 3));
    m_ui->IDC_SAVE_FOLDER->setText(QString::fromStdU16String(m_values.saveFolder));
    m_ui->IDC_DEFAULT_KIND->setCurrentIndex(m_kindIndex >= 0 && m_kindIndex < 5 ? m_kindIndex : 0);
    m_ui->IDC_ASK_TO_SAVE->setChecked(m_values.askToSave);
    m_ui->IDC_ALERT_DISK_SPACE->setChecked(m_values.alertDiskSpace);
    m_ui->IDC_DISK_SPACE->setCurrentIndex(
        m_values.diskSpaceSel >= 0 && m_values.diskSpaceSel < 5 ? m_values.diskSpaceSel : 0);
    m_ui->IDC_SHOW_PAUSE_DLG->setChecked(m_values.showRecPauseDlg);
}

void CConfigGeneral::ReadControls()
{
    m_values.frameRateSel = m_ui->IDC_FRAMERATE->currentIndex();
    m_values.useCustomFrameRate = m_ui->IDC_CUSTOM_FRAMERATE->isChecked();
    m_values.customFrameRate = int16_t(m_ui->IDC_CUSTOM_FRAMERATE_EDIT->value());
    m_values.hwAccel = m_ui->IDC_HWACCEL->isChecked();
    // The area list is hidden for other hosts, so their stored value is left alone.
    if (m_engine->GetHostType() == kHostScreen)
        m_values.regionSel = m_ui->IDC_RECORD_AREA->currentIndex();
    m_values.videoFormat = m_ui->IDC_VIDEO_SIZE->currentIndex();
    m_values.useAudio = m_ui->IDC_INCLUDE_AUDIO->isChecked();
    m_values.audioSampleRateSel = int16_t(m_ui->IDC_SAMPLE_RATE->currentIndex());
    m_values.useStereo = m_ui->IDC_STEREO->isChecked();
    m_values.useMp3 = m_ui->IDC_USE_MP3->isChecked();
    m_values.mp3QualitySel = m_ui->IDC_MP3_QUALITY->currentIndex();
    m_values.saveFolder = m_ui->IDC_SAVE_FOLDER->text().toStdU16String();
    m_kindIndex = m_ui->IDC_DEFAULT_KIND->currentIndex();
    m_values.askToSave = m_ui->IDC_ASK_TO_SAVE->isChecked();
    m_values.alertDiskSpace = m_ui->IDC_ALERT_DISK_SPACE->isChecked();
    m_values.diskSpaceSel = m_ui->IDC_DISK_SPACE->currentIndex();
    m_values.showRecPauseDlg = m_ui->IDC_SHOW_PAUSE_DLG->isChecked();
    // The placeholder is not a device name. Skipping it keeps the saved name, so the choice
    // survives while the device is absent.
    if (m_ui->IDC_AUDIO_DEVICE->currentText() != RecorderText(24))
        m_values.audioDeviceName = m_ui->IDC_AUDIO_DEVICE->currentText().toStdU16String();
    if (m_ui->IDC_AUDIO_SOURCE->currentText() != RecorderText(24))
        m_values.audioSourceName = m_ui->IDC_AUDIO_SOURCE->currentText().toStdU16String();
}

void CConfigGeneral::OnCustomFrameRate()
{
    // Takes in the click first; the two lines below then enable either the fixed rates or the free
    // one, never both.
    ReadControls();
    m_ui->IDC_CUSTOM_FRAMERATE_EDIT->setEnabled(m_values.useCustomFrameRate);
    m_ui->IDC_FRAMERATE->setEnabled(!m_values.useCustomFrameRate);
}

void CConfigGeneral::OnIncludeAudio()
{
    ReadControls();
    // The placeholder stands first only when no device was found.
    const bool possible = m_ui->IDC_AUDIO_DEVICE->itemText(0) != RecorderText(24);
    // Without a device audio is forced off in the copy, and the box is unticked to match at the
    // end.
    m_values.useAudio = m_values.useAudio && possible;
    m_ui->IDC_INCLUDE_AUDIO->setEnabled(possible);
    for (QWidget* w : { static_cast<QWidget*>(m_ui->IDC_AUDIO_DEVICE), static_cast<QWidget*>(m_ui->IDC_AUDIO_SOURCE),
             static_cast<QWidget*>(m_ui->IDC_VOLUME), static_cast<QWidget*>(m_ui->IDC_SAMPLE_RATE),
             static_cast<QWidget*>(m_ui->IDC_STEREO), static_cast<QWidget*>(m_ui->IDC_USE_MP3) })
        w->setEnabled(m_values.useAudio);
    m_ui->IDC_MP3_QUALITY->setEnabled(m_values.useMp3 && m_values.useAudio);
    m_ui->IDC_INCLUDE_AUDIO->setChecked(m_values.useAudio);
}

void CConfigGeneral::OnDeviceChanged()
{
    // Must come before the names are set, since it reads the source list while that still belongs
    // to the previous device. The list is then refilled and its first entry becomes the source.
    ReadControls();
    const QString device = m_ui->IDC_AUDIO_DEVICE->itemText(std::max(m_ui->IDC_AUDIO_DEVICE->currentIndex(), 0));
    m_values.audioDeviceName = device.toStdU16String();
    FillSourceCombo(device);
    m_values.audioSourceName = m_ui->IDC_AUDIO_SOURCE->currentText().toStdU16String();
}

void CConfigGeneral::OnSourceChanged()
{
    ReadControls();
    m_ui->IDC_VOLUME->setEnabled(m_ui->IDC_AUDIO_SOURCE->currentText() != RecorderText(24));
}

void CConfigGeneral::OnUseMp3()
{
    // Looks at the controls directly; the copy catches up at the next ReadControls.
    m_ui->IDC_MP3_QUALITY->setEnabled(m_ui->IDC_USE_MP3->isChecked() && m_ui->IDC_INCLUDE_AUDIO->isChecked());
}

void CConfigGeneral::OnAlertDiskSpace() { m_ui->IDC_DISK_SPACE->setEnabled(m_ui->IDC_ALERT_DISK_SPACE->isChecked()); }

void CConfigGeneral::OnBrowse()
{
    ReadControls();
    const QString folder = QFileDialog::getExistingDirectory(this, RecorderText(20), m_ui->IDC_SAVE_FOLDER->text());
    // An empty result means that the user cancelled, so the old folder stays.
    if (folder.isEmpty())
        return;
    // Said at once: a folder that cannot be written would lose every recording stopped in it.
    if (!FolderIsWritable(folder)) {
        RecorderMessage(nullptr, RecorderText(1012).arg(QDir::toNativeSeparators(folder)), MB_OK | MB_ICONWARNING);
        return;
    }
    // Changes only the field; the copy gets the folder from the next ReadControls, at the latest
    // in accept.
    m_ui->IDC_SAVE_FOLDER->setText(folder);
}

void CConfigGeneral::OnHelp()
{
    // A host shows the page in its own help book; the recorder window has none but the library's.
    if (m_engine->Callback())
        m_engine->Callback()->ShowRecorderHelp(0);
    else
        CRecorderHelp::ShowPage(this, RecorderHelpPage(0));
}

void CConfigGeneral::accept()
{
    // Picks up controls that have no handler of their own, such as stereo or a folder typed by
    // hand.
    ReadControls();
    // The range matters only while the custom rate is switched on. Returning before
    // QDialog::accept keeps the dialog open for a correction.
    if (m_values.useCustomFrameRate && (m_values.customFrameRate < 1 || m_values.customFrameRate > 30)) {
        RecorderMessage(nullptr, QStringLiteral("Please enter an integer between 1 and 30."), MB_OK);
        m_ui->IDC_CUSTOM_FRAMERATE_EDIT->setFocus();
        return;
    }
    // An empty folder is the recorders' default one; any other must be one a recording can be
    // kept in.
    const QString folder = m_ui->IDC_SAVE_FOLDER->text().trimmed();
    if (!folder.isEmpty() && !FolderIsWritable(folder)) {
        RecorderMessage(nullptr, RecorderText(1012).arg(QDir::toNativeSeparators(folder)), MB_OK | MB_ICONWARNING);
        m_ui->IDC_SAVE_FOLDER->setFocus();
        m_ui->IDC_SAVE_FOLDER->selectAll();
        return;
    }
    const int hostType = m_engine->GetHostType();
    (hostType == kHostDocCam ? m_values.defaultFmtSelDocCam : m_values.defaultFmtSel) = int16_t(m_kindIndex);
    // The only place where the dialog changes the engine's settings. The whole set is replaced,
    // including fields that no control shows, which keep the values copied in the constructor.
    m_engine->Settings() = m_values;
    QDialog::accept();
}
