#pragma once
// CScreenCaptureControl: the recording engine's encoder, driven by numbered
// properties and methods (its dispatch ids). It records the X11 screen (all
// of it, a display or a rectangle) or the frames its host pushes, with sound
// from a PulseAudio input, into one native movie file (see
// docs/recording-format.md). A call it cannot honour throws
// CDispatchException, as a failing dispatch call does.

#include "platform/media/MovieWriter.h"
#include "platform/media/ScreenGrabber.h"
#include "platform/media/SoundCapture.h"

#include <QRect>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace kavro::media {

using DispatchValue = std::variant<std::monostate, int32_t, float, bool, std::u16string, const void*>;

class CDispatchException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The dispatch ids the recording engine relies on.
namespace dispid {
    constexpr int OutputFile = 1, Reserved2 = 2, Start = 6, Stop = 7, Recording = 9, Paused = 17, Source = 19,
                  RegionCapture = 24, HostFrame = 31, UseAudio = 32, UseMp3 = 33, AudioFormat = 34, FrameWidth = 36,
                  FrameHeight = 37, Prepare = 41, RegionMode = 43, FrameRate = 47, Reserved49 = 49, Reserved57 = 57,
                  DisplayCount = 59, DisplayInfo = 60, ChooseDisplay = 61, HwAccelOff = 70, DeviceCount = 84,
                  DeviceInfo = 85, ChooseDevice = 88, LineInfo = 90, LineCount = 91, InputCount = 96, InputInfo = 97,
                  ByLineName = 100, DeviceId = 101, LineName = 102, NewerInputs = 103, IsMicrophone = 104,
                  LineIndex = 107, NewerLineIndex = 108, NotMicrophone = 110, CaptureRect = 111, Mp3Quality = 55;
}

// The sample rate and channels an audio format flag names.
struct SAudioFormat {
    int sampleRate = 11025;
    int channels = 1;
};
SAudioFormat AudioFormatOfFlag(int32_t flag);
// The native kind: Matroska, H.264 and MP3 (or plain 16-bit PCM without MP3).
SMovieKind NativeMovieKind(bool mp3);

class CScreenCaptureControl {
public:
    CScreenCaptureControl();
    ~CScreenCaptureControl();
    CScreenCaptureControl(const CScreenCaptureControl&) = delete;
    CScreenCaptureControl& operator=(const CScreenCaptureControl&) = delete;

    void Put(int id, const DispatchValue& value);
    DispatchValue Get(int id);
    // Arguments passed by reference come back changed in args.
    DispatchValue Call(int id, std::span<DispatchValue> args = {});

    // Figures of the last recording, for the benchmark and the tests.
    int64_t FramesWritten() const { return m_framesWritten; }
    int64_t FramesDropped() const { return m_framesDropped; }
    // Of those, the ones grabbed while every buffer waited for the encoder.
    int64_t FramesDroppedForEncoder() const { return m_framesDroppedForEncoder; }
    // Frames grabbed more than a frame's time after theirs, the grabber catching up.
    int64_t FramesLate() const { return m_framesLate; }
    std::string LastError() const;
    // The X display to record; DISPLAY when empty.
    void SetDisplayName(std::string name) { m_displayName = std::move(name); }

private:
    bool StartRecording();
    bool StopRecording();
    void SetPaused(bool paused);
    double ActiveSeconds() const;
    bool PushHostFrame(std::span<DispatchValue> args);
    void GrabLoop();
    void EncodeLoop();
    void OnSound(const int16_t* samples, int frames);
    QRect DisplayRect();

    // Settings put before a start.
    std::u16string m_outputFile;
    int32_t m_source = 0;
    bool m_regionCapture = false;
    QRect m_captureRect;
    bool m_useAudio = false;
    bool m_useMp3 = true;
    int32_t m_audioFormat = 0x2;
    int32_t m_mp3Quality = 1;
    int32_t m_frameWidth = 640;
    int32_t m_frameHeight = 480;
    float m_frameRate = 5.0f;
    std::u16string m_lineName;
    int32_t m_lineIndex = -1;
    std::vector<SSoundInput> m_inputs;
    std::string m_displayName;

    // The recording.
    mutable std::mutex m_mutex;
    CMovieWriter m_writer;
    CScreenGrabber m_grabber;
    CSoundCapture m_sound;
    std::thread m_grabThread;
    // Grabbed pictures wait here for the encoder, so a slow frame to encode
    // does not make the grabber miss its time.
    struct SGrabbed {
        std::vector<uint8_t> pixels;
        int stride = 0;
        int64_t slot = 0;
    };
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<SGrabbed> m_queue;
    std::vector<std::vector<uint8_t>> m_spareBuffers;
    bool m_grabDone = false;
    std::thread m_encodeThread;
    // Makes the queue's buffers beyond the first few while the recording runs.
    std::thread m_bufferThread;
    std::atomic<bool> m_recording { false };
    std::atomic<bool> m_paused { false };
    std::atomic<bool> m_stopGrab { false };
    std::chrono::steady_clock::time_point m_startTime;
    std::chrono::steady_clock::time_point m_pauseStart;
    std::chrono::steady_clock::duration m_pausedTotal {};
    std::atomic<int64_t> m_framesWritten { 0 };
    std::atomic<int64_t> m_framesDropped { 0 };
    std::atomic<int64_t> m_framesLate { 0 };
    std::atomic<int64_t> m_framesDroppedForEncoder { 0 };
    int64_t m_lastFrameIndex = -1;
};

} // namespace kavro::media
