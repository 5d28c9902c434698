/*
 * Passes pictures of a page from the thread that draws them to a frame thread that waits for them.
 * Take numbers a request, posts DrawFor to the call queue and sleeps on a condition variable;
 * DrawFor draws through Draw, stores the picture with the number it answers and wakes the waiter.
 * One lock in the shared state guards the numbers, the picture and the closing flag, and it is not
 * held while the page is drawn. Request numbers only grow, so a late picture does not pass for the
 * answer to a newer request.
 */
#include "capture/view/RecorderPageFrames.h"

#include "capture/model/Page.h"
#include "capture/view/PageRenderer.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::chrono::milliseconds kShortestWait { 20 };
constexpr std::chrono::milliseconds kLongestWait { 500 };
} // namespace

CRecorderPageFrames::CRecorderPageFrames(PageSource source)
    : m_source(std::move(source))
    , m_state(std::make_shared<SState>())
{
}

CRecorderPageFrames::~CRecorderPageFrames()
{
    std::lock_guard lock(m_state->lock);
    m_state->closing = true;
    m_state->drawn.notify_all();
}

void CRecorderPageFrames::SetWaitLimit(std::chrono::milliseconds limit) { m_fixedLimit = limit; }

QRect CRecorderPageFrames::FittedRect(QSize page, QSize picture)
{
    if (page.isEmpty() || picture.isEmpty())
        return {};
    // A 200 x 100 page in a 100 x 100 picture becomes 100 x 50 and lands at (0, 25). A very flat
    // page could scale to a height of 0, hence the least size of 1 pixel.
    const QSize fitted = page.scaled(picture, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Halves round to the nearest pixel.
    const int x = int(std::lround((picture.width() - fitted.width()) / 2.0));
    const int y = int(std::lround((picture.height() - fitted.height()) / 2.0));
    return QRect(QPoint(x, y), fitted);
}

QImage CRecorderPageFrames::Draw(CPage* page, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Without a page this plain white picture is the result.
    image.fill(Qt::white);
    if (!page || size.isEmpty())
        return image;
    const QSize pageSize(std::max(page->GetWidth(true), 1), std::max(page->GetHeight(true), 1));
    const QRect fitted = FittedRect(pageSize, size);
    SPageMapping mapping;
    mapping.pageSize = CSize(pageSize.width(), pageSize.height());
    mapping.total = CSize(fitted.width(), fitted.height());
    // The page's corner lands at the fitted rectangle's.
    mapping.origin = CPoint(-fitted.x(), -fitted.y());
    CPageRenderer::RenderArea(page, image, image.rect(), mapping, nullptr);
    return image;
}

void CRecorderPageFrames::DrawFor(std::uint64_t request, QSize size)
{
    {
        std::lock_guard lock(m_state->lock);
        // A later request asks again: only the latest is drawn.
        if (request != m_state->asked || m_state->closing)
            return;
    }
    // Drawn outside the lock, so Take can time out or make its next request meanwhile.
    QImage picture = Draw(m_source ? m_source() : nullptr, size);
    std::lock_guard lock(m_state->lock);
    m_state->picture = std::move(picture);
    m_state->answered = request;
    m_state->drawn.notify_all();
}

bool CRecorderPageFrames::Take(std::uint32_t* bits, int width, int height)
{
    if (!bits || width <= 0 || height <= 0)
        return false;
    const auto now = std::chrono::steady_clock::now();
    std::chrono::milliseconds limit = m_fixedLimit;
    // Requests 33 ms apart wait 33 ms and those 5 ms apart 20 ms; the first has nothing to measure
    // from and waits up to 500 ms.
    if (limit.count() <= 0) {
        // About one frame: the time since the last request, which the recorder makes once a frame.
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastAsked);
        limit = m_lastAsked == std::chrono::steady_clock::time_point {}
            ? kLongestWait
            : std::clamp(since, kShortestWait, kLongestWait);
    }
    m_lastAsked = now;
    const QSize size(width, height);
    std::uint64_t request;
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->closing)
            return false;
        request = ++m_state->asked;
    }
    m_calls.Post([this, request, size] { DrawFor(request, size); });
    std::unique_lock lock(m_state->lock);
    // The condition is tested before sleeping, so an answer that came between the post and this
    // lock is not missed.
    if (!m_state->drawn.wait_for(lock, limit, [&] { return m_state->answered == request || m_state->closing; })
        || m_state->answered != request)
        return false;
    const QImage& picture = m_state->picture;
    if (picture.size() != size || picture.format() != QImage::Format_RGB32)
        return false;
    // Copied under the lock, so DrawFor cannot replace the picture halfway; the target rows are
    // packed, width pixels each.
    for (int y = 0; y < height; ++y)
        std::memcpy(bits + std::size_t(width) * y, picture.constScanLine(y), std::size_t(width) * 4);
    return true;
}
