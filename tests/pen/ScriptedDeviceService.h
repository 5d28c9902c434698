#pragma once
// A device service as far as the capture program's device session asks it, for tests: settings
// in memory, one receiver whose hardware record and board size the test chooses, and a
// connector that succeeds or fails as told.

#include "capture/frame/DeviceSession.h"
#include "common/KavroServiceConnection.h"
#include "common/testing/MemorySettingsConnection.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace devicetest {

// A device service as far as the session asks it: settings in memory, one
// receiver whose hardware record and board size the test chooses.
class CScriptedService : public kavro::tests::CMemorySettingsConnection {
public:
    SDeviceHardwareInfo hardware;
    std::uint32_t hardwareStatus = 0;
    std::uint32_t openStatus = 0;
    double boardWidth = 0, boardHeight = 0;
    std::uint32_t boardStatus = 3;
    struct SOpen {
        std::int32_t port;
        HWND window;
        std::uint32_t mask;
    };
    std::vector<SOpen> opened;
    std::vector<std::int32_t> closed;

    void SetFirmware(const char* text)
    {
        std::memset(hardware.bytes.data() + 48, 0, 20);
        std::memcpy(hardware.bytes.data() + 48, text, std::strlen(text));
    }
    void SetU32(size_t at, std::uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            hardware.bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void SetCapturePort(std::uint32_t port)
    {
        dwords[u"PortSettings\\App3_PortNumber"] = port;
        dwords[u"PortSettings\\App3_Autodetect"] = 0;
    }

    std::uint32_t OpenPort(std::int32_t port, HWND window, std::uint32_t mask) override
    {
        opened.push_back({ port, window, mask });
        return openStatus;
    }
    std::uint32_t ClosePort(std::int32_t port) override
    {
        closed.push_back(port);
        return 0;
    }
    std::uint32_t GetHardwareInfo(std::int32_t, std::int32_t index, SDeviceHardwareInfo* info) override
    {
        if (hardwareStatus == 0 && index == 0)
            *info = hardware;
        return hardwareStatus;
    }
    std::uint32_t GetBoardDimension(std::int32_t, double* width, double* height) override
    {
        if (boardStatus == 0) {
            *width = boardWidth;
            *height = boardHeight;
        }
        return boardStatus;
    }
    std::string Text(std::u16string_view name) const
    {
        auto it = strings.find(std::u16string(name));
        return it == strings.end() ? std::string() : std::string(it->second.begin(), it->second.end());
    }
};

class CScriptedConnector : public IDeviceSessionConnector {
public:
    bool available = true;
    bool connected = false;
    int connects = 0;
    bool IsConnected(const CKavroServiceConnection&) const override { return connected; }
    bool Connect(CKavroServiceConnection&, bool) override
    {
        ++connects;
        connected = available;
        return connected;
    }
};

} // namespace devicetest
