#pragma once
// CDeviceSession: the capture program's own session with the device service.
// It owns the service connection, opens this program's port (application 3)
// with every device event but the pen samples (those arrive from the front end
// as pen messages), reads the receiver's hardware information, sizes and
// selects the capture geometry from what the receiver reports, and creates
// the ready event that tells the front end pen messages are now handled.
//
// The session opens and closes only on the front end's device slot commands
// (inter-application 0x1213) and closes when the device or the service is
// lost. User-interface thread only.

#include "common/DeviceServiceConnection.h"
#include "platform/base/Rect.h"
#include "platform/system/NamedEvent.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class CCalibrationDataAll;
class CKavroServiceConnection;
class COEMInfo;

// What the session needs of its main window.
class IDeviceSessionHost {
public:
    virtual ~IDeviceSessionHost() = default;
    // The window the port's device events go to.
    virtual HWND DeviceEventWindow() const = 0;
    // The capture geometry's board changed size: the active document takes the rectangle.
    virtual void OnBoardRectChanged(const CRect& board) = 0;
    // The session opened or closed (the receiver indicator, the views).
    virtual void OnDeviceStateChanged(bool open) = 0;
    // An open request ended with the service's status (0: the session is open).
    virtual void OnOpenEnded(std::uint32_t status) { (void)status; }
    // The reseller's library, whose board numbers mark boards of its own; null without one.
    virtual const COEMInfo* OemInfo() const { return nullptr; }
};

// Connecting is a seam so that tests can run the session over a connection
// without a service behind it.
class IDeviceSessionConnector {
public:
    virtual ~IDeviceSessionConnector() = default;
    virtual bool IsConnected(const CKavroServiceConnection& connection) const = 0;
    virtual bool Connect(CKavroServiceConnection& connection, bool plainTransport) = 0;
};

class CDeviceSession {
public:
    static constexpr std::int32_t kAppId = 3;
    // Every device event but the four pen-sample groups.
    static constexpr std::uint32_t kEventMask = 0x00F0FFFF;
    static constexpr std::uint32_t kNoConnection = 0x0A5C0001;
    static constexpr std::uint32_t kConnectFailed = 3;
    static constexpr std::int32_t kStitchedPort = 255;
    static constexpr const char* kReadyEventName = "Global\\Tavrin-ReadyEvent";

    // The arguments of the device slot command 0x1213.
    enum : std::uint32_t { kSlotReread = 0, kSlotOpen = 1, kSlotReopen = 2, kSlotCloseOwn = 3, kSlotCloseAny = 4 };

    CDeviceSession(IDeviceSessionHost& host, CCalibrationDataAll& geometry);
    ~CDeviceSession();
    CDeviceSession(const CDeviceSession&) = delete;
    CDeviceSession& operator=(const CDeviceSession&) = delete;

    // Creates the connection and connects when a device service is there, then
    // loads the capture geometry from it. A missing service is no failure: the
    // session connects again when it opens.
    void Start(bool plainTransport);
    // Tests hand in a connection and the way to connect it.
    void Start(std::unique_ptr<CKavroServiceConnection> connection, IDeviceSessionConnector& connector);

    // Opens (or reopens) the session on the stored port; the service's status, 0 on success.
    std::uint32_t Open();
    void Close();
    // Re-reads this program's port settings; true when the autodetect flag or the port changed.
    bool ReadPortSettings();
    // Command 0x1213: argument and the application id it is meant for.
    void OnSlotControl(std::uint32_t argument, std::int32_t appId);

    bool IsOpen() const { return m_open; }
    std::int32_t SessionPort() const { return m_sessionPort; }
    std::int32_t PortToOpen() const { return m_portToOpen; }
    bool IsNewerReceiver() const { return m_newerReceiver; }
    // The hardware kind at byte 0 of the hardware information (2: a board that reports its size).
    std::uint32_t HardwareKind() const;
    // A reseller's board (its library names board numbers), unless the board reports its size.
    bool IsOEMBoard() const { return m_oemBoard; }
    bool HasReadyEvent() const { return m_readyEvent != nullptr; }
    const SDeviceHardwareInfo& HardwareInfo() const { return m_hardware; }
    CKavroServiceConnection* Connection() const { return m_connection.get(); }

    // The firmware version text at byte 48 (single-byte characters): true
    // when its first field, before any ".", is a number of 6 or more.
    static bool IsNewerReceiver(const SDeviceHardwareInfo& info);

private:
    bool EnsureConnected();
    void LoadGeometryOnce();
    // The geometry selects the whiteboard and the document takes its board.
    void SelectWhiteboard();
    // The documents take the geometry's board, once it is in use.
    void AnnounceBoard();
    // The board of the selected geometry while it is in use (enabled).
    std::optional<CRect> BoardInUse() const;
    // A board that reports its size sets the whiteboard geometry; true when it did.
    bool SizeReportingBoard();
    void SizeStitchedSystem();

    IDeviceSessionHost& m_host;
    CCalibrationDataAll& m_geometry;
    std::unique_ptr<CKavroServiceConnection> m_connection;
    IDeviceSessionConnector* m_connector = nullptr;
    bool m_plainTransport = false;
    bool m_geometryLoaded = false;
    bool m_boardAnnounced = false; // during an open: the documents were given the board

    bool m_autodetect = false;
    std::int32_t m_portToOpen = 1;
    std::int32_t m_sessionPort = 0;
    SDeviceHardwareInfo m_hardware;
    bool m_open = false;
    bool m_newerReceiver = false;
    bool m_oemBoard = false;
    std::unique_ptr<kavro::CNamedEvent> m_readyEvent;
};
