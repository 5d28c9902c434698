#include "platform/media/MoviePlayer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace kavro::media {

namespace {

    // Pictures decoded ahead of the one shown: enough to ride out a busy moment of the helper,
    // few enough to keep a large movie's memory small.
    constexpr size_t kPicturesAhead = 3;
    constexpr size_t kReadChunk = 1024 * 1024;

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

void CMoviePlayer::Close()
{
    StopHelper();
    m_clock->stop();
    m_playing = false;
    m_movie.reset();
    m_info.reset();
    m_current = -1;
    m_stepsPending = 0;
    m_state = EState::Empty;
}

void CMoviePlayer::StopHelper()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_helper.Stop();
    m_waiting.clear();
    m_reader.reset();
}

void CMoviePlayer::Start(uint32_t startPicture)
{
    StopHelper();
    m_streamEnded = false;
    // A new helper needs a moment before its first picture: the clock waits for it, so the
    // start is not counted as pictures missed.
    m_clock->stop();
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
    uint8_t header[64];
    while (m_waiting.size() < kPicturesAhead) {
        if (m_reader->HasPicture()) {
            SPicture picture;
            picture.image = m_reader->TakePicture(picture.index);
            m_waiting.push_back(std::move(picture));
            continue;
        }
        // Pixels go straight into the picture; record headers through a small buffer.
        uint8_t* space = m_reader->PictureSpace();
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
            m_readNotifier.reset();
            if (!m_reader->HasInfo()) {
                Fail();
                return;
            }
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
    }
    if (m_reader && m_reader->State() == CMovieStreamReader::EState::Ended) {
        m_streamEnded = true;
        m_readNotifier.reset();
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
}

bool CMoviePlayer::ShowNext()
{
    if (m_waiting.empty())
        return false;
    SPicture picture = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_current = picture.index;
    ++m_statistics.shown;
    if (m_readNotifier)
        m_readNotifier->setEnabled(true);
    if (m_onFrame)
        m_onFrame(picture.image, picture.index);
    return true;
}

void CMoviePlayer::OnTick()
{
    if (!m_playing)
        return;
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
    m_playing = false;
    m_clock->stop();
    Notify();
}

void CMoviePlayer::Play()
{
    if (m_state != EState::Ready || m_playing)
        return;
    // At the end a movie plays again from its start.
    if (m_streamEnded && m_waiting.empty())
        Start(0);
    m_playing = true;
    if (!m_waiting.empty())
        m_clock->start(); // else when the first picture comes
    Notify();
}

void CMoviePlayer::Pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_clock->stop();
    Notify();
}

void CMoviePlayer::StepForward()
{
    if (m_state != EState::Ready)
        return;
    Pause();
    if (!ShowNext() && !m_streamEnded)
        m_stepsPending = 1;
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
    m_playing = false;
    SetState(EState::Failed);
}

void CMoviePlayer::Notify()
{
    if (m_onState)
        m_onState();
}

} // namespace kavro::media
