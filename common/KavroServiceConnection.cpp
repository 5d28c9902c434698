/*
 * Talks to the device service over two pipes: requests and their replies pass on the caller's
 * thread, while event records arrive on a thread of this object. Connect gets a client id from the
 * main pipe, opens the request pipe and waits until the thread has opened the event pipe. The
 * thread then turns records into window messages for the open ports, and the request methods go
 * through Transact. Both sides share the port list and the pen sample route under m_lock. When the
 * event pipe is lost the thread ends by itself, and Connect can build everything anew.
 */
#include "common/KavroServiceConnection.h"

#include "common/DeviceServicePipes.h"
#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ProtocolBuffer.h"
#include "common/protocol/ServiceEventRecord.h"
#include "common/protocol/ServiceReply.h"
#include "common/protocol/ServiceRequest.h"
#include "platform/system/MessageEndpoint.h"
#include "platform/system/NamedPipe.h"
#include "platform/system/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace kavro;
using namespace kavro::protocol;

namespace {

// Registration: six attempts, 300 ms apart.
constexpr int kRegistrationAttempts = 6;
constexpr int kRegistrationPauseMs = 300;
constexpr int kRegistrationReadMs = 5000;
// The event thread gives its own connect half of this, 500 ms.
constexpr int kStartWaitMs = 1000;
// The most the caller waits for the event thread's answer (a thread that never runs).
constexpr int kStartCapMs = 15000;
// A service that stops answering in the middle of a transaction must not hang
// the caller's thread for ever.
constexpr int kTransactionTimeoutMs = 10000;

// Shared by all connections of the process and never set back to false: once one caller asks for
// byte transport, later connects use it too.
std::atomic<bool> g_plainTransport { false };

// Goes through a signed 32-bit value so the sign survives the widening: 0xFFFFFFFF becomes -1, not
// 4294967295.
std::int64_t AsLParam(std::uint32_t value) { return static_cast<std::int32_t>(value); }

} // namespace

CKavroServiceConnection::CKavroServiceConnection(std::string wtsLibrary)
    : m_wts(std::make_unique<CWtsApiBinding>(std::move(wtsLibrary)))
{
}

CKavroServiceConnection::~CKavroServiceConnection()
{
    // The thread may post to the list and write the ring until it has ended:
    // it is stopped and joined, never left running on freed memory.
    StopEventThread();
    // This closes the stop pipe that the thread polls and clears the ports it reads, so it has to
    // come after the join.
    Disconnect();
    m_wts->Unload();
}

bool CKavroServiceConnection::PlainTransport() { return g_plainTransport; }

const SPenSample* CKavroServiceConnection::RingEntry(int index) const { return m_ring.Entry(index); }

// Wakes the thread out of its endless poll with one byte on the stop pipe, then waits for it to
// end. The byte is never read, so the pipe stays readable and the request cannot be missed, even
// if the thread has not reached poll yet. Without a pipe or a thread it does nothing.
void CKavroServiceConnection::StopEventThread()
{
    if (m_stopWrite >= 0) {
        char byte = 1;
        while (::write(m_stopWrite, &byte, 1) < 0 && errno == EINTR) { }
    }
    if (m_thread.joinable())
        m_thread.join();
}

// Releases what one connection used. It must run with the event thread joined, as each caller here
// sees to, because the thread uses m_stopRead without a lock. The port list is emptied as well, so
// ports have to be opened again after a new Connect.
void CKavroServiceConnection::Disconnect()
{
    m_requests.reset();
    if (m_stopRead >= 0)
        ::close(m_stopRead);
    if (m_stopWrite >= 0)
        ::close(m_stopWrite);
    m_stopRead = m_stopWrite = -1;
    {
        std::lock_guard lock(m_lock);
        m_ports.clear();
        m_route = nullptr;
    }
    m_threadEnded = false;
}

bool CKavroServiceConnection::Connect(std::uint32_t* version, bool plainTransport)
{
    // The request for byte transport is remembered even when a connection is already up, but that
    // connection keeps its mode: m_plain is copied from the global only when a new one is built.
    if (plainTransport)
        g_plainTransport = true;
    if (m_connected)
        return true;
    // The previous event thread has ended (or never ran): clean up after it.
    if (m_thread.joinable())
        m_thread.join();
    Disconnect();
    m_plain = g_plainTransport;

    std::optional<SRegistration> registration;
    // The pause comes before a retry, not after a failure, so six failed attempts add 5 x 300 =
    // 1500 ms to the time their connects and reads take.
    for (int attempt = 0; attempt < kRegistrationAttempts && !registration; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kRegistrationPauseMs));
        // The service answers whoever connects; it reads nothing. The user's
        // own service first, then the machine's.
        std::unique_ptr<CPipeConnection> main;
        for (const auto& folder : DeviceServicePipeFolders()) {
            main = CPipeConnection::ConnectToService(folder, kMainPipeName, PipeMode::Message, 1);
            if (main) {
                // The folder that answered is kept, so the request and event pipes are looked for
                // at the same service and not at the other one.
                m_pipeFolder = folder;
                break;
            }
        }
        if (!main)
            continue;
        // Four spare bytes let a message that is a little longer than a reply reach
        // ParseRegistrationReply at its full length.
        std::uint8_t reply[kRegistrationReplySize + 4];
        bool truncated = false;
        ssize_t n = main->Read(reply, sizeof reply, kRegistrationReadMs, &truncated);
        if (n > 0 && !truncated)
            registration = ParseRegistrationReply(reply, static_cast<size_t>(n));
    }
    if (!registration)
        return false;
    m_serviceVersion = registration->version;
    if (version)
        *version = registration->version;

    // The client id from the registration names both private pipes: number 1 carries events,
    // number 0 requests.
    m_eventPipeName = MakeClientPipeName(registration->clientId, 1);
    PipeMode mode = m_plain ? PipeMode::Byte : PipeMode::Message;
    m_requests
        = CPipeConnection::ConnectToService(m_pipeFolder, MakeClientPipeName(registration->clientId, 0), mode, 1000);
    if (!m_requests)
        return false;
    // The stop pipe has to exist before the thread starts, since the thread polls its read end
    // from the first round. O_CLOEXEC keeps both ends out of programs started later.
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) {
        m_requests.reset();
        return false;
    }
    m_stopRead = stop[0];
    m_stopWrite = stop[1];
    {
        std::lock_guard lock(m_startedMutex);
        // Cleared before the thread exists; a true left from an earlier connection would end the
        // wait below at once.
        m_started = false;
    }
    m_threadEnded = false;
    // The folder, the name and the mode are copied into the thread, so it does not read those
    // members while it runs.
    m_thread = std::thread(&CKavroServiceConnection::EventThread, this, m_pipeFolder, m_eventPipeName, m_plain);
    std::unique_lock lock(m_startedMutex);
    // The thread's own connect has its time limit from when the thread runs: on a busy machine the
    // thread may start late, so its answer is awaited rather than a fixed time from here.
    bool started = m_startedSignal.wait_for(lock, std::chrono::milliseconds(kStartCapMs), [&] {
        return m_started || m_threadEnded;
    }) && m_started;
    // The thread takes this mutex to report its result. Joining it in StopEventThread with the
    // mutex still held could leave both waiting for each other.
    lock.unlock();
    if (!started) {
        StopEventThread();
        Disconnect();
        return false;
    }
    m_connected = true;
    return true;
}

// Connects the event pipe, reports the outcome to the waiting Connect and then delivers records
// until it is stopped or the pipe is lost. Only a lost pipe is announced to the port windows, with
// kDeviceLost; a requested stop or a failing poll ends the loop without a message.
void CKavroServiceConnection::EventThread(std::filesystem::path folder, std::string pipeName, bool plain)
{
    // Every pen sample of the program passes here.
    RaiseBurstThreadPriority();
    auto events = CPipeConnection::ConnectToService(
        folder, pipeName, plain ? PipeMode::Byte : PipeMode::Message, kStartWaitMs / 2);
    if (!events) {
        {
            // The flag changes under the mutex so that Connect cannot test it, find it false and
            // then miss the signal.
            std::lock_guard lock(m_startedMutex);
            m_threadEnded = true;
        }
        m_startedSignal.notify_all();
        return;
    }
    {
        std::lock_guard lock(m_startedMutex);
        m_started = true;
    }
    m_startedSignal.notify_all();

    std::vector<std::uint8_t> pending; // byte transport: bytes of an unfinished record
    std::uint8_t buffer[kEventRecordSize * 16];
    bool lost = false;
    for (;;) {
        pollfd fds[2] = { { events->Fd(), POLLIN, 0 }, { m_stopRead, POLLIN, 0 } };
        int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        // The stop pipe is looked at before the events, so records still waiting are left unread
        // once a stop is requested.
        if (r < 0 || fds[1].revents)
            break;
        bool truncated = false;
        // In message mode the buffer is offered with one byte more than a record, so a longer
        // message cannot pass for a record of the right size. The timeout is 0 because poll has
        // done the waiting; a wake-up that yields nothing goes back to poll.
        ssize_t n = events->Read(buffer, plain ? sizeof buffer : kEventRecordSize + 1, 0, &truncated);
        if (n == CPipeConnection::kTimedOut)
            continue;
        if (n == CPipeConnection::kClosed || n == CPipeConnection::kFailed) {
            lost = true;
            break;
        }
        if (!plain) {
            // One message is one record; anything else is not a record.
            if (!truncated && n == static_cast<ssize_t>(kEventRecordSize))
                Dispatch(buffer);
            continue;
        }
        pending.insert(pending.end(), buffer, buffer + n);
        size_t used = 0;
        // Reads of a byte stream need not end at a record's edge. With two and a half records
        // pending, two are dispatched and the half stays at the front for the next read to
        // complete.
        for (; pending.size() - used >= kEventRecordSize; used += kEventRecordSize)
            Dispatch(pending.data() + used);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    }
    events.reset();
    // Cleared before kDeviceLost is posted: a window that answers the message by calling Connect
    // would otherwise be told that the connection is still up.
    m_connected = false;
    if (lost) {
        std::lock_guard lock(m_lock);
        for (const auto& entry : m_ports)
            PostWindowMessage(entry.window, kDeviceLost, 0, 0);
    }
    m_threadEnded = true;
}

// Delivers one record on the event thread. Service notices go to the notify window whatever the
// session's state; everything else goes to the open port named in the record and is dropped while
// the session is not active or when that port is not in the list.
void CKavroServiceConnection::Dispatch(const std::uint8_t* bytes)
{
    auto record = SServiceEventRecord::Decode(bytes, kEventRecordSize);
    if (!record)
        return;
    if (record->message == kNoticeService) {
        if (HWND notify = m_notifyWindow) {
            // A notice may change the ports: no sample goes round it while it waits.
            std::lock_guard lock(m_lock);
            for (auto& entry : m_ports)
                if (entry.window == notify)
                    entry.lastPostedTicket = 0;
            PostWindowMessage(notify, record->message, record->wParam, AsLParam(record->lParam));
        }
        return;
    }
    if (!m_wts->IsSessionActive())
        return;
    std::uint64_t wParam = record->wParam;
    std::int64_t lParam = AsLParam(record->lParam);
    const bool pen = IsPenMessage(record->message);
    SPenSample sample;
    std::uint32_t ticket = 0;
    if (pen) {
        sample.toolId = record->penData.toolId;
        sample.x = record->penData.x;
        sample.y = record->penData.y;
        sample.deviceFlags = static_cast<std::int32_t>(record->penData.aux);
        sample.flags = 0;
        if (record->IsCalibrated()) {
            sample.flags = 1;
            sample.screenX = record->screenX;
            sample.screenY = record->screenY;
        } else {
            // Without calibration the device coordinates stand in for the screen ones, and flags
            // stays 0 so a reader can tell the two cases apart.
            sample.screenX = sample.x;
            sample.screenY = sample.y;
        }
        // The sample is in the ring before its message is posted, so the receiver finds it there.
        // The ring's wParam replaces the record's own, and the ticket is worked into lParam.
        auto posted = m_ring.Write(sample);
        wParam = posted.wParam;
        ticket = posted.ticket;
        lParam = CPenSampleRing::MessageLParam(record->lParam, posted.ticket);
    }
    std::lock_guard lock(m_lock);
    for (auto& entry : m_ports) {
        if (entry.port != static_cast<std::int32_t>(record->port))
            continue;
        // A route that accepts the sample takes the place of the post, and lastPostedTicket stays
        // that of the last message really queued. TryRoute runs under m_lock, so it has to be
        // brief: the request methods wait for the same lock.
        if (pen && m_route && m_routePort == entry.port
            && m_route->TryRoute(record->message, sample, entry.lastPostedTicket))
            break;
        // A failed post leaves the old ticket in place. A message that is not a pen message stores
        // 0, the value ticket starts with.
        if (PostWindowMessage(entry.window, record->message, wParam, lParam))
            entry.lastPostedTicket = ticket;
        break;
    }
}

// Takes the lock that Dispatch holds while it uses the route. Once a call with null from another
// thread has returned, the event thread no longer uses the old route. Opening or closing a port,
// or changing its window, also drops the route, which must then be set again.
void CKavroServiceConnection::SetPenSampleRoute(std::int32_t port, IPenSampleRoute* route)
{
    std::lock_guard lock(m_lock);
    m_routePort = route ? port : 0;
    m_route = route;
}

// Answers from the local list without asking the service, and finds nothing while disconnected
// even if the list still has entries. The entry is returned as a copy, so the caller can use it
// after the lock is released.
std::optional<SOpenPortEntry> CKavroServiceConnection::FindPort(std::int32_t port)
{
    if (!m_connected)
        return std::nullopt;
    std::lock_guard lock(m_lock);
    for (const auto& entry : m_ports)
        if (entry.port == port)
            return entry;
    return std::nullopt;
}

bool CKavroServiceConnection::IsPortOpen(std::int32_t port) { return FindPort(port).has_value(); }

// Sends one request and reads one reply, giving nullopt for any failure on the way. A reply is
// matched to its request by order alone, so calls must not overlap.
std::optional<CProtocolBuffer> CKavroServiceConnection::Transact(const CProtocolBuffer& request, size_t replyCapacity)
{
    // m_requests can be gone while m_connected still holds, because the byte-stream branch below
    // drops it on a bad length or an incomplete body. Requests then fail here, while events keep
    // arriving.
    if (!m_connected || !m_requests)
        return std::nullopt;
    if (!m_requests->Write(request.Data(), request.Size()))
        return std::nullopt;
    std::vector<std::uint8_t> reply(replyCapacity);
    size_t got = 0;
    if (!m_plain) {
        bool truncated = false;
        ssize_t n = m_requests->Read(reply.data(), reply.size(), kTransactionTimeoutMs, &truncated);
        if (n <= 0 || truncated) // a reply longer than the buffer fails the transaction
            return std::nullopt;
        got = static_cast<size_t>(n);
    } else {
        // A byte stream: the header says how long the reply is.
        if (replyCapacity < kHeaderSize || !m_requests->ReadExact(reply.data(), kHeaderSize, kTransactionTimeoutMs))
            return std::nullopt;
        // The first two bytes give the length of the whole reply, low byte first and header
        // included: 0x18 0x00 means 24 bytes.
        size_t size = reply[0] | (reply[1] << 8);
        if (size < kHeaderSize || size > replyCapacity
            || !m_requests->ReadExact(reply.data() + kHeaderSize, size - kHeaderSize, kTransactionTimeoutMs)) {
            m_requests.reset(); // the stream is out of step: no later reply could be trusted
            return std::nullopt;
        }
        got = size;
    }
    if (!IsWellFormedReply(reply.data(), got))
        return std::nullopt;
    return CProtocolBuffer(reply.data(), got);
}

// Common path of the requests that need an open port and answer with a status at offset 4. A port
// that is not open is refused without sending anything, and a missing or too short reply becomes
// kStatusPipeFailure. replyOut is filled whenever a status came, even a failing one, so callers
// test the status before they read further fields.
std::uint32_t CKavroServiceConnection::PortStatusRequest(std::uint16_t code, std::int32_t port,
    std::vector<std::uint32_t> args, size_t replyCapacity, CProtocolBuffer* replyOut)
{
    if (!FindPort(port))
        return kStatusPortNotOpen;
    auto reply = Transact(BuildPortRequest(code, static_cast<std::uint32_t>(port), args), replyCapacity);
    auto status = reply ? reply->U32(4) : std::nullopt;
    if (!status)
        return kStatusPipeFailure;
    if (replyOut)
        *replyOut = std::move(*reply);
    return *status;
}

// For requests whose reply has a yes or no at offset 4. A failed transaction and a plain "no" both
// give false, so callers cannot tell them apart.
bool CKavroServiceConnection::FlagRequest(const CProtocolBuffer& request)
{
    auto reply = Transact(request, 8);
    auto flag = reply ? reply->U32(4) : std::nullopt;
    return flag && *flag != 0;
}

HWND CKavroServiceConnection::SetPortWindow(std::int32_t port, HWND window)
{
    std::lock_guard lock(m_lock);
    for (auto& entry : m_ports) {
        if (entry.port == port) {
            HWND previous = entry.window;
            entry.window = window;
            // The old ticket belongs to a message sent to the previous window and says nothing
            // about the new one. The route is dropped for the same change and has to be set again.
            entry.lastPostedTicket = 0;
            m_route = nullptr;
            return previous;
        }
    }
    return 0;
}

std::uint32_t CKavroServiceConnection::OpenPort(std::int32_t port, HWND window, std::uint32_t eventMask)
{
    // For a port that is already open the window argument is ignored, and a different mask is
    // refused rather than applied. SetPortWindow is the way to change the window.
    if (auto entry = FindPort(port))
        return entry->eventMask == eventMask ? kStatusSuccess : kStatusOpenWithOtherMask;
    auto reply = Transact(
        BuildPortRequest(kOpenPort, static_cast<std::uint32_t>(port), std::vector<std::uint32_t> { eventMask }), 8);
    auto status = reply ? reply->U32(4) : std::nullopt;
    if (!status)
        return kStatusPipeFailure;
    if (*status != 0)
        return *status;
    std::lock_guard lock(m_lock);
    // The port is listed only after the service has agreed, so a record that arrives before this
    // line finds no entry and is dropped by Dispatch.
    m_ports.push_back({ port, eventMask, window });
    m_route = nullptr;
    return kStatusSuccess;
}

std::uint32_t CKavroServiceConnection::ClosePort(std::int32_t port)
{
    if (!FindPort(port))
        return kStatusSuccess;
    auto reply = Transact(BuildPortRequest(kClosePort, static_cast<std::uint32_t>(port)), 8);
    auto status = reply ? reply->U32(4) : std::nullopt;
    if (!status)
        return kStatusPipeFailure;
    std::lock_guard lock(m_lock);
    m_route = nullptr;
    // The entry goes whatever status the service gave, since any answer ends the port's use here.
    // Only a missing or too short reply, handled above, leaves the port listed.
    m_ports.erase(
        std::remove_if(m_ports.begin(), m_ports.end(), [&](const auto& e) { return e.port == port; }), m_ports.end());
    return *status;
}

std::uint32_t CKavroServiceConnection::GetHardwareInfo(std::int32_t port, std::int32_t index, SDeviceHardwareInfo* info)
{
    CProtocolBuffer reply;
    auto status = PortStatusRequest(kGetHardwareInfo, port, { std::uint32_t(index) }, 76, &reply);
    if (status == 0 && info) {
        auto bytes = reply.Slice(8, info->bytes.size());
        std::copy(bytes.begin(), bytes.end(), info->bytes.begin());
    }
    return status;
}

// Gives 0 or 1 and not a status: a closed port, a failed transaction and a "no" from the service
// all come out as 0.
std::uint32_t CKavroServiceConnection::IsFlashUpgradePossible(std::int32_t port, std::int32_t argument)
{
    if (!FindPort(port))
        return 0;
    auto reply = Transact(BuildPortRequest(kIsFlashUpgradePossible, std::uint32_t(port),
                              std::vector<std::uint32_t> { std::uint32_t(argument) }),
        8);
    auto value = reply ? reply->U32(4) : std::nullopt;
    return value && *value != 0 ? 1 : 0;
}

void CKavroServiceConnection::GetCountsPerMeter(std::int32_t port, double* x, double* y)
{
    // The defaults are stored first, so the caller has usable values on every way out.
    if (x)
        *x = kDefaultCountsPerMeter;
    if (y)
        *y = kDefaultCountsPerMeter;
    if (!FindPort(port))
        return;
    auto reply = Transact(BuildPortRequest(kGetCountsPerMeter, std::uint32_t(port)), 24);
    auto rx = reply ? reply->Double(8) : std::nullopt;
    auto ry = reply ? reply->Double(16) : std::nullopt;
    // Both values must have arrived before either is stored, so a read value is never paired with
    // a default.
    if (rx && ry) {
        if (x)
            *x = *rx;
        if (y)
            *y = *ry;
    }
}

std::uint32_t CKavroServiceConnection::DiagnoseHardware(std::int32_t port, std::int32_t argument, std::uint32_t out[3])
{
    CProtocolBuffer reply;
    // The capacity counts the bytes up to the end of the last field: three 32-bit values from
    // offset 8 end at 8 + 3 x 4 = 20. A longer reply would fail the transaction.
    auto status = PortStatusRequest(kDiagnoseHardware, port, { std::uint32_t(argument) }, 20, &reply);
    if (status == 0 && out)
        for (int i = 0; i < 3; ++i)
            out[i] = reply.U32(8 + 4 * i).value_or(0);
    return status;
}

std::uint32_t CKavroServiceConnection::BeginFlashUpgrade(std::int32_t port, std::int32_t argument)
{
    return PortStatusRequest(kBeginFlashUpgrade, port, { std::uint32_t(argument) }, 8);
}

std::uint32_t CKavroServiceConnection::CheckFlashUpgradeStatus(
    std::int32_t port, std::int32_t argument, double* a, double* b, std::int32_t* c, std::int32_t* d)
{
    CProtocolBuffer reply;
    // Two doubles at 8 and 16 and two 32-bit values at 24 and 28 make up the 32 bytes. The outputs
    // are written only on status 0, and a field that did not arrive reads as 0.
    auto status = PortStatusRequest(kCheckFlashUpgradeStatus, port, { std::uint32_t(argument) }, 32, &reply);
    if (status == 0) {
        if (a)
            *a = reply.Double(8).value_or(0.0);
        if (b)
            *b = reply.Double(16).value_or(0.0);
        if (c)
            *c = reply.I32(24).value_or(0);
        if (d)
            *d = reply.I32(28).value_or(0);
    }
    return status;
}

std::uint32_t CKavroServiceConnection::SetPodLocation(std::int32_t port, std::int32_t location)
{
    return PortStatusRequest(kSetPodLocation, port, { std::uint32_t(location) }, 8);
}

std::uint32_t CKavroServiceConnection::SetCalibration(std::int32_t port, std::uint32_t length, const std::uint8_t* data)
{
    if (!FindPort(port))
        return kStatusPortNotOpen;
    // Null data sends an empty block whatever length says, and a longer block is cut to
    // kCalibrationBlockSize.
    size_t n = data ? std::min<size_t>(length, kCalibrationBlockSize) : 0;
    auto reply = Transact(BuildSetCalibrationRequest(std::uint32_t(port), std::span<const std::uint8_t>(data, n)), 8);
    auto status = reply ? reply->U32(4) : std::nullopt;
    return status ? *status : kStatusPipeFailure;
}

// length is in-out: the room in data on entry, the length named by the reply on return. With room
// for 16 bytes and a reply of 40, 16 are copied and length becomes 40, so the caller can see that
// the block was cut. Null data asks for the length alone, and a null length gets nothing but the
// status.
std::uint32_t CKavroServiceConnection::GetCalibration(std::int32_t port, std::uint32_t* length, std::uint8_t* data)
{
    CProtocolBuffer reply;
    auto status = PortStatusRequest(kGetCalibration, port, {}, 12 + kCalibrationBlockSize, &reply);
    if (status == 0 && length) {
        std::uint32_t replyLength = reply.U32(8).value_or(0);
        // Bounded by the caller's capacity and by the bytes that came.
        auto bytes = reply.Slice(12, std::min<size_t>(replyLength, *length));
        if (data)
            std::copy(bytes.begin(), bytes.end(), data);
        *length = replyLength;
    }
    return status;
}

std::uint32_t CKavroServiceConnection::SetMouseMode(std::int32_t port, std::int32_t mode)
{
    return PortStatusRequest(kSetMouseMode, port, { std::uint32_t(mode) }, 8);
}

std::uint32_t CKavroServiceConnection::EnumCalibTable(
    std::int32_t port, std::int32_t index, std::int32_t* a, std::int32_t* b, std::int32_t* c)
{
    CProtocolBuffer reply;
    auto status = PortStatusRequest(kEnumCalibTable, port, { std::uint32_t(index) }, 20, &reply);
    if (status == 0) {
        if (a)
            *a = reply.I32(8).value_or(0);
        if (b)
            *b = reply.I32(12).value_or(0);
        if (c)
            *c = reply.I32(16).value_or(0);
    }
    return status;
}

std::uint32_t CKavroServiceConnection::SetResolution(std::int32_t port, std::int32_t value)
{
    return PortStatusRequest(kSetResolution, port, { std::uint32_t(value) }, 8);
}

std::uint32_t CKavroServiceConnection::SetCalibrationMode(std::int32_t port, std::int32_t mode)
{
    return PortStatusRequest(kSetCalibrationMode, port, { std::uint32_t(mode) }, 8);
}

std::uint32_t CKavroServiceConnection::SetCalibrationParams(std::int32_t port, std::int32_t a, std::int32_t b)
{
    return PortStatusRequest(kSetCalibrationParams, port, { std::uint32_t(a), std::uint32_t(b) }, 8);
}

std::uint32_t CKavroServiceConnection::GetNumCalibrationPoints(std::int32_t port)
{
    // A count, so "not open" is no points rather than the status 7.
    if (!FindPort(port))
        return 0;
    auto reply = Transact(BuildPortRequest(kGetNumCalibrationPoints, std::uint32_t(port)), 8);
    auto count = reply ? reply->U32(4) : std::nullopt;
    return count.value_or(0);
}

std::uint32_t CKavroServiceConnection::GetCalibrationPointGUIPosition(
    std::int32_t port, std::int32_t index, std::uint8_t out[32])
{
    CProtocolBuffer reply;
    auto status = PortStatusRequest(kGetCalibrationPointGUIPosition, port, { std::uint32_t(index) }, 40, &reply);
    if (status == 0 && out) {
        auto bytes = reply.Slice(8, 32);
        // Zeroed first, so a reply with fewer than 32 bytes leaves zeroes at the end and not the
        // caller's old contents.
        std::fill(out, out + 32, 0);
        std::copy(bytes.begin(), bytes.end(), out);
    }
    return status;
}

std::uint32_t CKavroServiceConnection::ComputeCalibration(std::int32_t port, std::int32_t argument)
{
    return PortStatusRequest(kComputeCalibration, port, { std::uint32_t(argument) }, 8);
}

std::uint32_t CKavroServiceConnection::GetHardwareFeatures(
    std::int32_t port, std::int32_t index, std::uint32_t* features)
{
    CProtocolBuffer reply;
    auto status = PortStatusRequest(kGetHardwareFeatures, port, { std::uint32_t(index) }, 12, &reply);
    // The output is touched only on success; on any other status the caller's value stays.
    if (status == 0 && features)
        *features = reply.U32(8).value_or(0);
    return status;
}

std::uint32_t CKavroServiceConnection::GetBoardDimension(std::int32_t port, double* width, double* height)
{
    if (!FindPort(port))
        return kStatusPortNotOpen;
    auto reply = Transact(BuildPortRequest(kGetBoardDimension, std::uint32_t(port)), 24);
    auto status = reply ? reply->U32(4) : std::nullopt;
    auto w = reply ? reply->Double(8) : std::nullopt;
    auto h = reply ? reply->Double(16) : std::nullopt;
    if (status && *status == 0 && w && h) {
        if (width)
            *width = *w;
        if (height)
            *height = *h;
    }
    return kStatusSuccess;
}

std::uint32_t CKavroServiceConnection::SetLEDColorMode(
    std::int32_t port, bool a, bool b, bool c, bool d, std::int32_t value)
{
    if (!FindPort(port))
        return kStatusPortNotOpen;
    auto reply = Transact(BuildSetLEDColorModeRequest(std::uint32_t(port), { a, b, c, d }, value), 8);
    auto status = reply ? reply->U32(4) : std::nullopt;
    return status ? *status : kStatusPipeFailure;
}

std::uint32_t CKavroServiceConnection::SetLEDMode(std::int32_t port, bool flag)
{
    return PortStatusRequest(kSetLEDFlag, port, { flag ? 1u : 0u }, 8);
}

bool CKavroServiceConnection::SetStringSetting(std::u16string_view name, std::u16string_view text)
{
    // Settings belong to no port, so these requests need a connection but no open port.
    return FlagRequest(BuildSetStringSettingRequest(name, text));
}

bool CKavroServiceConnection::SetDwordSetting(std::u16string_view name, std::uint32_t value)
{
    return FlagRequest(BuildSetDwordSettingRequest(name, value));
}

bool CKavroServiceConnection::SetBinarySetting(std::u16string_view name, const std::uint8_t* data, std::int32_t length)
{
    // A negative length must not reach the cast, where it would turn into a huge size. Null data
    // or a length of 0 or less sends an empty value.
    size_t n = data && length > 0 ? static_cast<size_t>(length) : 0;
    return FlagRequest(BuildSetBinarySettingRequest(name, std::span<const std::uint8_t>(data, n)));
}

bool CKavroServiceConnection::GetDwordSetting(std::u16string_view name, std::uint32_t* value)
{
    auto reply = Transact(BuildSettingNameRequest(kGetDwordSetting, name), 12);
    auto found = reply ? reply->U32(4) : std::nullopt;
    auto stored = reply ? reply->U32(8) : std::nullopt;
    if (!found || !stored)
        return false;
    // Stored whenever the reply has both fields, even when it says the setting was not found, so
    // the result has to be checked before the value is used.
    if (value)
        *value = *stored;
    return *found != 0;
}

bool CKavroServiceConnection::GetBinarySetting(std::u16string_view name, std::uint8_t* buffer, std::int32_t length)
{
    auto reply = Transact(BuildSettingNameRequest(kGetBinarySetting, name), 12 + kMaxSettingBinarySize);
    auto found = reply ? reply->U32(4) : std::nullopt;
    if (!found || *found == 0)
        return false;
    if (buffer && length > 0) {
        // Never more than the reply holds, nor than the caller's buffer.
        size_t stored = reply->U32(8).value_or(0);
        // Bytes past the stored ones keep what the caller had: with 4 bytes stored and a buffer of
        // 27, the last 23 stay as they were. The stored length itself is not reported.
        auto bytes = reply->Slice(12, std::min<size_t>({ stored, static_cast<size_t>(length), kMaxSettingBinarySize }));
        std::copy(bytes.begin(), bytes.end(), buffer);
    }
    return true;
}

bool CKavroServiceConnection::GetStringSetting(std::u16string_view name, char16_t* buffer, std::int32_t capacity)
{
    // Twelve bytes precede the text, which takes two bytes per UTF-16 unit with one unit more for
    // a terminator.
    auto reply = Transact(BuildSettingNameRequest(kGetStringSetting, name), 12 + 2 * (kMaxSettingTextLength + 1));
    auto found = reply ? reply->U32(4) : std::nullopt;
    if (!found || *found == 0 || !buffer || capacity <= 0)
        return false;
    size_t length = reply->U32(8).value_or(0);
    std::u16string text = reply->Text(12, std::min<size_t>(length, kMaxSettingTextLength));
    // capacity counts char16_t units with the terminator, so a text of 10 needs 11. One that does
    // not fit is refused and the buffer left untouched, not cut.
    if (text.size() + 1 > static_cast<size_t>(capacity))
        return false;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return true;
}

bool CKavroServiceConnection::DeleteSettingKey(std::u16string_view name)
{
    return FlagRequest(BuildSettingNameRequest(kDeleteSettingKey, name));
}

bool CKavroServiceConnection::DeleteSettingValue(std::u16string_view name)
{
    return FlagRequest(BuildSettingNameRequest(kDeleteSettingValue, name));
}

bool CKavroServiceConnection::IsPortCalibrated(std::int32_t port)
{
    // Sent without looking in the port list, so it can also ask about a port this connection has
    // not opened.
    return FlagRequest(BuildPortRequest(kIsPortCalibrated, std::uint32_t(port)));
}

bool CKavroServiceConnection::SetPortCalibrationString(std::int32_t port, std::u16string_view text)
{
    // A text too long to travel whole is refused rather than sent empty,
    // which would wipe the port's stored calibration.
    auto request = BuildSetPortCalibrationStringRequest(std::uint32_t(port), text);
    return request && FlagRequest(*request);
}

bool CKavroServiceConnection::GetCalibratedRect(std::int32_t port, RECT* out)
{
    // Cleared before the request, so after a failure the caller holds an empty rectangle and not
    // an old one.
    if (out)
        *out = RECT {};
    auto reply = Transact(BuildPortRequest(kGetCalibratedRect, std::uint32_t(port)), 24);
    auto found = reply ? reply->U32(4) : std::nullopt;
    if (!found || *found == 0)
        return false;
    if (out) {
        out->left = reply->I32(8).value_or(0);
        out->top = reply->I32(12).value_or(0);
        out->right = reply->I32(16).value_or(0);
        out->bottom = reply->I32(20).value_or(0);
    }
    return true;
}

void CKavroServiceConnection::SetScreenSize(std::int32_t port, std::int32_t width, std::int32_t height)
{
    // The answer is not used, but it still has to be read: left in the pipe, it would be taken for
    // the reply to the next request.
    Transact(BuildPortRequest(kSetScreenSize, std::uint32_t(port),
                 std::vector<std::uint32_t> { std::uint32_t(width), std::uint32_t(height) }),
        8);
}

// Swapped in one step because the event thread reads this window without taking m_lock; the
// previous window is returned.
HWND CKavroServiceConnection::SetNotifyWindow(HWND window) { return m_notifyWindow.exchange(window); }
