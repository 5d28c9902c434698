#include "capture/frame/HeldBoardInk.h"

#include <utility>

void CHeldBoardInk::NoteDelivered(EPhase phase, const SPenSample& sample, std::int32_t port, const SPageKey& page)
{
    switch (phase) {
    case EPhase::Down:
        m_lastDelivered = SSample { EPhase::Down, sample, port };
        m_deliveredPage = page;
        break;
    case EPhase::Move:
        if (m_lastDelivered)
            m_lastDelivered->sample = sample;
        break;
    case EPhase::Up:
        m_lastDelivered.reset();
        break;
    }
}

void CHeldBoardInk::Hold(EPhase phase, const SPenSample& sample, std::int32_t port, const std::optional<SPageKey>& page)
{
    if (phase == EPhase::Down) {
        // A press ends whatever was under way (its lift never came).
        m_open = false;
        m_lastDelivered.reset();
        m_dropping = !page;
        if (m_dropping)
            return;
        if (m_samples >= kMaxSamples) {
            ++m_lost;
            m_dropping = true;
            return;
        }
        m_strokes.push_back({ *page, { SSample { phase, sample, port } } });
        ++m_samples;
        m_open = true;
        return;
    }
    if (!m_open) {
        if (m_dropping || !m_lastDelivered) {
            // The rest of a stroke that goes nowhere, or a lift of a stroke already ended.
            if (phase == EPhase::Up)
                m_dropping = false;
            return;
        }
        // The stroke under way on its page goes on from its last point.
        m_strokes.push_back({ m_deliveredPage, { *std::exchange(m_lastDelivered, std::nullopt) } });
        ++m_samples;
        m_open = true;
    }
    if (m_samples >= kMaxSamples) {
        // The stroke keeps what it has; its rest is lost.
        ++m_lost;
        m_open = false;
        m_dropping = phase != EPhase::Up;
        return;
    }
    m_strokes.back().samples.push_back(SSample { phase, sample, port });
    ++m_samples;
    if (phase == EPhase::Up)
        m_open = false;
}

std::vector<CHeldBoardInk::SStroke> CHeldBoardInk::TakeStrokes()
{
    m_samples = 0;
    m_open = false;
    return std::exchange(m_strokes, {});
}

int CHeldBoardInk::TakeLostStrokes() { return std::exchange(m_lost, 0); }
