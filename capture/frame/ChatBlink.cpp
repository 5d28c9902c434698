/*
 * Runs a repeating timer that toggles the button through a callback. A message starts it, and the
 * first tick that finds the panel shown stops it and restores the button.
 */
#include "capture/frame/ChatBlink.h"

#include <QTimer>

CChatBlink::CChatBlink(std::function<bool()> isPanelShown, std::function<void(bool toggle)> blink)
    : m_isPanelShown(std::move(isPanelShown))
    , m_blink(std::move(blink))
    , m_timer(std::make_unique<QTimer>())
{
    m_timer->setInterval(1000);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Tick(); });
}

CChatBlink::~CChatBlink() = default;

void CChatBlink::SetPeriod(int milliseconds) { m_timer->setInterval(milliseconds); }

void CChatBlink::OnChatMessage()
{
    // Starting a running QTimer begins its interval again, so frequent messages would hold back
    // the next toggle.
    if (m_isPanelShown() || m_timer->isActive())
        return;
    m_timer->start();
}

void CChatBlink::Stop()
{
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    m_blink(false);
}

bool CChatBlink::IsBlinking() const { return m_timer->isActive(); }

void CChatBlink::Tick()
{
    if (m_isPanelShown())
        Stop();
    else
        m_blink(true);
}
