// Records a 1920x1080 screen with a moving picture at 30 frames per second
// and reports frames written and dropped, CPU used and file size.
// Usage: bench_RecordFullHdScreen [seconds] [--busy N]  (default 60 s; N more threads kept
// busy beside it)
#include "platform/media/ScreenCaptureControl.h"
#include "platform/media/testing/XvfbDisplay.h"
#include "platform/system/testing/BusyThreads.h"

#include <X11/Xlib.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

using namespace kavro::media;

namespace {

// User and system time of the whole process, all its threads included. For example, 2 s 500000 us
// of user time and 1 s 250000 us of system time give 3.75.
double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A box that sweeps across the screen and changes colour, so every frame
// differs from the one before.
void Animate(const std::string& displayName, std::atomic<bool>& stop)
{
    // The animation thread has a display connection of its own, so it shares no Xlib state with
    // the recorder. If it cannot be opened the thread just ends and the screen stays still.
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes {};
    attributes.background_pixel = 0x3060C0;
    // Keeps a window manager from placing or decorating the box.
    attributes.override_redirect = 1;
    const Window box = XCreateWindow(display, root, 0, 300, 400, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(display, box);
    for (int step = 0; !stop; ++step) {
        // The box is 400x300 and stays wholly on the screen: x wraps at 1520 = 1920 - 400, so step
        // 95 starts again at 0, and y runs from 300 to 699, with the lower edge at most at 999.
        XMoveWindow(display, box, (step * 16) % 1520, 300 + (step * 7) % 400);
        XSetWindowBackground(display, box, 0x010101ul * (step % 200) + 0x2040);
        // A new background colour shows only once the window is cleared.
        XClearWindow(display, box);
        XFlush(display);
        // About 50 moves a second at most, faster than the 30 frames recorded.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
}

} // namespace

int main(int argc, char** argv)
{
    const int busy = kavro::bench::TakeBusyOption(argc, argv);
    // Without an argument 60 s; zero, a negative number or text that is no number gives 1 s.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    kavro::media::testing::CXvfbDisplay xvfb(1920, 1080);
    // Ends with 0, so a machine without Xvfb does not count as a failure.
    if (!xvfb.IsRunning()) {
        std::puts("skipped: Xvfb is not installed");
        return 0;
    }
    // Removed with the recording in it when main returns, so the file size has to be read before
    // that.
    QTemporaryDir dir;
    const std::string file = dir.filePath("bench.kvm").toStdString();
    std::atomic<bool> stop { false };
    std::thread animation(Animate, xvfb.Name(), std::ref(stop));

    CScreenCaptureControl control;
    control.SetDisplayName(xvfb.Name());
    control.Put(dispid::OutputFile, QString::fromStdString(file).toStdU16String());
    control.Put(dispid::Source, int32_t(0));
    control.Put(dispid::FrameRate, 30.0f);
    control.Put(dispid::UseAudio, true);
    control.Put(dispid::AudioFormat, int32_t(0x200));
    kavro::bench::CBusyThreads load(busy);
    kavro::bench::PrintLoad("at the start", busy);
    // The busy threads run in this process, so their time is taken off both readings. With 10 s in
    // all and 4 s of load before, then 100 s and 70 s after, the recording used 30 - 6 = 24 s. The
    // animation's own time stays in the figure.
    const double cpuBefore = CpuSeconds() - load.ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!std::get<bool>(control.Call(dispid::Start))) {
        std::printf("could not start: %s\n", control.LastError().c_str());
        return 1;
    }
    const double startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto stopping = std::chrono::steady_clock::now();
    control.Call(dispid::Stop);
    const double stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count();
    // Counted from before Start to after Stop, the same span as the CPU reading, so it is longer
    // than the seconds asked for.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - load.ProcessorSeconds() - cpuBefore;
    kavro::bench::PrintLoad("at the end", busy);
    // Only now, so that the picture keeps moving until the recording has stopped. The thread holds
    // a reference to this flag and must be joined before it goes out of scope.
    stop = true;
    animation.join();

    std::printf("recorded 1920x1080 at 30 fps with sound for %d s\n", seconds);
    std::printf("frames written: %lld (expected about %d)\n", (long long)control.FramesWritten(), seconds * 30);
    std::printf("frames dropped: %lld (%lld of them while every buffer waited for the encoder, the rest "
                "grabbed too late)\n",
        (long long)control.FramesDropped(), (long long)control.FramesDroppedForEncoder());
    std::printf("frames grabbed late (more than a frame's time, caught up): %lld\n", (long long)control.FramesLate());
    std::printf("start took %.2f s, stop %.2f s\n", startSeconds, stopSeconds);
    // Cores are CPU time over wall time: 30 s used in 60 s is 0.50.
    std::printf("CPU used: %.2f s in %.2f s = %.2f cores\n", cpu, wall, cpu / wall);
    std::printf("file size: %.2f MB\n", double(QFileInfo(QString::fromStdString(file)).size()) / (1024.0 * 1024.0));
    return 0;
}
