#include "platform/media/ScreenCaptureControl.h"

#include "platform/system/MemoryInfo.h"
#include "platform/system/ThreadPriority.h"

#include <QString>

#include <cmath>
#include <thread>

namespace kavro::media {

namespace {

    // Pictures that may wait for an encoder a busy machine holds up: up to this long...
    constexpr double kMostSecondsQueued = 0.5;
    // ...and never fewer than this many...
    constexpr int kFewestQueued = 4;
    // ...taking at most this share of the memory the system has available.
    constexpr double kMostShareOfAvailableMemory = 0.1;
    // A grab that missed its time by less than this many frames' time (the X server answered the
    // one before late) is still taken for its own frame, at once: the grabber catches up with
    // grabs back to back instead of losing the frames.
    constexpr double kMostPeriodsLate = 3.0;

    size_t MostQueuedPictures(size_t pictureBytes, double fps)
    {
        const int64_t byTime = std::llround(fps * kMostSecondsQueued);
        const int64_t byMemory = pictureBytes > 0
            ? int64_t(double(AvailableMemoryBytes()) * kMostShareOfAvailableMemory) / int64_t(pictureBytes)
            : 0;
        return size_t(std::max<int64_t>(kFewestQueued, std::min(byTime, byMemory)));
    }

    template <typename T> T As(const DispatchValue& value, int id)
    {
        if (const T* v = std::get_if<T>(&value))
            return *v;
        // Numbers cross between the integer, float and boolean kinds as a
        // dispatch call converts them.
        if constexpr (std::is_arithmetic_v<T>) {
            if (auto* i = std::get_if<int32_t>(&value))
                return T(*i);
            if (auto* f = std::get_if<float>(&value))
                return T(*f);
            if (auto* b = std::get_if<bool>(&value))
                return T(*b);
        }
        throw CDispatchException("wrong argument type for dispatch id " + std::to_string(id));
    }

    std::string Utf8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

} // namespace

SAudioFormat AudioFormatOfFlag(int32_t flag)
{
    struct SBit {
        int32_t mono, stereo, rate;
    };
    static constexpr SBit kBits[]
        = { { 0x10, 0x20, 22050 }, { 0x100, 0x200, 44100 }, { 0x1000, 0x2000, 48000 }, { 0x10000, 0x20000, 96000 } };
    for (const SBit& bit : kBits) {
        if (flag & bit.mono)
            return { bit.rate, 1 };
        if (flag & bit.stereo)
            return { bit.rate, 2 };
    }
    return { 11025, (flag & 0x2) ? 2 : 1 };
}

SMovieKind NativeMovieKind(bool mp3) { return { "matroska", "libx264", mp3 ? "libmp3lame" : "pcm_s16le" }; }

CScreenCaptureControl::CScreenCaptureControl() = default;

CScreenCaptureControl::~CScreenCaptureControl()
{
    if (m_recording)
        StopRecording();
}

std::string CScreenCaptureControl::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_writer.LastError();
}

void CScreenCaptureControl::Put(int id, const DispatchValue& value)
{
    using namespace dispid;
    switch (id) {
    case OutputFile:
        m_outputFile = As<std::u16string>(value, id);
        return;
    case Source:
        m_source = As<int32_t>(value, id);
        return;
    case Paused:
        SetPaused(As<bool>(value, id));
        return;
    case RegionCapture:
        m_regionCapture = As<bool>(value, id);
        return;
    case UseAudio:
        m_useAudio = As<bool>(value, id);
        return;
    case UseMp3:
        m_useMp3 = As<bool>(value, id);
        return;
    case AudioFormat:
        m_audioFormat = As<int32_t>(value, id);
        return;
    case FrameWidth:
        m_frameWidth = As<int32_t>(value, id);
        return;
    case FrameHeight:
        m_frameHeight = As<int32_t>(value, id);
        return;
    case FrameRate:
        m_frameRate = As<float>(value, id);
        return;
    case Mp3Quality:
        m_mp3Quality = As<int32_t>(value, id);
        return;
    case LineName:
        m_lineName = As<std::u16string>(value, id);
        return;
    case NewerLineIndex:
    case LineIndex:
        m_lineIndex = As<int32_t>(value, id);
        return;
    // Accepted for the engine's sake; X11 recording has no use for them.
    case Reserved2:
    case RegionMode:
    case Reserved49:
    case Reserved57:
    case HwAccelOff:
    case ByLineName:
    case DeviceId:
    case IsMicrophone:
    case NotMicrophone:
        (void)As<int32_t>(value, id);
        return;
    default:
        throw CDispatchException("no property to put at dispatch id " + std::to_string(id));
    }
}

DispatchValue CScreenCaptureControl::Get(int id)
{
    using namespace dispid;
    switch (id) {
    case Recording:
        return bool(m_recording);
    case Paused:
        return bool(m_recording && m_paused);
    case DisplayCount:
        return int32_t(1);
    case NewerInputs:
        return true;
    case InputCount:
        m_inputs = EnumerateSoundInputs();
        return int32_t(m_inputs.size());
    case DeviceCount:
        return int32_t(0);
    case LineCount:
        return int32_t(0);
    default:
        throw CDispatchException("no property to get at dispatch id " + std::to_string(id));
    }
}

DispatchValue CScreenCaptureControl::Call(int id, std::span<DispatchValue> args)
{
    using namespace dispid;
    auto need = [&](size_t n) {
        if (args.size() < n)
            throw CDispatchException("too few arguments for dispatch id " + std::to_string(id));
    };
    switch (id) {
    case Start:
        return StartRecording();
    case Stop:
        return StopRecording();
    case Prepare:
        return {};
    case HostFrame:
        return PushHostFrame(args);
    case DisplayInfo: {
        need(7);
        const QRect rect = DisplayRect();
        args[1] = std::u16string(u"Display 1");
        args[2] = int32_t(1);
        args[3] = int32_t(rect.x());
        args[4] = int32_t(rect.y());
        args[5] = int32_t(rect.width());
        args[6] = int32_t(rect.height());
        return {};
    }
    case ChooseDisplay:
        return {};
    case InputInfo: {
        need(6);
        const int32_t index = As<int32_t>(args[0], id);
        if (index < 0 || size_t(index) >= m_inputs.size())
            throw CDispatchException("no sound input " + std::to_string(index));
        const SSoundInput& input = m_inputs[size_t(index)];
        args[1] = input.device;
        args[2] = input.source;
        args[3] = QString::fromStdString(input.serverName).toStdU16String();
        args[4] = int32_t(-1);
        args[5] = int32_t(input.componentType);
        return {};
    }
    case CaptureRect: {
        need(4);
        const QRect rect(
            As<int32_t>(args[0], id), As<int32_t>(args[1], id), As<int32_t>(args[2], id), As<int32_t>(args[3], id));
        const QRect screen = DisplayRect();
        // A rectangle must lie on the one display that is recorded.
        if (rect.isEmpty() || (screen.isValid() && !screen.contains(rect)))
            return false;
        m_captureRect = rect;
        return true;
    }
    default:
        throw CDispatchException("no method at dispatch id " + std::to_string(id));
    }
}

QRect CScreenCaptureControl::DisplayRect()
{
    CScreenGrabber probe;
    return probe.Open(m_displayName) ? probe.ScreenRect() : QRect();
}

double CScreenCaptureControl::ActiveSeconds() const
{
    auto now = std::chrono::steady_clock::now();
    auto paused = m_pausedTotal;
    if (m_paused)
        paused += now - m_pauseStart;
    return std::chrono::duration<double>(now - m_startTime - paused).count();
}

bool CScreenCaptureControl::StartRecording()
{
    if (m_recording)
        return false;
    if (m_outputFile.empty())
        throw CDispatchException("no output file");
    const bool hostFed = m_source == 2;
    QRect area;
    if (!hostFed) {
        if (!m_grabber.Open(m_displayName))
            throw CDispatchException("screen recording needs an X11 display");
        area = m_regionCapture && !m_captureRect.isEmpty() ? m_captureRect : m_grabber.ScreenRect();
        if (!m_grabber.SetArea(area))
            return false;
        area = m_grabber.Area();
    }
    SMovieWriterSettings settings;
    settings.kind = NativeMovieKind(m_useMp3);
    settings.width = hostFed ? m_frameWidth : area.width();
    settings.height = hostFed ? m_frameHeight : area.height();
    settings.frameRate = std::clamp(double(m_frameRate), 1.0, 30.0);
    settings.audio = m_useAudio;
    const SAudioFormat format = AudioFormatOfFlag(m_audioFormat);
    settings.sampleRate = format.sampleRate;
    settings.channels = format.channels;
    static constexpr int kMp3Rates[] = { 64000, 128000, 192000, 256000 };
    settings.audioBitRate = kMp3Rates[std::clamp(m_mp3Quality, 0, 3)] / (format.channels == 1 ? 2 : 1);
    // The encoder starts its own threads as it opens, at the priority of the thread that opens
    // it: opened from a raised thread they keep up with the pictures on a busy machine.
    bool opened = false;
    std::thread opener([&] {
        RaiseThreadPriority();
        std::lock_guard lock(m_mutex);
        opened = m_writer.Open(Utf8(m_outputFile), settings);
    });
    // The first buffers of the queue are made and touched before the clock runs, on a raised
    // thread beside the encoder's opening: memory new to the process can take long to come on
    // a busy machine, and not on the grabber's time. The rest follow while recording.
    const size_t pictureBytes = size_t(std::max(area.width(), 0)) * 4 * size_t(std::max(area.height(), 0));
    const size_t mostQueued = hostFed ? 0 : MostQueuedPictures(pictureBytes, settings.frameRate);
    std::thread preparer([&] {
        if (hostFed)
            return;
        RaiseThreadPriority();
        m_spareBuffers.resize(std::min(mostQueued, size_t(kFewestQueued)));
        for (std::vector<uint8_t>& buffer : m_spareBuffers)
            buffer.resize(pictureBytes);
    });
    opener.join();
    preparer.join();
    if (!opened) {
        m_spareBuffers = {};
        return false;
    }
    m_framesWritten = 0;
    m_framesDropped = 0;
    m_framesLate = 0;
    m_framesDroppedForEncoder = 0;
    m_lastFrameIndex = -1;
    m_pausedTotal = {};
    m_paused = false;
    // Looking for the sound inputs asks the sound server, which may take a while: done before
    // the clock runs too.
    std::string serverName;
    if (m_useAudio) {
        if (m_inputs.empty())
            m_inputs = EnumerateSoundInputs();
        const std::string wanted = Utf8(m_lineName);
        for (const SSoundInput& input : m_inputs)
            if (input.serverName == wanted)
                serverName = wanted;
    }
    if (!hostFed && m_grabber.Grab()) {
        // The first picture is grabbed and encoded before the clock runs, so
        // the grabber's and the encoder's start-up costs no picture.
        const uint8_t* planes[4] = { m_grabber.Pixels(), nullptr, nullptr, nullptr };
        const int strides[4] = { m_grabber.Stride(), 0, 0, 0 };
        if (m_writer.WriteVideo(planes, strides, AV_PIX_FMT_BGR0, area.width(), area.height(), 0))
            ++m_framesWritten;
    }
    m_startTime = std::chrono::steady_clock::now();
    m_recording = true;
    if (m_useAudio) {
        m_sound.Start(serverName, format.sampleRate, format.channels,
            [this](const int16_t* samples, int frames) { OnSound(samples, frames); });
    }
    if (!hostFed) {
        m_stopGrab = false;
        m_grabDone = false;
        m_queue.clear();
        // Counted before the grabber runs: from then on the spare buffers are its to take.
        const size_t toMake = mostQueued > m_spareBuffers.size() ? mostQueued - m_spareBuffers.size() : 0;
        m_encodeThread = std::thread(&CScreenCaptureControl::EncodeLoop, this);
        m_grabThread = std::thread(&CScreenCaptureControl::GrabLoop, this);
        // Raised too: the encoder is slowest on its first pictures, when the queue needs them.
        m_bufferThread = std::thread([this, count = toMake, pictureBytes] {
            RaiseThreadPriority();
            for (size_t i = 0; i < count && !m_stopGrab; ++i) {
                std::vector<uint8_t> buffer(pictureBytes);
                std::lock_guard lock(m_queueMutex);
                m_spareBuffers.push_back(std::move(buffer));
            }
        });
    }
    return true;
}

bool CScreenCaptureControl::StopRecording()
{
    if (!m_recording)
        return false;
    m_stopGrab = true;
    if (m_grabThread.joinable())
        m_grabThread.join();
    if (m_bufferThread.joinable())
        m_bufferThread.join();
    {
        std::lock_guard lock(m_queueMutex);
        m_grabDone = true;
    }
    m_queueChanged.notify_all();
    if (m_encodeThread.joinable())
        m_encodeThread.join();
    m_spareBuffers = {};
    m_sound.Stop();
    m_recording = false;
    m_paused = false;
    std::lock_guard lock(m_mutex);
    return m_writer.Close();
}

void CScreenCaptureControl::SetPaused(bool paused)
{
    if (!m_recording || paused == m_paused)
        return;
    std::lock_guard lock(m_mutex);
    if (paused)
        m_pauseStart = std::chrono::steady_clock::now();
    else
        m_pausedTotal += std::chrono::steady_clock::now() - m_pauseStart;
    m_paused = paused;
}

void CScreenCaptureControl::OnSound(const int16_t* samples, int frames)
{
    if (m_paused)
        return;
    m_writer.WriteAudio(samples, frames);
}

bool CScreenCaptureControl::PushHostFrame(std::span<DispatchValue> args)
{
    if (args.size() < 8)
        throw CDispatchException("too few arguments for a host frame");
    const auto* bits = static_cast<const uint8_t*>(As<const void*>(args[0], dispid::HostFrame));
    const int32_t bitCount = As<int32_t>(args[1], dispid::HostFrame);
    const int32_t stride = As<int32_t>(args[4], dispid::HostFrame);
    const int32_t width = As<int32_t>(args[6], dispid::HostFrame);
    const int32_t height = As<int32_t>(args[7], dispid::HostFrame);
    if (!m_recording || m_paused || !bits || width <= 0 || height <= 0)
        return false;
    if (bitCount != 24 && bitCount != 32)
        throw CDispatchException("host frames are 24 or 32 bits per pixel");
    int64_t index;
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_lastFrameIndex < 0;
        index = first ? 0 : std::llround(ActiveSeconds() * m_writer.Settings().frameRate);
        // The slot holds a picture already: nothing is written, and the caller must not count
        // this one as a frame of the movie.
        if (index <= m_lastFrameIndex)
            return false;
        if (m_lastFrameIndex >= 0 && index > m_lastFrameIndex + 1)
            m_framesDropped += index - m_lastFrameIndex - 1;
        m_lastFrameIndex = index;
    }
    // Device-independent bitmaps are bottom-up: a negative stride reads them.
    const uint8_t* planes[4] = { bits, nullptr, nullptr, nullptr };
    const int strides[4] = { -std::abs(stride), 0, 0, 0 };
    const bool ok = m_writer.WriteVideo(
        planes, strides, bitCount == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0, width, height, index);
    if (ok)
        ++m_framesWritten;
    if (first) {
        // The clock starts once the first picture is in: the scaler's and the
        // encoder's start-up costs no picture.
        std::lock_guard lock(m_mutex);
        m_startTime = std::chrono::steady_clock::now();
        m_pausedTotal = {};
    }
    return ok;
}

void CScreenCaptureControl::EncodeLoop()
{
    // A picture the encoder is late with holds a queue place the grabber needs.
    RaiseThreadPriority();
    const int width = m_grabber.Area().width();
    const int height = m_grabber.Area().height();
    std::unique_lock lock(m_queueMutex);
    while (true) {
        m_queueChanged.wait(lock, [this] { return !m_queue.empty() || m_grabDone; });
        if (m_queue.empty())
            return;
        SGrabbed grabbed = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        const uint8_t* planes[4] = { grabbed.pixels.data(), nullptr, nullptr, nullptr };
        const int strides[4] = { grabbed.stride, 0, 0, 0 };
        if (m_writer.WriteVideo(planes, strides, AV_PIX_FMT_BGR0, width, height, grabbed.slot))
            ++m_framesWritten;
        lock.lock();
        m_spareBuffers.push_back(std::move(grabbed.pixels));
    }
}

void CScreenCaptureControl::GrabLoop()
{
    // A picture taken late is a frame lost: this thread goes before other work where granted.
    RaiseThreadPriority();
    const double fps = m_writer.Settings().frameRate;
    const auto period
        = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
    const auto mostLate = std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * kMostPeriodsLate);
    // Frames are numbered by their time slot; paused time has no slots, so the
    // movie leaves it out. Slot 0 holds the picture taken before the clock started.
    int64_t slot = m_framesWritten > 0 ? 1 : 0;
    auto next = m_startTime + slot * period;
    while (!m_stopGrab) {
        // Sleeps until the frame is due; never spins.
        std::this_thread::sleep_until(next);
        if (m_stopGrab)
            break;
        if (m_paused) {
            next += period;
            continue;
        }
        // Slots that passed too long ago are lost: counted as dropped, and the movie's time
        // stays right.
        auto late = std::chrono::steady_clock::now() - next;
        if (late >= mostLate) {
            const int64_t missed = (late - mostLate) / period + 1;
            m_framesDropped += missed;
            slot += missed;
            next += missed * period;
            late -= missed * period;
        }
        if (late >= period)
            ++m_framesLate;
        if (m_grabber.Grab()) {
            std::unique_lock lock(m_queueMutex);
            if (m_spareBuffers.empty()) {
                // Every buffer waits for the encoder: this picture is lost.
                ++m_framesDropped;
                ++m_framesDroppedForEncoder;
            } else {
                SGrabbed grabbed;
                grabbed.pixels = std::move(m_spareBuffers.back());
                m_spareBuffers.pop_back();
                lock.unlock();
                const size_t size = size_t(m_grabber.Stride()) * m_grabber.Area().height();
                grabbed.pixels.assign(m_grabber.Pixels(), m_grabber.Pixels() + size);
                grabbed.stride = m_grabber.Stride();
                grabbed.slot = slot;
                lock.lock();
                m_queue.push_back(std::move(grabbed));
                m_queueChanged.notify_one();
            }
        }
        ++slot;
        next += period;
    }
}

} // namespace kavro::media
