/*
 * Builds the function table behind the library's one C entry point. Each recorder entry is a
 * lambda without captures, which converts to a plain function pointer and passes the call on to
 * the ScrRecorder it is given. The entries are matched to the struct's fields by position alone,
 * so both lists must keep the same order.
 */
#include "recorder/RecorderApi.h"

extern "C" const SKelvraRecorderApi* KelvraRecorderApi()
{
    // Static storage keeps the returned pointer valid after the call.
    static const SKelvraRecorderApi api {
        1,
        [](int type) { return new ScrRecorder(SCRCAPTYPE(type)); },
        [](ScrRecorder* r) { delete r; },
        [](ScrRecorder* r, char* name) { r->SetRegLocation(name); },
        [](ScrRecorder* r, IScrnRecorderCallbackInterface* cb) { r->SetCallbackInterface(cb); },
        [](ScrRecorder* r, CWnd* parent) { r->SetParentWnd(parent); },
        [](ScrRecorder* r, const char16_t* folder) { r->SetDefaultSaveFolder(CString(folder)); },
        [](ScrRecorder* r, CWnd* parent) { return r->GetToolBar(parent); },
        [](ScrRecorder* r) { return r->IsRecording(); },
        [](ScrRecorder* r) { return r->IsUseAudio(); },
        [](ScrRecorder* r) { return r->GetCaptureTime(); },
        [](ScrRecorder* r) { return r->Close(); },
        [](ScrRecorder* r, CWnd* parent, int regionSel) { return r->Start(parent, regionSel); },
        [](ScrRecorder* r, CWnd* parent) { return r->Stop(parent); },
        [](ScrRecorder* r) { r->Pause(); },
        [](ScrRecorder* r) { r->Continue(); },
        [](ScrRecorder* r, CWnd* parent) { r->DoConfig(parent); },
        &Run,
        &RunL,
    };
    return &api;
}
