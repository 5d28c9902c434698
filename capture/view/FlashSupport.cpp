#include "capture/view/FlashSupport.h"

#include "capture/model/FlashMovieData.h"
#include "capture/model/WBObjectEvent.h"

namespace {

enum : int32_t {
    kQuery = 301,
    kIsPlaying = 302,
    kIsLooping = 303,
    kPlay = 304,
    kPause = 305,
    kRelease = 306,
    kRewind = 307,
    kStepForward = 308,
    kStepBack = 309,
    kSetLoop = 310,
    kVisibility = 311,
    kTogglePlayer = 316,
};

} // namespace

CFlashSupport::CFlashSupport(std::shared_ptr<const CFlashMovieData> movie, std::function<void()> stateChanged)
    : m_movie(std::move(movie))
    , m_stateChanged(std::move(stateChanged))
{
    using EState = kavro::media::CMoviePlayer::EState;
    m_player.SetFrameHandler([this](const QImage& picture, int64_t) {
        if (m_callback)
            m_callback->OnFrameChanged(picture);
    });
    m_player.SetStateHandler([this] {
        // The first showing starts the movie.
        if (m_player.State() == EState::Ready && !m_started && !m_hidden) {
            m_started = true;
            m_player.Play();
        }
        // A movie that gives no picture at all still goes where it was meant to go.
        if ((m_player.State() == EState::CannotPlay || m_player.State() == EState::Failed || m_player.GaveNoPicture())
            && m_player.CurrentIndex() < 0 && m_callback)
            m_callback->OnNoPicture();
        if (m_stateChanged)
            m_stateChanged();
    });
    if (m_movie) {
        // The player shares the bytes with the object: nothing is copied.
        std::shared_ptr<const std::vector<uint8_t>> bytes(m_movie, &m_movie->GetBytes());
        m_player.Open(std::move(bytes), QSize(kMaxPictureWidth, kMaxPictureHeight));
    }
}

bool CFlashSupport::CanPlay() const
{
    using EState = kavro::media::CMoviePlayer::EState;
    const EState state = m_player.State();
    return (state == EState::Ready || state == EState::Opening) && !m_player.GaveNoPicture();
}

bool CFlashSupport::HandleEvent(const SWBObjectEvent& event)
{
    switch (event.code) {
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case kQuery:
    case kTogglePlayer:
        return true;
    case kIsPlaying:
        return m_player.IsPlaying();
    case kIsLooping:
        return m_player.IsLooping();
    case kPlay:
        m_started = true;
        m_player.Play();
        return true;
    case kPause:
        m_player.Pause();
        return true;
    case kRelease:
        m_player.Pause();
        return false;
    case kRewind:
        m_player.Rewind();
        return true;
    case kStepForward:
        m_player.StepForward();
        return true;
    case kStepBack:
        m_player.StepBack();
        return true;
    case kSetLoop:
        m_player.SetLooping(event.values[0] != 0.0f);
        return true;
    case kVisibility: {
        // A page that is no longer shown pauses its movies and gives their helpers up for the
        // movies in sight; shown again, they go on where they were.
        const bool shown = event.values[2] != 0.0f;
        if (shown == !m_hidden)
            return false;
        m_hidden = !shown;
        if (!shown) {
            m_wasPlaying = m_player.IsPlaying();
            m_player.Pause();
            m_player.Suspend();
        } else {
            m_player.Resume();
            if (m_wasPlaying)
                m_player.Play();
        }
        return false;
    }
    default:
        return false;
    }
}
