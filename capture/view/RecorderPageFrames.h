#pragma once
// CRecorderPageFrames: the pictures the recorder band records: the current page, fitted into the
// recording's size with its shape kept and centred on white, drawn afresh for every frame the
// recorder asks for, so that ink shows in the movie as it is written. The recorder asks on its
// own frame thread; the page is drawn on the user-interface thread between two of its events, so
// a picture shows one state of the page. The frame thread waits about one frame for it; a page
// not drawn by then is no picture for that frame (the recorder repeats the one before, and says
// so). Nothing is drawn while nothing asks.

#include "platform/system/ThreadCallQueue.h"

#include <QImage>
#include <QSize>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CPage;

class CRecorderPageFrames {
public:
    // On the user-interface thread: the page to record, null for none.
    using PageSource = std::function<CPage*()>;

    // Made on the user-interface thread, which then draws the pages.
    explicit CRecorderPageFrames(PageSource source);
    // After the recorder's frame thread has ended (a request still waiting gives up).
    ~CRecorderPageFrames();
    CRecorderPageFrames(const CRecorderPageFrames&) = delete;
    CRecorderPageFrames& operator=(const CRecorderPageFrames&) = delete;

    // Frame thread: the page drawn at width x height as 32-bit top-down pixels into bits; false
    // when there is no page, or it could not be drawn in time for this frame.
    bool Take(std::uint32_t* bits, int width, int height);
    // The longest a frame waits for the page (by default about the time between two requests,
    // at least 20 ms and at most 500 ms).
    void SetWaitLimit(std::chrono::milliseconds limit);

    // The picture of the page as Take gives it, drawn on the calling thread.
    static QImage Draw(CPage* page, QSize size);
    // Where a page of that size lands in a picture of that size: fitted, shape kept, centred.
    static QRect FittedRect(QSize page, QSize picture);

private:
    struct SState {
        std::mutex lock;
        std::condition_variable drawn;
        std::uint64_t asked = 0; // requests made
        std::uint64_t answered = 0; // the request the picture answers
        QImage picture;
        bool closing = false;
    };
    void DrawFor(std::uint64_t request, QSize size);

    PageSource m_source;
    std::shared_ptr<SState> m_state;
    kavro::CThreadCallQueue m_calls;
    // Frame thread only.
    std::chrono::steady_clock::time_point m_lastAsked {};
    std::chrono::milliseconds m_fixedLimit { 0 };
};
