#pragma once
// What the front end's latency benchmarks share: a service connection with one port that opens
// and is the mouse slot, and an application that counts itself connected.

#include "frontend/ProjectionApp.h"

#include <cstdint>
#include <string_view>

namespace bench_frontend {

inline constexpr std::int32_t kPort = 5;

class COnePortService : public CKavroServiceConnection {
public:
    std::uint32_t OpenPort(std::int32_t, HWND, std::uint32_t) override { return 0; }
    std::uint32_t ClosePort(std::int32_t) override { return 0; }
    bool IsPortCalibrated(std::int32_t) override { return true; }
    bool GetDwordSetting(std::u16string_view name, std::uint32_t* value) override
    {
        if (name == u"PortSettings\\App4_Autodetect") {
            *value = 0;
            return true;
        }
        if (name == u"PortSettings\\App4_PortNumber") {
            *value = kPort;
            return true;
        }
        return false;
    }
};

class CBenchApp : public CProjectionApp {
public:
    bool IsServiceConnected() const override { return true; }
};

} // namespace bench_frontend
