#include "recorder/OmbryScrnCap.h"

#include "platform/system/ThreadPriority.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/Wnd.h"
#include "recorder/ConfigGeneral.h"
#include "recorder/DlgConvertProgress.h"
#include "recorder/DlgDiskSpaceWarn.h"
#include "recorder/DlgRecComp.h"
#include "recorder/KelvraApp.h"
#include "recorder/MovieExport.h"
#include "recorder/MsgBox.h"
#include "recorder/OutputKinds.h"
#include "recorder/RecorderStrings.h"
#include "recorder/RecordingFiles.h"
#include "recorder/RegionSelection.h"
#include "recorder/ScrRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <QThread>

#include <chrono>

using namespace kavro::recorder;
namespace dispid = kavro::media::dispid;
using kavro::media::DispatchValue;

namespace {

QWidget* WidgetOf(CWnd* wnd) { return wnd ? wnd->GetWidget() : nullptr; }

} // namespace

COmbryScrnCap::COmbryScrnCap(int hostType)
    : m_nHostType(hostType)
    , m_settings(DefaultRecorderSettings(hostType))
{
    ChooseDefaultAudio();
}

COmbryScrnCap::~COmbryScrnCap()
{
    // Both threads are joined: nothing may run on a destroyed engine.
    m_bStopThreads = true;
    StopTickThread();
    if (m_frameThread.joinable())
        m_frameThread.join();
    if (m_ctrl && IsRecording()) {
        m_ctrl->Call(dispid::Stop);
        QFile::remove(m_strTempFile);
    }
    m_nElapsed = 0;
    m_sources.clear();
}

void COmbryScrnCap::SetTickMessage(CWnd* wnd, UINT msg)
{
    m_tickWnd = wnd ? wnd->GetSafeHwnd() : 0;
    m_nTickMsg = msg;
}

void COmbryScrnCap::CreateCaptureControl(CWnd* parent)
{
    m_pParent = parent;
    m_ctrl = std::make_unique<kavro::media::CScreenCaptureControl>();
    m_ctrl->SetDisplayName(m_displayName);
    m_bControlCreated = true;
    ChooseDefaultAudio();
}

void COmbryScrnCap::ChooseDefaultAudio()
{
    if (m_sources.empty())
        EnumSoundSources();
    if (m_settings.audioDeviceName.empty()) {
        for (const CSoundSource& source : m_sources)
            if (source.m_nComponentType == kavro::media::kComponentMicrophone) {
                m_settings.audioDeviceName = source.m_strDevice.toStdU16String();
                m_settings.audioSourceName = source.m_strSource.toStdU16String();
                break;
            }
    }
    if (m_ctrl && (m_settings.audioDeviceName.empty() || m_settings.audioSourceName.empty()))
        m_settings.useAudio = false;
}

void COmbryScrnCap::EnumSoundSources()
{
    m_sources.clear();
    if (!m_ctrl)
        return;
    try {
        if (!std::get<bool>(m_ctrl->Get(dispid::NewerInputs)))
            return;
        const int32_t count = std::get<int32_t>(m_ctrl->Get(dispid::InputCount));
        for (int32_t i = 0; i < count; ++i) {
            std::vector<DispatchValue> args { i, std::u16string(), std::u16string(), std::u16string(), int32_t(0),
                int32_t(0) };
            m_ctrl->Call(dispid::InputInfo, args);
            CSoundSource source;
            source.m_strDevice = QString::fromStdU16String(std::get<std::u16string>(args[1]));
            source.m_strSource = QString::fromStdU16String(std::get<std::u16string>(args[2]));
            source.m_strLine = QString::fromStdU16String(std::get<std::u16string>(args[3]));
            source.m_nLine = std::get<int32_t>(args[4]);
            source.m_nComponentType = std::get<int32_t>(args[5]);
            m_sources.push_back(source);
        }
        // The first later microphone of the first microphone's device is its
        // duplicate (the same input listed twice): only that one goes.
        auto first = std::find_if(m_sources.begin(), m_sources.end(),
            [](const CSoundSource& s) { return s.m_nComponentType == kavro::media::kComponentMicrophone; });
        if (first != m_sources.end()) {
            auto again = std::find_if(first + 1, m_sources.end(), [&](const CSoundSource& s) {
                return s.m_nComponentType == kavro::media::kComponentMicrophone
                    && s.m_strDevice.compare(first->m_strDevice, Qt::CaseInsensitive) == 0;
            });
            if (again != m_sources.end())
                m_sources.erase(again);
        }
    } catch (const kavro::media::CDispatchException&) {
    }
}

void COmbryScrnCap::SelectAudioSource()
{
    if (m_settings.audioDeviceName.empty())
        return;
    const QString device = QString::fromStdU16String(m_settings.audioDeviceName);
    const QString sourceName = QString::fromStdU16String(m_settings.audioSourceName);
    for (const CSoundSource& source : m_sources) {
        if (source.m_strDevice != device || source.m_strSource != sourceName)
            continue;
        const bool microphone = source.m_nComponentType == kavro::media::kComponentMicrophone;
        m_ctrl->Put(dispid::IsMicrophone, microphone);
        m_ctrl->Put(dispid::NotMicrophone, !microphone);
        if (source.m_nLine == -1) {
            m_ctrl->Put(dispid::ByLineName, true);
            m_ctrl->Put(dispid::LineName, source.m_strLine.toStdU16String());
        } else {
            m_ctrl->Put(dispid::NewerLineIndex, int32_t(source.m_nLine));
            m_ctrl->Put(dispid::ByLineName, false);
        }
        return;
    }
}

bool COmbryScrnCap::Configure()
{
    if (!m_ctrl)
        return true;
    try {
        LoadSettings();
        m_ctrl->Put(dispid::Reserved2, int32_t(0));
        m_ctrl->Put(dispid::Source, int32_t(0));
        m_ctrl->Put(dispid::FrameRate, float(FrameRateOf(m_settings)));
        m_ctrl->Put(dispid::UseAudio, m_settings.useAudio);
        if (m_settings.useAudio)
            SelectAudioSource();
        m_ctrl->Put(dispid::AudioFormat, AudioFormatFlag(m_settings.audioSampleRateSel, m_settings.useStereo));
        m_ctrl->Put(dispid::UseMp3, m_settings.useMp3);
        m_ctrl->Put(dispid::Mp3Quality, m_settings.mp3QualitySel);
        m_ctrl->Call(dispid::Prepare);
        m_ctrl->Put(dispid::RegionMode, int32_t(0));
        m_ctrl->Put(dispid::RegionCapture, false);
        if (m_nHostType == kHostScreen) {
            std::vector<DispatchValue> args { int32_t(0), std::u16string(), int32_t(0), int32_t(0), int32_t(0),
                int32_t(0), int32_t(0) };
            const int32_t displays = std::get<int32_t>(m_ctrl->Get(dispid::DisplayCount));
            for (int32_t i = 0; i < displays; ++i) {
                args[0] = i;
                m_ctrl->Call(dispid::DisplayInfo, args);
                if (std::get<int32_t>(args[2]) == 1) {
                    std::vector<DispatchValue> choose { i };
                    m_ctrl->Call(dispid::ChooseDisplay, choose);
                    break;
                }
            }
        } else {
            m_ctrl->Put(dispid::Source, int32_t(2));
            int shapeWidth = 0, shapeHeight = 0;
            if (m_settings.videoFormat != kVideoFormatOwnShape || !m_pCallback
                || !m_pCallback->GetFrameShape(shapeWidth, shapeHeight))
                shapeWidth = shapeHeight = 0;
            m_frameSize = FrameSizeOf(m_settings.videoFormat, QSize(shapeWidth, shapeHeight));
            m_ctrl->Put(dispid::FrameWidth, int32_t(m_frameSize.width()));
            m_ctrl->Put(dispid::FrameHeight, int32_t(m_frameSize.height()));
        }
        m_ctrl->Put(dispid::Reserved57, true);
        m_ctrl->Put(dispid::Reserved49, false);
    } catch (const kavro::media::CDispatchException&) {
        return false;
    }
    return true;
}

bool COmbryScrnCap::IsRecording() { return m_ctrl && std::get<bool>(m_ctrl->Get(dispid::Recording)); }

bool COmbryScrnCap::IsPaused() { return m_ctrl && std::get<bool>(m_ctrl->Get(dispid::Paused)); }

void COmbryScrnCap::SetShowRecPauseDlg(bool show)
{
    m_settings.showRecPauseDlg = show;
    SaveSettings();
}

void COmbryScrnCap::LoadSettings() { CKelvraApp::Instance().Profile().Load(m_settings, m_nHostType); }

void COmbryScrnCap::SaveSettings() { CKelvraApp::Instance().Profile().Save(m_settings, m_nHostType); }

void COmbryScrnCap::SetDefaultSaveFolder(const CString& folder)
{
    if (m_settings.saveFolder.empty())
        m_settings.saveFolder = std::u16string(folder.view());
}

std::optional<QRect> COmbryScrnCap::SelectRegion(CWnd* parent, int regionSel)
{
    // Both selectors look at and point into X11 windows; other desktops
    // (Wayland) do not let a program do that.
    if (QGuiApplication::platformName() != u"xcb") {
        RecorderMessage(parent, RecorderText(1001), MB_OK | MB_ICONINFORMATION);
        return std::nullopt;
    }
    if (regionSel == 1) {
        if (RecorderMessage(parent, RecorderText(66), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return std::nullopt;
        QThread::msleep(1000);
        CSnapshotTakerDlg selector;
        if (RunModal(selector) != QDialog::Accepted)
            return std::nullopt;
        return selector.Selection();
    }
    CWinSelectorDlg selector(WidgetOf(parent));
    if (RunModal(selector) != QDialog::Accepted)
        return std::nullopt;
    return selector.Selection();
}

short COmbryScrnCap::Start(CWnd* parent, int regionSel)
{
    if (!m_ctrl) {
        RecorderMessage(parent, RecorderText(37), MB_OK);
        return 0;
    }
    if (IsRecording()) {
        if (!IsPaused())
            return 0;
        Resume();
        return 1;
    }
    if (m_settings.alertDiskSpace) {
        // The recording is written to the temporary folder and kept in the save folder: the
        // folder the person chose counts as much. Unmeasurable space is unknown, not low.
        const std::optional<int64_t> free = FreeSpaceForRecording(KeepingFolder(), QDir::tempPath());
        if (IsLowDiskSpace(free, DiskThresholdMB(m_settings.diskSpaceSel))) {
            CDlgDiskSpaceWarn warning(*free, WidgetOf(parent));
            if (RunModal(warning) != QDialog::Accepted)
                return 0;
        }
    }
    if (!Configure())
        return 0;
    if (regionSel != -1)
        m_settings.regionSel = regionSel;
    QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/ScrXXXXXX.tmp"));
    temp.setAutoRemove(false);
    if (!temp.open())
        return 0;
    m_strTempFile = temp.fileName();
    temp.close();
    try {
        m_ctrl->Put(dispid::OutputFile, m_strTempFile.toStdU16String());
        if (m_nHostType == kHostScreen) {
            if (m_settings.regionSel == 1 || m_settings.regionSel == 2) {
                const std::optional<QRect> area = SelectRegion(parent, m_settings.regionSel);
                if (!area || area->isEmpty()) {
                    QFile::remove(m_strTempFile);
                    return 0;
                }
                m_ctrl->Put(dispid::RegionCapture, true);
                m_ctrl->Put(dispid::RegionMode, int32_t(1));
                std::vector<DispatchValue> rect { int32_t(area->x()), int32_t(area->y()), int32_t(area->width()),
                    int32_t(area->height()) };
                if (!std::get<bool>(m_ctrl->Call(dispid::CaptureRect, rect))) {
                    RecorderMessage(parent, RecorderText(110), MB_OK);
                    QFile::remove(m_strTempFile);
                    return 0;
                }
            }
            m_ctrl->Put(dispid::HwAccelOff, m_settings.hwAccel);
        }
        if (IsHostFed()) {
            m_hasLastHostFrame = false;
            m_framesRepeated = 0;
            m_frameHeader = BITMAPINFOHEADER {};
            m_frameHeader.biWidth = m_frameSize.width();
            m_frameHeader.biHeight = m_frameSize.height();
            m_frameHeader.biBitCount = 24;
            m_frameHeader.biSizeImage = DWORD(((m_frameSize.width() * 3 + 3) & ~3) * m_frameSize.height());
        }
        const bool started = std::get<bool>(m_ctrl->Call(dispid::Start));
        if (started) {
            m_bStopThreads = false;
            m_nElapsed = 0;
            StartTickThread();
        }
        if (IsHostFed()) {
            if (m_frameThread.joinable())
                m_frameThread.join();
            // The rate is read here: the settings belong to the user-interface thread.
            m_frameThread = std::thread(&COmbryScrnCap::FrameLoop, this, FrameRateOf(m_settings));
        }
        if (!started)
            QFile::remove(m_strTempFile);
        return started ? 1 : 0;
    } catch (const kavro::media::CDispatchException&) {
        QFile::remove(m_strTempFile);
        return 0;
    }
}

void COmbryScrnCap::Pause()
{
    if (m_ctrl)
        m_ctrl->Put(dispid::Paused, true);
    StopTickThread();
}

void COmbryScrnCap::Resume()
{
    if (m_ctrl)
        m_ctrl->Put(dispid::Paused, false);
    m_bStopThreads = false;
    StartTickThread();
}

void COmbryScrnCap::StartTickThread()
{
    StopTickThread();
    m_stopTick = false;
    m_tickThread = std::thread(&COmbryScrnCap::TickLoop, this);
}

void COmbryScrnCap::StopTickThread()
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_stopTick = true;
    }
    m_wake.notify_all();
    if (m_tickThread.joinable())
        m_tickThread.join();
}

void COmbryScrnCap::TickLoop()
{
    std::unique_lock lock(m_wakeMutex);
    while (!m_stopTick) {
        // Wakes at once when stopped, so a pause or stop never waits a second.
        if (m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopTick.load(); }))
            break;
        ++m_nElapsed;
        if (m_tickWnd)
            ::PostMessage(m_tickWnd, m_nTickMsg, 0, 0);
    }
}

void COmbryScrnCap::FrameLoop(double frameRate)
{
    if (!IsRecording())
        return;
    // A frame taken late is a frame lost: this thread goes before other work where granted.
    kavro::RaiseThreadPriority();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / frameRate));
    auto next = std::chrono::steady_clock::now();
    while (!m_bStopThreads) {
        if (!IsPaused())
            PushHostFrame();
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;
        // Sleeps until the next frame is due (woken early by a stop).
        std::unique_lock lock(m_wakeMutex);
        m_wake.wait_until(lock, next, [this] { return m_bStopThreads.load(); });
        if (!IsRecording())
            break;
    }
}

void COmbryScrnCap::PushHostFrame()
{
    if (!m_pCallback)
        return;
    BITMAPINFOHEADER header = m_frameHeader;
    bool repeat = false;
    m_hostFrameBits.resize(header.biSizeImage);
    if (m_pCallback->GetFrameImage(m_hostFrameBits.data(), &header)) {
        // Kept as the last picture; the next one is drawn into the older buffer.
        m_hostFrameBits.swap(m_lastHostBits);
        m_lastHostHeader = header;
        m_hasLastHostFrame = true;
    } else if (m_hasLastHostFrame) {
        // The host had no picture in time for this frame: the one before is shown again, and
        // counted as a repeat rather than as a picture of its own.
        header = m_lastHostHeader;
        repeat = true;
    } else {
        return;
    }
    const std::vector<uint8_t>& bits = m_lastHostBits;
    const int stride = (int(header.biWidth) * (header.biBitCount / 8) + 3) & ~3;
    if (header.biWidth <= 0 || header.biHeight == 0 || size_t(stride) * std::abs(header.biHeight) > bits.size())
        return;
    std::vector<DispatchValue> args { static_cast<const void*>(bits.data()), int32_t(header.biBitCount),
        int32_t(header.biClrUsed), static_cast<const void*>(&header + 1), int32_t(stride), true,
        int32_t(header.biWidth), int32_t(std::abs(header.biHeight)), int32_t(0), int32_t(0) };
    try {
        const DispatchValue written = m_ctrl->Call(dispid::HostFrame, args);
        if (repeat && std::holds_alternative<bool>(written) && std::get<bool>(written))
            ++m_framesRepeated;
    } catch (const kavro::media::CDispatchException&) {
    }
}

void COmbryScrnCap::DoConfig(CWnd* parent)
{
    if (m_bBusy)
        return;
    LoadSettings();
    CConfigGeneral dialog(this, WidgetOf(parent ? parent : m_pParent));
    if (RunModal(dialog) == QDialog::Accepted)
        SaveSettings();
}

bool COmbryScrnCap::StopAndSave(CWnd* parent)
{
    if (!IsRecording())
        return false;
    // A stop that names no window (the recorder or its host closing) asks over the window that
    // recorded: a dialog of no window opens under the recorder window, which stays on top.
    if (!parent)
        parent = m_pParent;
    const double ticked = GetCaptureTime();
    m_bStopThreads = true;
    StopTickThread();
    m_nElapsed = 0;
    if (IsHostFed()) {
        m_ctrl->Put(dispid::Paused, true);
        m_wake.notify_all();
        if (m_frameThread.joinable())
            m_frameThread.join();
    }
    m_ctrl->Call(dispid::Stop);
    // The length is the file's: the clock's whole seconds lose what runs between ticks, at every
    // pause.
    const double duration = MovieSeconds(m_strTempFile).value_or(ticked);
    m_framesWritten = m_ctrl->FramesWritten();
    m_framesDropped = m_ctrl->FramesDropped();
    m_framesRepeatedShown = m_framesRepeated;
    if (m_framesDropped > 0)
        qWarning("recorder: %lld of %lld pictures were lost while recording", static_cast<long long>(m_framesDropped),
            static_cast<long long>(m_framesWritten + m_framesDropped));
    while (true) {
        int exportType = kExportNative;
        QString path;
        if (!AskSaveFile(exportType, path, parent)) {
            CMsgBox question(201, 36, WidgetOf(parent));
            if (RunModal(question) == QDialog::Accepted) {
                QFile::remove(m_strTempFile);
                break;
            }
            continue;
        }
        if (FileFitsInFolder(m_strTempFile, QFileInfo(path).absolutePath())) {
            SaveRecording(parent, exportType, path, duration);
            if (m_pCallback)
                m_pCallback->OnRecordingSaved();
            break;
        }
        RecorderMessage(parent, RecorderText(26).arg(QString::fromStdU16String(m_settings.saveFolder)), MB_OK);
    }
    return true;
}

QString COmbryScrnCap::SaveFolder() const
{
    // A recorder whose host gave no folder (the document camera's) saves where the others do,
    // not in whatever folder the program was started from.
    return QString::fromStdU16String(
        m_settings.saveFolder.empty() ? DefaultRecorderSettings(kHostScreen).saveFolder : m_settings.saveFolder);
}

QString COmbryScrnCap::KeepingFolder() const
{
    const QString folder = SaveFolder();
    if (FolderIsWritable(folder))
        return folder;
    const QString instead = KeepingFolderInsteadOf(folder);
    return instead.isEmpty() ? folder : instead;
}

bool COmbryScrnCap::AskSaveFile(int& exportType, QString& path, CWnd* parent)
{
    const QString proposal = ProposedRecordingName(QDateTime::currentDateTime());
    const QString folder = SaveFolder();
    const int kindIndex = m_nHostType == kHostDocCam ? m_settings.defaultFmtSelDocCam : m_settings.defaultFmtSel;
    const QString native = QString::fromStdU16String(kNativeExtension);
    if (!m_settings.askToSave) {
        exportType = ExportTypeOfKindIndex(m_nHostType, kindIndex);
        QDir().mkpath(folder);
        path = UniqueRecordingPath(folder, proposal, native);
        return true;
    }
    // A dialog asked for a folder that is not there opens in the working folder instead.
    QDir().mkpath(folder);
    // The proposal carries its extension: the dots of its time are no extension.
    QFileDialog dialog(WidgetOf(parent), QString(), QDir(folder).filePath(proposal + u'.' + native));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = SaveFilterNames(m_nHostType);
    dialog.setNameFilters(filters);
    if (kindIndex >= 0 && kindIndex < filters.size())
        dialog.selectNameFilter(filters[kindIndex]);
    dialog.setDefaultSuffix(native);
    // A folder that cannot be written is refused at once, and the dialog asked again.
    while (true) {
        if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const QString chosenFolder = QFileInfo(dialog.selectedFiles().first()).absolutePath();
        if (FolderIsWritable(chosenFolder))
            break;
        RecorderMessage(parent, RecorderText(1012).arg(QDir::toNativeSeparators(chosenFolder)), MB_OK | MB_ICONWARNING);
    }
    const QFileInfo chosen(dialog.selectedFiles().first());
    const QString suffix = chosen.suffix().isEmpty() ? QString() : u'.' + chosen.suffix();
    exportType = ExportTypeOfExtension(suffix);
    const QString chosenFolder = TrimSaveFolder(chosen.absolutePath().toStdU16String()) == u""
        ? chosen.absolutePath()
        : QString::fromStdU16String(TrimSaveFolder(chosen.absolutePath().toStdU16String()));
    bool changed = false;
    if (chosenFolder.compare(folder, Qt::CaseInsensitive) != 0) {
        m_settings.saveFolder = chosenFolder.toStdU16String();
        changed = true;
    }
    const int selected = int(filters.indexOf(dialog.selectedNameFilter()));
    if (selected >= 0 && selected != kindIndex) {
        (m_nHostType == kHostDocCam ? m_settings.defaultFmtSelDocCam : m_settings.defaultFmtSel) = int16_t(selected);
        changed = true;
    }
    if (changed)
        SaveSettings();
    // Only an extension of the recorder's kinds is taken off the chosen name.
    const bool knownSuffix = exportType != kExportNative || chosen.suffix().compare(native, Qt::CaseInsensitive) == 0;
    path = QDir(chosenFolder).filePath((knownSuffix ? chosen.completeBaseName() : chosen.fileName()) + u'.' + native);
    return true;
}

void COmbryScrnCap::SaveRecording(CWnd* parent, int exportType, const QString& wanted, double duration)
{
    const QString durationText = DurationText(duration);
    // The "Recording complete" box, shown while the file is written ("Saving File...").
    auto openCompleteBox = [&](const QString& shownPath) {
        // Owned by the recording window, so a modal recorder window lets it be used.
        QWidget* owner = WidgetOf(parent ? parent : m_pParent);
        auto* box = new CDlgRecComp(shownPath, durationText, this, owner ? owner->window() : nullptr);
        box->SetFrameCounts(m_framesWritten, m_framesDropped, m_framesRepeatedShown);
        box->show();
        box->SetSaving(true);
        return box;
    };
    // A recording that cannot be kept where it was meant to go is kept where the person finds it,
    // under its own name, and the person is told: never only in the temporary folder, which the
    // computer empties when it starts.
    const QString wantedFolder = QFileInfo(wanted).absolutePath();
    const auto elsewhere = [&] {
        const QString instead = KeepingFolderInsteadOf(wantedFolder);
        return instead.isEmpty()
            ? QString()
            : UniqueRecordingPath(instead, QFileInfo(wanted).completeBaseName(), QFileInfo(wanted).suffix());
    };
    QString path = wanted;
    QString why; // why the recording is not where it was meant to go
    if (!FolderIsWritable(wantedFolder)) {
        why = RecorderText(1013);
        path = elsewhere();
    }
    CDlgRecComp* complete = exportType == kExportNative ? openCompleteBox(path.isEmpty() ? wanted : path) : nullptr;
    QString error;
    // The temporary recording goes only once its copy reads back the same.
    bool copied = !path.isEmpty() && CopyVerified(m_strTempFile, path, &error);
    if (!copied && path == wanted) {
        // The folder took no copy (it is full, or went away): elsewhere then.
        why = error;
        path = elsewhere();
        if (complete && !path.isEmpty())
            complete->SetPath(path);
        copied = !path.isEmpty() && CopyVerified(m_strTempFile, path, &error);
    }
    if (!copied) {
        if (complete)
            complete->close();
        RecorderMessage(parent, RecorderText(1002).arg(wanted, why.isEmpty() ? error : why, m_strTempFile), MB_OK);
        return;
    }
    QFile::remove(m_strTempFile);
    m_lastSavedPath = path;
    // Told once the box no longer says it is saving.
    if (complete)
        complete->SetSaving(false);
    if (path != wanted)
        RecorderMessage(
            parent, RecorderText(1014).arg(QDir::toNativeSeparators(wantedFolder), why, path), MB_OK | MB_ICONWARNING);
    if (complete)
        return;
    // Other kinds: the native file stays and a converted copy is made beside it.
    const std::optional<kavro::media::SMovieKind> kind = MovieKindOfExport(exportType);
    const QFileInfo info(path);
    if (!kind) {
        RecorderMessage(parent, RecorderText(1003).arg(u'.' + ExtensionOfExport(exportType), path), MB_OK);
        return;
    }
    const QString target
        = UniqueRecordingPath(info.absolutePath(), info.completeBaseName(), ExtensionOfExport(exportType));
    // The converted file is reported as a native one is: without the box a person was told nothing.
    complete = openCompleteBox(target);
    // The conversion runs on a worker: the program keeps answering (and serving a meeting) while
    // the box shows how far it has come and lets it be cancelled.
    QWidget* owner = WidgetOf(parent ? parent : m_pParent);
    CDlgConvertProgress progress(path, target, *kind, owner ? owner->window() : nullptr);
    // Busy meanwhile: the host may not close the recorder under its own conversion.
    const bool wasBusy = m_bBusy.exchange(true);
    const CDlgConvertProgress::EOutcome outcome = progress.Run();
    m_bBusy = wasBusy;
    if (outcome != CDlgConvertProgress::EOutcome::Done) {
        complete->close();
        if (outcome == CDlgConvertProgress::EOutcome::Cancelled)
            RecorderMessage(parent, RecorderText(1010).arg(u'.' + ExtensionOfExport(exportType), path), MB_OK);
        else
            RecorderMessage(parent, RecorderText(1004).arg(path, progress.Error()), MB_OK);
        return;
    }
    m_lastSavedPath = target;
    complete->SetSaving(false);
}
