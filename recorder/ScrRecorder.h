#pragma once
// The screen recorder library's programming interface (libKelvra.so): one
// ScrRecorder per place a host records, the host callback, and the
// standalone recorder window (Run, RunL). Hosts that load the library with
// dlopen find the same operations as plain C functions in RecorderApi.h.

#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"

#define KELVRA_EXPORT __attribute__((visibility("default")))

class CWnd;
class CDialogBar;
class COmbryScrnCap;
class CDlgRecPanel;

enum SCRCAPTYPE : int {
    SCRCAP_WHITEBOARD = 0, // the host draws each frame (GetFrameImage)
    SCRCAP_SCREEN = 1, // the screen, a region or a window
    SCRCAP_DOCCAM = 2, // the document camera's frames (GetFrameImage)
};

class IScrnRecorderCallbackInterface {
public:
    virtual ~IScrnRecorderCallbackInterface() = default;
    // On the recorder's frame thread: draw the current picture into bits as a
    // bottom-up bitmap described by info; false = no frame this period.
    virtual bool GetFrameImage(void* bits, BITMAPINFOHEADER* info) { return false; }
    virtual void ShowRecorderHelp(int topic) { }
    virtual bool CanPlayRecording() { return true; }
    virtual void OnRecordingSaved() { }
    virtual bool ShowPauseDialogOption() { return false; }
    // On the user-interface thread, as a recording starts: the shape of the host's picture
    // (the page), for a recording size of that shape; false when it has none.
    virtual bool GetFrameShape(int& width, int& height)
    {
        (void)width, (void)height;
        return false;
    }
};

class KELVRA_EXPORT ScrRecorder {
public:
    ScrRecorder(SCRCAPTYPE type = SCRCAP_SCREEN);
    ScrRecorder(const ScrRecorder&) = default;
    ScrRecorder& operator=(const ScrRecorder&) = default;
    virtual ~ScrRecorder();

    void SetRegLocation(char* name);
    void SetCallbackInterface(IScrnRecorderCallbackInterface* cb);
    void SetParentWnd(CWnd* parent);
    void SetDefaultSaveFolder(CString folder);
    CDialogBar* GetToolBar(CWnd* parent);
    int IsLibraryInstalled();
    void ShowHelp();
    int IsRecording();
    int IsUseAudio();
    bool IsShowRecPauseDlg();
    void SetShowRecPauseDlg(bool show);
    double GetCaptureTime();
    bool Close();
    short Start(CWnd* parent, int regionSel);
    bool Stop(CWnd* parent);
    void Pause();
    void Continue();
    void DoConfig(CWnd* parent);

    // The engine behind the interface (tests drive it directly).
    COmbryScrnCap* Engine() const { return m_pEngine; }

private:
    CDialogBar* m_pToolBar = nullptr;
    COmbryScrnCap* m_pEngine = nullptr;
};

extern "C" KELVRA_EXPORT void Run();
extern "C" KELVRA_EXPORT void RunL();
