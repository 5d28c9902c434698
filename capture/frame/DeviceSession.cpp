#include "capture/frame/DeviceSession.h"

#include "capture/calibration/CalibrationDataAll.h"
#include "common/DeviceServicePipes.h"
#include "common/DeviceServicePresence.h"
#include "common/KavroServiceConnection.h"
#include "common/OEMInfo.h"
#include "common/protocol/DeviceServiceProtocol.h"
#include "platform/base/RoundToInt.h"
#include "platform/system/SystemPaths.h"
#include "platform/system/ThreadPriority.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t kHardwareKindOffset = 0;
constexpr size_t kDeviceTypeOffset = 12;
constexpr size_t kDeviceVersionOffset = 16;
constexpr size_t kSystemVersionOffset = 20;
constexpr size_t kMountingOffset = 42;
constexpr size_t kFirmwareTextOffset = 48;
constexpr std::uint8_t kMirroredMounting = 9;
constexpr std::uint32_t kSizeReportingKind = 2;
constexpr int kNewerReceiverMajor = 6;
// Numbers of a reseller's library that make the board its own.
constexpr std::uint32_t kOemBoardNumbers[] = { 9204, 9205 };

std::uint32_t U32(const SDeviceHardwareInfo& info, size_t at)
{
    return std::uint32_t(info.bytes[at]) | std::uint32_t(info.bytes[at + 1]) << 8
        | std::uint32_t(info.bytes[at + 2]) << 16 | std::uint32_t(info.bytes[at + 3]) << 24;
}

void PutU32(SDeviceHardwareInfo& info, size_t at, std::uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        info.bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The real connection: a service that has no main pipe is not waited for, so
// that a program started without one does not stall its window.
class CServiceConnector : public IDeviceSessionConnector {
public:
    bool IsConnected(const CKavroServiceConnection& connection) const override { return connection.IsConnected(); }
    bool Connect(CKavroServiceConnection& connection, bool plainTransport) override
    {
        bool present = false;
        for (const auto& folder : DeviceServicePipeFolders()) {
            std::error_code error;
            present = present
                || std::filesystem::exists(folder / kavro::ObjectFileName(kavro::protocol::kMainPipeName), error);
        }
        return present && connection.Connect(nullptr, plainTransport);
    }
};

CServiceConnector& DefaultConnector()
{
    static CServiceConnector connector;
    return connector;
}

} // namespace

CDeviceSession::CDeviceSession(IDeviceSessionHost& host, CCalibrationDataAll& geometry)
    : m_host(host)
    , m_geometry(geometry)
{
}

CDeviceSession::~CDeviceSession()
{
    // The geometry outlives the connection it would otherwise still point at.
    m_geometry.SetConnection(nullptr);
}

void CDeviceSession::Start(bool plainTransport)
{
    m_plainTransport = plainTransport;
    Start(std::make_unique<CKavroServiceConnection>(), DefaultConnector());
}

void CDeviceSession::Start(std::unique_ptr<CKavroServiceConnection> connection, IDeviceSessionConnector& connector)
{
    m_connection = std::move(connection);
    m_connector = &connector;
    m_geometry.SetConnection(m_connection.get());
    m_connector->Connect(*m_connection, m_plainTransport);
    m_connection->SetNotifyWindow(m_host.DeviceEventWindow());
    // The receiver is not known yet: the older receivers' geometry until a session says otherwise.
    m_geometry.Whiteboard().SetDistanceMode(false);
    m_geometry.Flipchart().SetDistanceMode(false);
    LoadGeometryOnce();
}

bool CDeviceSession::EnsureConnected()
{
    if (m_connector->IsConnected(*m_connection))
        return true;
    if (!m_connector->Connect(*m_connection, m_plainTransport))
        return false;
    m_connection->SetNotifyWindow(m_host.DeviceEventWindow());
    LoadGeometryOnce();
    return true;
}

void CDeviceSession::LoadGeometryOnce()
{
    // A program started before its service loads the stored geometry with the
    // first connection that works; later connections keep what is in use.
    if (m_geometryLoaded || !m_connector->IsConnected(*m_connection))
        return;
    m_geometry.Load();
    m_geometryLoaded = true;
}

bool CDeviceSession::ReadPortSettings()
{
    return ::ReadPortSettings(
        m_connection.get(), kAppId, &m_autodetect, &m_portToOpen, m_hardware.bytes.data() + kSystemVersionOffset);
}

std::optional<CRect> CDeviceSession::BoardInUse() const
{
    if (!m_geometry.IsEnabled())
        return std::nullopt;
    return CRect(0, 0, RoundToInt(m_geometry.GetWidth()), RoundToInt(m_geometry.GetHeight()));
}

std::uint32_t CDeviceSession::Open()
{
    if (!m_connection)
        return kNoConnection;
    // What the documents were given before: the geometry may be loaded, enabled or sized below.
    const std::optional<CRect> boardBefore = BoardInUse();
    m_boardAnnounced = false;
    if (!EnsureConnected())
        return kConnectFailed;
    if (m_sessionPort > 0) {
        m_connection->ClosePort(m_sessionPort);
        m_sessionPort = 0;
    }
    ReadPortSettings();

    std::uint32_t status = m_connection->OpenPort(m_portToOpen, m_host.DeviceEventWindow(), kEventMask);
    if (status != 0) {
        m_connection->ClosePort(m_portToOpen);
        m_sessionPort = 0;
    } else {
        m_sessionPort = m_portToOpen;
        // The pen's ink is drawn on this thread.
        kavro::RaiseThreadPriority();
        PutU32(m_hardware, kHardwareKindOffset, 1);
        PutU32(m_hardware, kDeviceTypeOffset, 0);
        PutU32(m_hardware, kDeviceVersionOffset, 0);
        const COEMInfo* oem = m_host.OemInfo();
        m_oemBoard = false;
        for (std::uint32_t number : kOemBoardNumbers)
            m_oemBoard = m_oemBoard || (oem && oem->GetNumber(number) != 0);

        SDeviceHardwareInfo read = m_hardware;
        bool sizedByReceiver = false;
        if (m_connection->GetHardwareInfo(m_sessionPort, 0, &read) == 0) {
            m_hardware = read;
            m_newerReceiver = IsNewerReceiver(m_hardware);
            sizedByReceiver = SizeReportingBoard();
        }

        CCalibrationDataWB& whiteboard = m_geometry.Whiteboard();
        whiteboard.SetDistanceMode(m_newerReceiver);
        // A stored geometry serves only the kind of receiver it was made with;
        // one the receiver has just reported is in use as it is.
        if (!sizedByReceiver)
            whiteboard.SetEnabled(whiteboard.GetStoredKind() == (m_newerReceiver ? 5 : 3));
        whiteboard.SetMirror(m_hardware.bytes[kMountingOffset] == kMirroredMounting);

        if (!m_readyEvent)
            m_readyEvent = kavro::CNamedEvent::Create(kReadyEventName, false, false);

        m_geometry.Flipchart().SetOEMBoard(m_oemBoard);

        if (m_sessionPort == kStitchedPort)
            SizeStitchedSystem();

        // A board calibrated before (stored in the service) comes into use with the session:
        // the documents take it, as they take a board calibrated now.
        if (const std::optional<CRect> board = BoardInUse(); board && board != boardBefore && !m_boardAnnounced)
            AnnounceBoard();
    }
    m_open = status == 0;
    m_host.OnDeviceStateChanged(m_open);
    m_host.OnOpenEnded(status);
    return status;
}

bool CDeviceSession::SizeReportingBoard()
{
    const std::uint32_t kind = U32(m_hardware, kHardwareKindOffset);
    const std::uint32_t type = U32(m_hardware, kDeviceTypeOffset);
    const std::uint32_t version = U32(m_hardware, kDeviceVersionOffset);
    if (kind != kSizeReportingKind && !(type == 1 && version == 2))
        return false;
    // A board that sizes itself is no reseller's board.
    m_oemBoard = false;
    if (!m_geometry.IsWhiteboard()) {
        SelectWhiteboard();
        m_host.OnDeviceStateChanged(m_open);
    }
    if (kind != kSizeReportingKind)
        return false;
    double width = 0.0, height = 0.0;
    const bool sized = m_connection->GetBoardDimension(m_sessionPort, &width, &height) == 0;
    if (sized) {
        // Boards of types 1 and 3 hold the receiver on their left side; the others on top, 3:2.
        if (type == 1 || type == 3) {
            m_geometry.Whiteboard().Reset(CCalibrationDataWB::kMountLeft, CCalibrationDataBase::kModeSide);
        } else {
            height = width * 2.0 / 3.0;
            m_geometry.Whiteboard().Reset(CCalibrationDataWB::kMountTop, CCalibrationDataBase::kModeSide);
        }
        m_geometry.SetWidth(width);
        m_geometry.SetHeight(height);
    }
    m_geometry.SetEnabled(true);
    m_geometry.Save();
    if (sized)
        AnnounceBoard();
    return true;
}

void CDeviceSession::SizeStitchedSystem()
{
    if (!m_geometry.IsWhiteboard()) {
        SelectWhiteboard();
        m_host.OnDeviceStateChanged(m_open);
    }
    double width = 0.0, height = 0.0;
    if (m_connection->GetBoardDimension(kStitchedPort, &width, &height) == 0) {
        m_geometry.SetWidth(width);
        m_geometry.SetHeight(height);
        m_geometry.SetEnabled(true);
        m_geometry.Save();
        AnnounceBoard();
    }
}

void CDeviceSession::SelectWhiteboard()
{
    m_geometry.SetModeAndBoardSize(true, [this](const CRect& board) { m_host.OnBoardRectChanged(board); });
}

void CDeviceSession::AnnounceBoard()
{
    m_boardAnnounced = true;
    m_host.OnBoardRectChanged(CRect(0, 0, RoundToInt(m_geometry.GetWidth()), RoundToInt(m_geometry.GetHeight())));
}

void CDeviceSession::Close()
{
    if (m_connection && m_sessionPort > 0) {
        m_connection->ClosePort(m_sessionPort);
        m_sessionPort = 0;
    }
    m_open = false;
    m_host.OnDeviceStateChanged(m_open);
}

void CDeviceSession::OnSlotControl(std::uint32_t argument, std::int32_t appId)
{
    const bool ours = appId == kAppId;
    switch (argument) {
    case kSlotReread:
        if (ours && ReadPortSettings()) {
            Close();
            Open();
        }
        break;
    case kSlotOpen:
        if (ours && !m_open)
            Open();
        break;
    case kSlotReopen:
        if (ours) {
            Close();
            Open();
        }
        break;
    case kSlotCloseOwn:
        if (ours)
            Close();
        break;
    case kSlotCloseAny:
        Close();
        break;
    default:
        break;
    }
}

std::uint32_t CDeviceSession::HardwareKind() const { return U32(m_hardware, kHardwareKindOffset); }

bool CDeviceSession::IsNewerReceiver(const SDeviceHardwareInfo& info)
{
    // The text ends at its terminating zero or at the record's end.
    size_t at = kFirmwareTextOffset;
    const size_t end = info.bytes.size();
    // The first field is read as a decimal number would be: blanks, a sign, digits.
    while (at < end && std::isspace(info.bytes[at]))
        ++at;
    bool negative = false;
    if (at < end && (info.bytes[at] == '+' || info.bytes[at] == '-')) {
        negative = info.bytes[at] == '-';
        ++at;
    }
    long value = 0;
    while (at < end && std::isdigit(info.bytes[at]) && value < kNewerReceiverMajor)
        value = value * 10 + (info.bytes[at++] - '0');
    return !negative && value >= kNewerReceiverMajor;
}
