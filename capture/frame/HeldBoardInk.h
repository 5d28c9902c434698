#pragma once
// CHeldBoardInk: the board's pen samples that arrive while a modal dialog holds the main window.
// The marker writes on the board whatever the screen shows, so its ink is kept: in order, each
// stroke with the page it was written on, until the window is free again and the ink is drawn
// there as if it had come then. A stroke under way when the dialog opened goes on from its last
// point. Nothing but the samples is kept: the page is named by its id and its serial, so a page
// deleted or a document replaced meanwhile is not mistaken for another.

#include "common/DeviceServiceConnection.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CHeldBoardInk {
public:
    enum class EPhase { Down, Move, Up };
    struct SPageKey {
        int id = 0;
        std::uint64_t serial = 0;
        bool operator==(const SPageKey&) const = default;
    };
    struct SSample {
        EPhase phase = EPhase::Down;
        SPenSample sample;
        std::int32_t port = 0;
    };
    struct SStroke {
        SPageKey page;
        std::vector<SSample> samples; // a down first; an up last unless the pen is still down
    };
    // About 40 minutes of a pen at 200 samples a second; what comes past it is lost.
    static constexpr std::size_t kMaxSamples = 500000;

    // A sample that went to its page: a stroke the dialog interrupts goes on from the last one.
    // page: where the stroke of a down went.
    void NoteDelivered(EPhase phase, const SPenSample& sample, std::int32_t port, const SPageKey& page);
    // Keeps a sample. page: where a stroke that begins with it goes; none when it goes nowhere
    // (no page, or a tap on the shortcut strip, which is a button and held as the buttons are).
    void Hold(EPhase phase, const SPenSample& sample, std::int32_t port, const std::optional<SPageKey>& page);

    bool IsEmpty() const { return m_strokes.empty() && m_lost == 0; }
    // The strokes held, in order, and the count of those lost past the limit; both start afresh.
    std::vector<SStroke> TakeStrokes();
    int TakeLostStrokes();

private:
    std::vector<SStroke> m_strokes;
    std::size_t m_samples = 0;
    int m_lost = 0;
    bool m_open = false; // the last held stroke still takes samples
    bool m_dropping = false; // samples up to the next down go nowhere
    // The stroke delivered to its page while it is under way.
    std::optional<SSample> m_lastDelivered;
    SPageKey m_deliveredPage;
};
