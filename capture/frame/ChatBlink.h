#pragma once
// CChatBlink: the participants button blinks while chat messages wait unseen: from a message
// that arrives while the participants panel is hidden until the panel is shown or the meeting
// ends. It asks whether the panel shows and toggles the button through the two functions it is
// given. User-interface thread only.

#include <functional>
#include <memory>

class QTimer;

class CChatBlink {
public:
    // blink(true) toggles the button's lit look; blink(false) gives it back its own.
    CChatBlink(std::function<bool()> isPanelShown, std::function<void(bool toggle)> blink);
    ~CChatBlink();
    CChatBlink(const CChatBlink&) = delete;
    CChatBlink& operator=(const CChatBlink&) = delete;

    // The time between two toggles, in milliseconds (1000).
    void SetPeriod(int milliseconds);
    // A chat message arrived: the blinking starts unless the panel shows.
    void OnChatMessage();
    void Stop();
    bool IsBlinking() const;

private:
    void Tick();

    std::function<bool()> m_isPanelShown;
    std::function<void(bool)> m_blink;
    std::unique_ptr<QTimer> m_timer;
};
