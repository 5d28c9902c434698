#pragma once
// The screen recorder of libKelvra.so behind the frame's recorder interface.
// The capture program installs it as the recorder factory at start-up.

#include "capture/frame/ScreenRecorder.h"

// A recorder of the given capture type (0: the host hands it each frame).
std::unique_ptr<IScreenRecorder> CreateKelvraScreenRecorder(int captureType);
