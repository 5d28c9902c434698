#pragma once
// Keeps every synthesized pointer input instead of sending it, so tests and
// diagnostics can see what the pen made of the desktop.

#include "frontend/PenMouseEngine.h"

#include <vector>

class CPointerInputRecorder : public IPointerOutput {
public:
    struct SInput {
        std::uint32_t flags = 0;
        int x = 0;
        int y = 0;
        bool operator==(const SInput&) const = default;
    };

    void SendPointerInput(std::uint32_t flags, int x, int y) override { m_inputs.push_back({ flags, x, y }); }
    const std::vector<SInput>& Inputs() const { return m_inputs; }
    void Clear() { m_inputs.clear(); }

private:
    std::vector<SInput> m_inputs;
};
