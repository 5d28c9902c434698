#include "platform/media/MoviePlayer.h"

#include "platform/media/MovieSound.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <mutex>

namespace kavro::media {

namespace {

    // Pictures decoded ahead of the one shown: enough to ride out a busy moment of the helper,
    // few enough to keep a large movie's memory small.
    constexpr size_t kPicturesAhead = 3;
    constexpr size_t kReadChunk = 1024 * 1024;
    constexpr int64_t kLongestHeldPictures = 600;

    std::mutex& ProgramMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::string& ProgramSetting()
    {
        static std::string program;
        return program;
    }

    // The players whose helpers run, and those waiting, in the order they asked. Players live on
    // the user-interface thread, and so does this.
    struct SHelperSlots {
        int limit = CMoviePlayer::kMaxRunningHelpers;
        std::vector<CMoviePlayer*> running;
        std::deque<CMoviePlayer*> waiting;
        int Running() const { return int(running.size()); }
    };

    SHelperSlots& Slots()
    {
        static SHelperSlots places;
        return places;
    }

    CMoviePlayer::SoundSinkFactory& SoundSinks()
    {
        static CMoviePlayer::SoundSinkFactory factory;
        return factory;
    }

    std::string Program()
    {
        {
            std::lock_guard lock(ProgramMutex());
            if (!ProgramSetting().empty())
                return ProgramSetting();
        }
        return FindHelperProgram("KavroMoviePlayer", "KAVRO_MOVIE_PLAYER");
    }

} // namespace

CMoviePlayer::CMoviePlayer()
    : m_clock(std::make_unique<QTimer>())
{
    m_clock->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_clock.get(), &QTimer::timeout, [this] { OnTick(); });
}

CMoviePlayer::~CMoviePlayer() { StopHelper(); }

void CMoviePlayer::SetProgram(std::string program)
{
    std::lock_guard lock(ProgramMutex());
    ProgramSetting() = std::move(program);
}

bool CMoviePlayer::Open(std::shared_ptr<const std::vector<uint8_t>> movie, QSize maxSize)
{
    Close();
    m_movie = std::move(movie);
    m_maxSize = maxSize.boundedTo(QSize(kMaxMoviePictureSide, kMaxMoviePictureSide)).expandedTo(QSize(1, 1));
    if (!m_movie || m_movie->empty() || m_movie->size() > kMaxPlayedMovieBytes) {
        SetState(EState::CannotPlay);
        return false;
    }
    SetState(EState::Opening);
    m_stepsPending = 1; // the first picture shows at once
    Start(0);
    return m_state == EState::Opening;
}

void CMoviePlayer::SetSoundSinkFactory(SoundSinkFactory factory) { SoundSinks() = std::move(factory); }

void CMoviePlayer::Close()
{
    StopHelper();
    m_suspended = false;
    m_clock->stop();
    m_playing = false;
    m_sound.reset();
    m_soundFormat.reset();
    m_movie.reset();
    m_info.reset();
    m_current = -1;
    m_timeIndex = -1;
    m_stepsPending = 0;
    m_noPictureTold = false;
    m_gaveUpPlace = false;
    m_state = EState::Empty;
}

void CMoviePlayer::SetMaxRunningHelpers(int count)
{
    Slots().limit = std::max(1, count);
    StartWaitingPlayers();
}

int CMoviePlayer::RunningHelpers() { return Slots().Running(); }

void CMoviePlayer::StopHelper()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_helper.Stop();
    m_waiting.clear();
    m_reader.reset();
    if (m_waitingForSlot) {
        auto& waiting = Slots().waiting;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
        m_waitingForSlot = false;
    }
    ReleaseSlot();
}

void CMoviePlayer::EndHelper()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_helper.Stop();
    ReleaseSlot();
}

void CMoviePlayer::ReleaseSlot()
{
    if (!m_hasSlot)
        return;
    m_hasSlot = false;
    auto& running = Slots().running;
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
    StartWaitingPlayers();
}

void CMoviePlayer::StartWaitingPlayers()
{
    SHelperSlots& places = Slots();
    while (places.Running() < places.limit && !places.waiting.empty()) {
        CMoviePlayer* next = places.waiting.front();
        places.waiting.pop_front();
        next->m_waitingForSlot = false;
        next->m_hasSlot = true;
        places.running.push_back(next);
        next->StartHelper(next->m_startPicture);
    }
}

bool CMoviePlayer::IsIdle() const
{
    // Paused with its picture shown: its helper only waits for the pictures ahead to be read.
    return m_hasSlot && !m_busy && !m_playing && m_stepsPending == 0 && m_current >= 0 && !m_streamEnded
        && (m_state == EState::Ready || m_state == EState::CannotPlay);
}

void CMoviePlayer::OfferPlace()
{
    if (Slots().waiting.empty() || !IsIdle())
        return;
    m_gaveUpPlace = true;
    m_resumeAt = uint32_t(m_current + 1);
    StopHelper();
}

void CMoviePlayer::TakePlacesOfIdlePlayers()
{
    // A copy: each player that gives its place up leaves the list.
    const std::vector<CMoviePlayer*> running = Slots().running;
    for (CMoviePlayer* player : running) {
        if (!m_waitingForSlot)
            return;
        player->OfferPlace();
    }
}

void CMoviePlayer::Suspend()
{
    if (m_suspended || (!m_hasSlot && !m_waitingForSlot))
        return;
    m_suspended = true;
    m_resumeAt = m_waitingForSlot ? m_startPicture : uint32_t(std::max<int64_t>(0, m_current + 1));
    m_clock->stop();
    StopHelper();
    if (m_sound)
        m_sound->SetPlaying(false);
}

void CMoviePlayer::Resume()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    if (m_state == EState::Opening || m_state == EState::Ready)
        Start(m_resumeAt);
    if (m_sound)
        m_sound->SetPlaying(m_playing);
}

void CMoviePlayer::Start(uint32_t startPicture)
{
    StopHelper();
    m_streamEnded = false;
    m_suspended = false;
    // A new helper needs a moment before its first picture: the clock waits for it, so the
    // start is not counted as pictures missed.
    m_clock->stop();
    // The helper sends the sound again from the picture it starts at.
    if (m_sound)
        m_sound->Reset();
    m_gaveUpPlace = false;
    SHelperSlots& places = Slots();
    m_startPicture = startPicture;
    if (places.Running() >= places.limit) {
        m_waitingForSlot = true;
        places.waiting.push_back(this);
        // Paused movies would hold their helpers for as long as they stay paused: they make way.
        TakePlacesOfIdlePlayers();
        return;
    }
    m_hasSlot = true;
    places.running.push_back(this);
    StartHelper(startPicture);
}

void CMoviePlayer::StartHelper(uint32_t startPicture)
{
    SHelperRequest request;
    request.program = Program();
    ++m_statistics.restarts;
    if (!m_helper.Start(request)) {
        Fail();
        return;
    }
    m_reader = std::make_unique<CMovieStreamReader>(m_maxSize);
    SMovieRequest header;
    header.startPicture = startPicture;
    header.maxWidth = uint32_t(m_maxSize.width());
    header.maxHeight = uint32_t(m_maxSize.height());
    header.movieBytes = uint32_t(m_movie->size());
    m_requestHeader = EncodeMovieRequestHeader(header);
    m_written = 0;
    // Whole pictures in the pipe at once where the system allows it: fewer wake-ups.
    ::fcntl(m_helper.OutputFd(), F_SETPIPE_SZ, 1 << 20);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_helper.InputFd(), QSocketNotifier::Write);
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] { OnWritable(); });
    m_readNotifier = std::make_unique<QSocketNotifier>(m_helper.OutputFd(), QSocketNotifier::Read);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
}

void CMoviePlayer::OnWritable()
{
    const size_t total = m_requestHeader.size() + m_movie->size();
    while (m_written < total) {
        const bool inHeader = m_written < m_requestHeader.size();
        const auto* from = inHeader ? reinterpret_cast<const uint8_t*>(m_requestHeader.data()) + m_written
                                    : m_movie->data() + (m_written - m_requestHeader.size());
        const size_t count = inHeader ? m_requestHeader.size() - m_written : total - m_written;
        const ssize_t n = ::send(m_helper.InputFd(), from, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n <= 0)
            break; // the helper stopped reading: its answer says why
        m_written += size_t(n);
    }
    m_writeNotifier.reset();
    m_helper.CloseInput();
}

void CMoviePlayer::OnReadable()
{
    if (!m_reader)
        return;
    {
        // The handlers told meanwhile may pause the movie: its helper stays until this is over.
        const CBusyScope busy(m_busy);
        Read();
    }
    OfferPlace();
}

void CMoviePlayer::Read()
{
    uint8_t header[64];
    while (true) {
        // Sound goes on to be played as soon as it is whole: it is due before the pictures
        // that wait.
        if (m_reader->HasSound()) {
            int64_t first = 0;
            std::vector<int16_t> samples = m_reader->TakeSound(first);
            if (m_sound)
                m_sound->Queue(std::move(samples), first);
            continue;
        }
        if (m_waiting.size() >= kPicturesAhead)
            break;
        if (m_reader->HasPicture()) {
            SPicture picture;
            picture.image = m_reader->TakePicture(picture.index);
            m_waiting.push_back(std::move(picture));
            continue;
        }
        // Pixels and samples go straight into their place; record headers through a small buffer.
        uint8_t* space = m_reader->PictureSpace();
        if (!space)
            space = m_reader->SoundSpace();
        const size_t wanted = std::min(m_reader->Wanted(), space ? kReadChunk : sizeof header);
        if (wanted == 0)
            break;
        const ssize_t n = ::read(m_helper.OutputFd(), space ? space : header, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0) {
            // The helper ended before its end record (it crashed or ran out of time): what
            // came plays, the rest is missing.
            if (!m_reader->HasInfo()) {
                Fail();
                return;
            }
            EndHelper();
            m_streamEnded = true;
            break;
        }
        if (space)
            m_reader->Advance(size_t(n));
        else
            m_reader->Feed(header, size_t(n));
        if (m_reader->State() == CMovieStreamReader::EState::Damaged) {
            Fail();
            return;
        }
        if (m_reader->HasInfo() && m_state == EState::Opening) {
            m_info = m_reader->Info();
            m_clock->setInterval(std::max(1, int(1000.0 / m_info->frameRate + 0.5)));
            SetState(m_info->playable ? EState::Ready : EState::CannotPlay);
        }
        if (!m_soundFormat && m_reader && m_reader->SoundFormat())
            OpenSound(*m_reader->SoundFormat());
    }
    if (m_reader && m_reader->State() == CMovieStreamReader::EState::Ended) {
        m_streamEnded = true;
        EndHelper();
    }
    if (m_readNotifier)
        m_readNotifier->setEnabled(m_waiting.size() < kPicturesAhead);
    while (m_stepsPending > 0 && !m_waiting.empty()) {
        --m_stepsPending;
        ShowNext();
    }
    if (m_playing && !m_clock->isActive() && (!m_waiting.empty() || m_streamEnded))
        m_clock->start();
    if (m_playing && m_waiting.empty() && m_streamEnded)
        OnTick();
    if (GaveNoPicture() && !m_noPictureTold) {
        m_noPictureTold = true;
        Notify();
    }
}

bool CMoviePlayer::ShowNext()
{
    if (m_waiting.empty())
        return false;
    SPicture picture = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_current = picture.index;
    m_timeIndex = picture.index;
    ++m_statistics.shown;
    TellSound();
    if (m_readNotifier)
        m_readNotifier->setEnabled(true);
    if (m_onFrame)
        m_onFrame(picture.image, picture.index);
    return true;
}

void CMoviePlayer::TellSound()
{
    if (!m_sound)
        return;
    // The sound follows the pictures: it runs from this picture's moment until the next is due.
    const double perPicture = m_soundFormat->rate / m_info->frameRate;
    m_sound->ShowPicture(int64_t(double(m_timeIndex) * perPicture + 0.5), int64_t(perPicture + 0.5));
}

void CMoviePlayer::OnTick()
{
    {
        const CBusyScope busy(m_busy);
        Tick();
    }
    OfferPlace();
}

void CMoviePlayer::Tick()
{
    if (!m_playing)
        return;
    // A movie whose pictures come at a changing rate leaves gaps between their indexes: the
    // picture shown stays while the time runs on, so the movie keeps its pace and the sound runs
    // on with it. A gap too long to be meant (damaged times) is not waited out.
    if (!m_waiting.empty() && m_current >= 0 && m_waiting.front().index > m_timeIndex + 1
        && m_waiting.front().index - m_current <= kLongestHeldPictures) {
        ++m_timeIndex;
        TellSound();
        return;
    }
    if (ShowNext())
        return;
    if (!m_streamEnded) {
        ++m_statistics.late;
        return;
    }
    if (m_looping) {
        Start(0);
        return;
    }
    SetPlaying(false);
    m_clock->stop();
    Notify();
}

void CMoviePlayer::Play()
{
    if (m_state != EState::Ready || m_playing)
        return;
    // At the end a movie plays again from its start; one that made way for another takes a
    // helper again where it was.
    if (m_gaveUpPlace)
        Start(m_resumeAt);
    else if (m_streamEnded && m_waiting.empty())
        Start(0);
    SetPlaying(true);
    if (!m_waiting.empty())
        m_clock->start(); // else when the first picture comes
    Notify();
}

void CMoviePlayer::Pause()
{
    if (!m_playing)
        return;
    SetPlaying(false);
    m_clock->stop();
    Notify();
    OfferPlace();
}

void CMoviePlayer::StepForward()
{
    if (m_state != EState::Ready)
        return;
    {
        const CBusyScope busy(m_busy);
        Pause();
    }
    if (m_gaveUpPlace) {
        Start(m_resumeAt);
        m_stepsPending = 1;
        return;
    }
    if (!ShowNext() && !m_streamEnded)
        m_stepsPending = 1;
    OfferPlace();
}

void CMoviePlayer::StepBack()
{
    if (m_state != EState::Ready)
        return;
    Pause();
    Start(uint32_t(std::max<int64_t>(0, m_current - 1)));
    m_stepsPending = 1;
}

void CMoviePlayer::Rewind()
{
    if (m_state != EState::Ready)
        return;
    Start(0);
    m_stepsPending = 1;
}

void CMoviePlayer::SetState(EState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Notify();
}

void CMoviePlayer::Fail()
{
    StopHelper();
    m_clock->stop();
    SetPlaying(false);
    SetState(EState::Failed);
}

void CMoviePlayer::SetPlaying(bool playing)
{
    m_playing = playing;
    if (m_sound)
        m_sound->SetPlaying(playing && !m_suspended);
}

void CMoviePlayer::OpenSound(const SMovieSoundFormat& format)
{
    m_soundFormat = format;
    const SoundSinkFactory& factory = SoundSinks();
    if (factory)
        m_sound = factory(format.rate, format.channels);
    else
        m_sound = std::make_unique<CMovieSound>(format.rate, format.channels);
    if (m_sound)
        m_sound->SetPlaying(m_playing && !m_suspended);
}

void CMoviePlayer::Notify()
{
    if (m_onState)
        m_onState();
}

} // namespace kavro::media
