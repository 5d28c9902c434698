#pragma once
// What the main frame needs of a screen recorder, and what a recorder asks of
// the frame. Until a recorder factory is set, CreateScreenRecorder answers
// null ("no recorder") and the frame then has no recorder band and nothing to
// ask at closing. The program sets the library's (KelvraScreenRecorder.h).

#include "platform/base/String.h"

#include <cstdint>
#include <functional>
#include <memory>

class CWnd;
class QWidget;

// View > Recorder: shows or hides the recorder band.
constexpr unsigned kShowRecorderCommand = 1943;
// The recorder band's bit in the "Toolbar" setting.
constexpr int kToolbarRecorderBit = 16;

// Called by the recorder; GetFrameImage on the recorder's own frame thread.
class IRecorderHost {
public:
    virtual ~IRecorderHost() = default;
    // Renders the recorded document's current page into the 32-bit top-down
    // image of width x height; false without a document to record.
    virtual bool GetFrameImage(std::uint32_t* bits, int width, int height) = 0;
    virtual void ShowRecorderHelp(int topic) = 0;
    virtual bool CanPlayRecording() = 0;
    virtual void OnRecordingSaved() = 0;
    virtual bool ShowPauseDialogOption() = 0;
    // The shape (width and height) of what is recorded, for a recording of that shape; false
    // when there is none.
    virtual bool GetFrameShape(int& width, int& height)
    {
        (void)width, (void)height;
        return false;
    }
};

class IScreenRecorder {
public:
    virtual ~IScreenRecorder() = default;
    // False while a recorder dialog is open or the engine is busy; while
    // recording it asks whether to stop. True when the recorder may close.
    virtual bool Close() = 0;
    // The recorder's toolbar, made once with the parent; null when it has none.
    virtual QWidget* GetToolBar(CWnd& parent) = 0;
    virtual bool IsRecording() const = 0;
    virtual void Start(CWnd& parent, int regionSelection) = 0;
    virtual void Stop(CWnd& parent) = 0;
    virtual void SetCallbackInterface(IRecorderHost* callback) = 0;
    virtual void SetParentWnd(CWnd* parent) = 0;
    // The settings key name under which the recorder keeps its settings.
    virtual void SetRegLocation(const CString& name) = 0;
};

using ScreenRecorderFactory = std::function<std::unique_ptr<IScreenRecorder>(int captureType)>;

// The recorder of the given capture type (the capture program uses 0); null
// when the build has none.
std::unique_ptr<IScreenRecorder> CreateScreenRecorder(int captureType);
// Replaces the factory (a recorder library, or a test's); returns the previous one.
ScreenRecorderFactory SetScreenRecorderFactory(ScreenRecorderFactory factory);
