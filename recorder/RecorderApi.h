/*
 * Declares the table of function pointers through which a host drives a recorder after looking up
 * a single symbol. A host creates a recorder, passes it back as the first argument of the recorder
 * calls, and ends with destroy.
 */
#pragma once
// The recorder's operations as plain C functions, for hosts that load
// libKelvra.so with dlopen: dlsym("KelvraRecorderApi") gives the table.

#include "recorder/ScrRecorder.h"

extern "C" {

// Hosts read the fields by their offset, so reordering or inserting one breaks hosts already
// built.
struct SKelvraRecorderApi {
    int version; // 1
    // The recorder comes from new inside the library; hand it back through destroy.
    ScrRecorder* (*create)(int hostType);
    void (*destroy)(ScrRecorder* recorder);
    void (*setRegLocation)(ScrRecorder* recorder, char* name);
    void (*setCallbackInterface)(ScrRecorder* recorder, IScrnRecorderCallbackInterface* callback);
    void (*setParentWnd)(ScrRecorder* recorder, CWnd* parent);
    void (*setDefaultSaveFolder)(ScrRecorder* recorder, const char16_t* folder);
    CDialogBar* (*getToolBar)(ScrRecorder* recorder, CWnd* parent);
    int (*isRecording)(ScrRecorder* recorder);
    int (*isUseAudio)(ScrRecorder* recorder);
    double (*getCaptureTime)(ScrRecorder* recorder);
    bool (*close)(ScrRecorder* recorder);
    short (*start)(ScrRecorder* recorder, CWnd* parent, int regionSel);
    bool (*stop)(ScrRecorder* recorder, CWnd* parent);
    void (*pause)(ScrRecorder* recorder);
    void (*resume)(ScrRecorder* recorder);
    void (*doConfig)(ScrRecorder* recorder, CWnd* parent);
    void (*run)();
    void (*runTranslucent)();
};

KELVRA_EXPORT const SKelvraRecorderApi* KelvraRecorderApi();
}
