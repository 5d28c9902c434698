/*
 * Holds back movies that have no first picture yet and sends each one once its wait is over. Hold
 * marks the movie pending and notes its ids and the time; a timer then runs SendOverdue until the
 * list is empty. Entries carry ids instead of pointers, so a movie or page deleted meanwhile is
 * simply not found.
 */
#include "capture/document/MovieSendWait.h"

#include "capture/model/Page.h"
#include "capture/model/WBFlashObject.h"
#include "platform/net/ThreadTimer.h"

namespace {

constexpr unsigned kMovieWaitTickMs = 250;

} // namespace

CMovieSendWait::CMovieSendWait(std::function<CPage*(int pageId)> findPage, std::function<uint32_t()> now)
    : m_findPage(std::move(findPage))
    , m_now(std::move(now))
{
}

CMovieSendWait::~CMovieSendWait() { StopTimer(); }

void CMovieSendWait::Hold(CWBFlashObject& movie, int pageId)
{
    movie.SetSendPending(true);
    m_waiting.push_back(SWaiting { pageId, movie.GetObjectId(), m_now() });
    if (!m_timer)
        m_timer = kavro::net::SetThreadTimer(kMovieWaitTickMs, [this](unsigned) { SendOverdue(); });
}

void CMovieSendWait::SendOverdue()
{
    const uint32_t now = m_now();
    // Sending may let events run: movies held meanwhile join the list after these.
    std::vector<SWaiting> waiting;
    waiting.swap(m_waiting);
    std::vector<SWaiting> still;
    for (const SWaiting& entry : waiting) {
        CPage* page = m_findPage(entry.pageId);
        CWBObject* object = page ? page->FindObjectById(entry.objectId) : nullptr;
        auto* movie
            = object && object->GetType() == CWBObject::kTypeFlash ? dynamic_cast<CWBFlashObject*>(object) : nullptr;
        if (!movie || !movie->IsSendPending())
            continue;
        // Unsigned subtraction stays right when the clock wraps: since 0xFFFFFF00 and now 0x100
        // give 512 ms.
        if (now - entry.since < kLongestWaitMs) {
            still.push_back(entry);
            continue;
        }
        movie->SetSendPending(false);
        // The host keeps the picture the others get, until its player gives one.
        if (!movie->GetPicture().HasPicture())
            movie->GetPicture().CopyFrom(CWBFlashObject::PlaceholderPicture());
        page->OnReadyToSend(movie);
    }
    // Movies held during the sends are kept too, and the timer stops only if neither list has any.
    still.insert(still.end(), m_waiting.begin(), m_waiting.end());
    m_waiting = std::move(still);
    if (m_waiting.empty())
        StopTimer();
}

void CMovieSendWait::StopTimer()
{
    if (m_timer)
        kavro::net::KillThreadTimer(m_timer);
    // Zero lets the next Hold start a new timer.
    m_timer = 0;
}
