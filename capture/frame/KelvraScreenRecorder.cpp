/*
 * Joins the recorder library to the frame's recorder interface in both directions. Calls from the
 * program pass through CKelvraScreenRecorder to the library's ScrRecorder, and the library's
 * callbacks come back through CFrameBridge to the host. The bridge also converts each frame's
 * pixel format and answers with defaults while no host is set.
 */
#include "capture/frame/KelvraScreenRecorder.h"

#include "platform/base/CodePage.h"
#include "platform/ui/Wnd.h"
#include "recorder/DialogBar.h"
#include "recorder/ScrRecorder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the host's 32-bit top-down frame into the library's bottom-up 24-bit
// bitmap of the size the library asks for.
class CFrameBridge : public IScrnRecorderCallbackInterface {
public:
    // Not owned; null until SetCallbackInterface gives a host, and again after it is given null.
    IRecorderHost* m_host = nullptr;

    bool GetFrameImage(void* bits, BITMAPINFOHEADER* info) override
    {
        if (!m_host || !bits || !info || info->biWidth <= 0 || info->biHeight == 0 || info->biBitCount != 24)
            return false;
        const int width = int(info->biWidth);
        const int height = info->biHeight < 0 ? -int(info->biHeight) : int(info->biHeight);
        // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes
        // 16.
        const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
        // A size of 0 is allowed for uncompressed bitmaps, so it is not taken as a limit.
        if (info->biSizeImage && stride * height > info->biSizeImage)
            return false;
        m_pixels.resize(size_t(width) * height);
        if (!m_host->GetFrameImage(m_pixels.data(), width, height))
            return false;
        auto* out = static_cast<std::uint8_t*>(bits);
        for (int y = 0; y < height; ++y) {
            // A positive height is bottom-up: the top row is written last.
            const int row = info->biHeight > 0 ? height - 1 - y : y;
            // For a bottom-up bitmap of height 4, source row 0 lands in row 3 and source row 3 in
            // row 0.
            std::uint8_t* line = out + stride * row;
            const std::uint32_t* source = m_pixels.data() + size_t(width) * y;
            for (int x = 0; x < width; ++x) {
                // The three low bytes go out lowest first and the top one is dropped: 0x00112233
                // becomes 33 22 11.
                line[3 * x] = std::uint8_t(source[x]);
                line[3 * x + 1] = std::uint8_t(source[x] >> 8);
                line[3 * x + 2] = std::uint8_t(source[x] >> 16);
            }
        }
        return true;
    }
    void ShowRecorderHelp(int topic) override
    {
        if (m_host)
            m_host->ShowRecorderHelp(topic);
    }
    // With no host, playing is allowed, while the pause dialog option below is not offered.
    bool CanPlayRecording() override { return !m_host || m_host->CanPlayRecording(); }
    void OnRecordingSaved() override
    {
        if (m_host)
            m_host->OnRecordingSaved();
    }
    bool ShowPauseDialogOption() override { return m_host && m_host->ShowPauseDialogOption(); }
    bool GetFrameShape(int& width, int& height) override { return m_host && m_host->GetFrameShape(width, height); }

private:
    std::vector<std::uint32_t> m_pixels; // only the frame thread touches it
};

class CKelvraScreenRecorder : public IScreenRecorder {
public:
    explicit CKelvraScreenRecorder(int captureType)
        : m_recorder(SCRCAPTYPE(captureType))
    {
    }

    bool Close() override { return m_recorder.Close(); }
    QWidget* GetToolBar(CWnd& parent) override
    {
        CDialogBar* bar = m_recorder.GetToolBar(&parent);
        return bar ? bar->GetWidget() : nullptr;
    }
    // The cast lets this const query call the library's method, which is not const.
    bool IsRecording() const override { return const_cast<ScrRecorder&>(m_recorder).IsRecording() != 0; }
    void Start(CWnd& parent, int regionSelection) override { m_recorder.Start(&parent, regionSelection); }
    void Stop(CWnd& parent) override { m_recorder.Stop(&parent); }
    void SetCallbackInterface(IRecorderHost* callback) override
    {
        // The bridge has its host before the library can call it. A null host takes the bridge off
        // the library altogether.
        m_bridge.m_host = callback;
        m_recorder.SetCallbackInterface(callback ? &m_bridge : nullptr);
    }
    void SetParentWnd(CWnd* parent) override { m_recorder.SetParentWnd(parent); }
    void SetRegLocation(const CString& name) override
    {
        // data() on a non-const string gives a writable pointer; the buffer lives only until this
        // call is over.
        std::string ansi = kavro::Utf16ToAnsi(name.str());
        m_recorder.SetRegLocation(ansi.data());
    }

private:
    // Declared first so it outlives the recorder, whose engine joins its
    // frame thread as it is destroyed.
    CFrameBridge m_bridge;
    ScrRecorder m_recorder;
};

} // namespace

std::unique_ptr<IScreenRecorder> CreateKelvraScreenRecorder(int captureType)
{
    return std::make_unique<CKelvraScreenRecorder>(captureType);
}
