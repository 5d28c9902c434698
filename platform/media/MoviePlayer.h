#pragma once
// CMoviePlayer: plays a movie held in memory. The movie is decoded by the helper program
// KavroMoviePlayer, confined in a process of its own, so no decoder ever sees the bytes in this
// process; the user-interface thread only reads finished pictures from the helper's pipe when
// they are due. A few pictures wait ahead; the helper waits while they do, so a paused movie
// costs nothing. Rewinding and stepping back start the helper again at the wanted picture.
// Only a few helpers of the program's players run at once (each may take a processor and a
// large share of memory): a player beyond them waits for one to end or to make way, a paused
// player whose picture shows makes way for one that waits (and takes a helper again where it was
// when it plays or steps on), and a player whose movie is out of sight gives its helper up
// (Suspend) until it is shown again.
// A movie with sound plays it through the sound server (CMovieSound), following the pictures:
// the sound is told each picture shown, and pauses, stops and starts again with them.
// Lives on the user-interface thread (its pipe is watched by that thread's event loop).

#include "platform/media/MovieSoundSink.h"
#include "platform/media/MovieStreamMessages.h"
#include "platform/system/HelperRun.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace kavro::media {

class CMoviePlayer {
public:
    enum class EState {
        Empty, // nothing opened
        Opening, // the helper has not said yet what the movie is
        Ready, // a movie that plays
        CannotPlay, // the helper cannot play it (at most its first picture came)
        Failed, // the helper failed or answered nonsense
    };

    struct SStatistics {
        int64_t shown = 0; // pictures handed to the frame handler
        int64_t late = 0; // ticks of the clock at which the next picture was not there yet
        int restarts = 0; // times the helper was started
    };

    CMoviePlayer();
    ~CMoviePlayer();
    CMoviePlayer(const CMoviePlayer&) = delete;
    CMoviePlayer& operator=(const CMoviePlayer&) = delete;

    // The helper program (a path), for tests; by default beside the program or in the build.
    static void SetProgram(std::string program);
    // How many helpers of all players run at once (kMaxRunningHelpers unless a test says).
    static constexpr int kMaxRunningHelpers = 4;
    static void SetMaxRunningHelpers(int count);
    static int RunningHelpers();
    // Where movies' sound goes, for tests; null restores the sound server.
    using SoundSinkFactory = std::function<std::unique_ptr<IMovieSoundSink>(int rate, int channels)>;
    static void SetSoundSinkFactory(SoundSinkFactory factory);

    // Told each picture to show (its index in the movie).
    void SetFrameHandler(std::function<void(const QImage&, int64_t)> handler) { m_onFrame = std::move(handler); }
    // Told when the state or the playing changes.
    void SetStateHandler(std::function<void()> handler) { m_onState = std::move(handler); }

    // Starts the helper on the movie; pictures come at most maxSize large. The first picture is
    // shown as soon as it is there; playing starts with Play.
    bool Open(std::shared_ptr<const std::vector<uint8_t>> movie, QSize maxSize);
    void Close();
    EState State() const { return m_state; }
    QSize PictureSize() const { return m_info.has_value() ? QSize(m_info->width, m_info->height) : QSize(); }
    double FrameRate() const { return m_info.has_value() ? m_info->frameRate : 0.0; }
    // The movie's sound as it plays; none when the movie has none.
    std::optional<SMovieSoundFormat> SoundFormat() const { return m_soundFormat; }

    void Play();
    void Pause();
    bool IsPlaying() const { return m_playing; }
    void StepForward();
    void StepBack();
    void Rewind();
    // Ends the helper while the movie is out of sight, keeping where it is; Resume starts one
    // again at the next picture when it had one.
    void Suspend();
    void Resume();
    // The helper is waiting for another player's to end or to make way.
    bool IsWaitingForHelper() const { return m_waitingForSlot; }
    void SetLooping(bool looping) { m_looping = looping; }
    bool IsLooping() const { return m_looping; }
    // The index of the picture shown last; -1 before the first.
    int64_t CurrentIndex() const { return m_current; }
    // The helper's answer is over and held no picture (pictures that do not decode, a helper
    // that ended early): none will come. Told once through the state handler.
    bool GaveNoPicture() const { return m_streamEnded && m_current < 0 && m_waiting.empty(); }
    const SStatistics& Statistics() const { return m_statistics; }

private:
    struct SPicture {
        QImage image;
        int64_t index = 0;
    };

    // Starts the helper at the picture, now or as soon as a running one ends.
    void Start(uint32_t startPicture);
    void StartHelper(uint32_t startPicture);
    void StopHelper();
    // The helper has written its whole answer: its process and its place go, its pictures stay.
    void EndHelper();
    void ReleaseSlot();
    static void StartWaitingPlayers();
    // Paused with its picture shown, and not inside its own handlers.
    bool IsIdle() const;
    // An idle player gives its helper to the first that waits.
    void OfferPlace();
    void TakePlacesOfIdlePlayers();
    void OnWritable();
    void OnReadable();
    void Read();
    void OnTick();
    void Tick();
    bool ShowNext();
    // Tells the sound the moment of the picture time m_timeIndex.
    void TellSound();
    void UpdateNotifiers();
    void SetState(EState state);
    void SetPlaying(bool playing);
    void OpenSound(const SMovieSoundFormat& format);
    void Fail();
    void Notify();

    std::shared_ptr<const std::vector<uint8_t>> m_movie;
    QSize m_maxSize;
    CHelperProcess m_helper;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    std::unique_ptr<QTimer> m_clock;
    std::unique_ptr<CMovieStreamReader> m_reader;
    std::string m_requestHeader;
    size_t m_written = 0; // bytes of the request sent (header, then movie)
    std::deque<SPicture> m_waiting;
    std::optional<SMovieStreamInfo> m_info;
    std::optional<SMovieSoundFormat> m_soundFormat;
    std::unique_ptr<IMovieSoundSink> m_sound;
    EState m_state = EState::Empty;
    bool m_playing = false;
    bool m_looping = false;
    bool m_streamEnded = false;
    bool m_hasSlot = false; // one of the running helpers is this player's
    bool m_waitingForSlot = false;
    uint32_t m_startPicture = 0; // where the helper starts once it may
    bool m_suspended = false;
    bool m_gaveUpPlace = false; // made way for a waiting player while paused
    uint32_t m_resumeAt = 0; // where a suspended player, or one that made way, goes on
    // Inside its reading or its clock, whose handlers may pause it: it makes way only after.
    bool m_busy = false;
    struct CBusyScope {
        explicit CBusyScope(bool& busy)
            : m_flag(busy)
            , m_was(std::exchange(busy, true))
        {
        }
        ~CBusyScope() { m_flag = m_was; }
        CBusyScope(const CBusyScope&) = delete;
        CBusyScope& operator=(const CBusyScope&) = delete;
        bool& m_flag;
        bool m_was;
    };
    int m_stepsPending = 0; // pictures to show as soon as they come, while paused
    int64_t m_current = -1;
    int64_t m_timeIndex = -1; // the picture whose time it is: m_current, or later in a gap
    bool m_noPictureTold = false;
    SStatistics m_statistics;
    std::function<void(const QImage&, int64_t)> m_onFrame;
    std::function<void()> m_onState;
};

} // namespace kavro::media
