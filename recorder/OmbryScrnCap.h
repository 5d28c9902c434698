#pragma once
// COmbryScrnCap: the engine behind every recorder. It drives the capture
// control by its dispatch ids, keeps the settings in memory, finds the sound
// inputs, runs the one-second tick thread and, for host-fed recorders, the
// frame thread that asks the host for each picture; it stops and saves.

#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/media/ScreenCaptureControl.h"
#include "platform/ui/WinDefs.h"
#include "recorder/RecorderSettings.h"

#include <QRect>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class CWnd;
class QWidget;
class IScrnRecorderCallbackInterface;

struct CSoundSource {
    QString m_strDevice;
    QString m_strSource;
    QString m_strLine;
    int m_nLine = -1;
    int m_nComponentType = 0;
    int m_nDevice = 0;
};

class COmbryScrnCap {
public:
    explicit COmbryScrnCap(int hostType);
    virtual ~COmbryScrnCap();

    virtual int GetHostType() const { return m_nHostType; }
    virtual bool IsControlCreated() const { return m_bControlCreated; }
    virtual void SetCallback(IScrnRecorderCallbackInterface* cb) { m_pCallback = cb; }
    IScrnRecorderCallbackInterface* Callback() const { return m_pCallback; }
    virtual bool IsBusy() const { return m_bBusy; }
    void SetBusy(bool busy) { m_bBusy = busy; }
    virtual bool IsHostFed() const { return kavro::recorder::IsHostFed(m_nHostType); }
    virtual bool IsPlayerAppTypeOne() const { return m_nHostType == 1 || m_nHostType == 2; }
    virtual void SetTickMessage(CWnd* wnd, UINT msg);
    virtual void CreateCaptureControl(CWnd* parent);
    virtual bool Configure();
    virtual bool IsRecording();
    virtual bool IsPaused();
    virtual bool IsUseAudio() const { return m_settings.useAudio; }
    virtual bool IsShowRecPauseDlg() const { return m_settings.showRecPauseDlg; }
    virtual void SetShowRecPauseDlg(bool show);
    virtual short Start(CWnd* parent, int regionSel);
    virtual bool StopAndSave(CWnd* parent);
    virtual void Pause();
    virtual void Resume();
    virtual double GetCaptureTime() const { return double(m_nElapsed.load()); }
    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual void SetDefaultSaveFolder(const CString& folder);
    virtual void DoConfig(CWnd* parent);

    kavro::recorder::SRecorderSettings& Settings() { return m_settings; }
    CWnd* ParentWnd() const { return m_pParent; }
    kavro::media::CScreenCaptureControl* Control() const { return m_ctrl.get(); }
    // Sound inputs found by the last enumeration.
    const std::vector<CSoundSource>& Sources() const { return m_sources; }
    void EnumSoundSources();
    // The path of the last saved recording (empty when none was saved).
    const QString& LastSavedPath() const { return m_lastSavedPath; }
    const QString& TempFile() const { return m_strTempFile; }
    // Figures of the recording stopped last: pictures written, lost, and of those written, the
    // ones that repeat the picture before because the host had none in time.
    std::int64_t FramesWritten() const { return m_framesWritten; }
    std::int64_t FramesDropped() const { return m_framesDropped; }
    std::int64_t FramesRepeated() const { return m_framesRepeatedShown; }
    // Repeats written so far in the recording under way.
    std::int64_t FramesRepeatedSoFar() const { return m_framesRepeated; }
    // The folder recordings are saved in: the person's, or the recorders' default.
    QString SaveFolder() const;
    // Where the next recording is kept: the save folder, or when that cannot be written the
    // folder it goes to instead.
    QString KeepingFolder() const;

    // Where the control records the screen; tests point it at their X server.
    void SetDisplayName(std::string name) { m_displayName = std::move(name); }

private:
    void ChooseDefaultAudio();
    void SelectAudioSource();
    void StartTickThread();
    void StopTickThread();
    void TickLoop();
    void FrameLoop(double frameRate);
    void PushHostFrame();
    bool AskSaveFile(int& exportType, QString& path, CWnd* parent);
    void SaveRecording(CWnd* parent, int exportType, const QString& wanted, double duration);
    std::optional<QRect> SelectRegion(CWnd* parent, int regionSel);

    std::unique_ptr<kavro::media::CScreenCaptureControl> m_ctrl;
    std::int64_t m_framesWritten = 0; // of the recording stopped last
    std::int64_t m_framesDropped = 0;
    std::int64_t m_framesRepeatedShown = 0; // of those written, pictures repeated for a late host
    QString m_strTempFile;
    bool m_bControlCreated = false;
    CWnd* m_pParent = nullptr;
    int m_nHostType;
    IScrnRecorderCallbackInterface* m_pCallback = nullptr;
    BITMAPINFOHEADER m_frameHeader;
    kavro::recorder::SRecorderSettings m_settings;
    QSize m_frameSize { 640, 480 };
    std::atomic<bool> m_bBusy { false };
    std::vector<CSoundSource> m_sources;
    HWND m_tickWnd = 0;
    UINT m_nTickMsg = 0;
    std::atomic<long> m_nElapsed { 0 };
    std::thread m_tickThread;
    std::atomic<bool> m_stopTick { true };
    std::thread m_frameThread;
    // The frame thread's picture of the host, kept between frames: the last one the host gave is
    // written again for a frame it has none for.
    std::vector<uint8_t> m_hostFrameBits;
    std::vector<uint8_t> m_lastHostBits;
    BITMAPINFOHEADER m_lastHostHeader {};
    bool m_hasLastHostFrame = false;
    std::atomic<std::int64_t> m_framesRepeated { 0 };
    std::atomic<bool> m_bStopThreads { true };
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    QString m_lastSavedPath;
    std::string m_displayName;
};
