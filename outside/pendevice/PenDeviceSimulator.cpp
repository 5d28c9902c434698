/*
 * Plays pen scripts as if receivers had sent them. Command lists come from the script, when a port
 * opens, or line by line from a control socket; they go through a queue to the player thread, or
 * straight out when nothing is playing, and Post delivers each message to the port's window.
 * m_queueLock guards the queue and the stop and playing flags, m_lock the receivers and ports;
 * where both are held, m_queueLock is taken first. For self-calibrating receivers the order is key
 * and calibration mode, nine taps, compute, then selecting the table with SetResolution.
 */
#include "outside/pendevice/PenDeviceSimulator.h"

#include "platform/system/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kavro::pendevice {

namespace {

    // No text means the single port 0, but a text without a valid number gives an empty set, so no
    // port can be opened. Base 0 accepts hexadecimal: "1,0x10,300,abc" gives ports 1 and 16. Text
    // after a number is ignored.
    std::set<int> ParseReceivers(const char* text)
    {
        std::set<int> ports;
        if (!text || !*text) {
            ports.insert(0);
            return ports;
        }
        std::stringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) {
            char* end = nullptr;
            long port = std::strtol(item.c_str(), &end, 0);
            if (end != item.c_str() && port >= 0 && port <= 255)
                ports.insert(static_cast<int>(port));
        }
        return ports;
    }

    // Stricter than the receiver list: the whole text must be a number that fits 32 bits,
    // otherwise the default 0x3 holds. "0x10" gives 16, "5x" gives 3.
    std::uint32_t ParseFeatures(const char* text)
    {
        if (!text || !*text)
            return 0x3;
        char* end = nullptr;
        unsigned long value = std::strtoul(text, &end, 0);
        return (end && *end == '\0' && value <= 0xFFFFFFFFul) ? static_cast<std::uint32_t>(value) : 0x3;
    }

    // The targets of the receiver's own calibration: the nine targets the
    // calibration screens show for receivers the computer calibrates, in the
    // same order (column by column), so one run of taps calibrates either kind.
    constexpr std::uint32_t kCalibrationPoints = 9;
    // Fractions of the screen's width and height, not pixels.
    constexpr double kColumns[3] = { 0.15, 0.5, 0.85 };
    constexpr double kRows[3] = { 0.1, 0.5, 0.9 };

    // Screen width and height of a table key: width << 20 | height << 8.
    std::uint32_t KeyWidth(std::uint32_t key) { return key >> 20; }
    // 1920 x 1080 is the key 0x78043800: the top 12 bits give 1920, the next 12 give 1080. The low
    // 8 bits play no part in either.
    std::uint32_t KeyHeight(std::uint32_t key) { return (key >> 8) & 0xFFF; }

    // Largest script file read; a longer one is not played.
    constexpr std::streamsize kMaxScriptFileSize = 16 << 20;

    // Gives an empty text for a missing, unreadable or too long file alike, which Open then takes
    // as no script.
    std::string ReadScriptFile(const char* path)
    {
        if (!path || !*path)
            return {};
        std::ifstream in(path, std::ios::binary);
        std::string text;
        char chunk[65536];
        // The last chunk is usually short: read then reports failure although bytes arrived, so
        // gcount decides whether there is something left to append.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            text.append(chunk, static_cast<size_t>(in.gcount()));
            if (static_cast<std::streamsize>(text.size()) > kMaxScriptFileSize)
                return {};
        }
        return text;
    }

} // namespace

// Built at the first call, and the environment is read only then; later changes to the variables
// or to the script file have no effect.
CPenDeviceSimulator& CPenDeviceSimulator::Instance()
{
    static CPenDeviceSimulator simulator;
    return simulator;
}

CPenDeviceSimulator::CPenDeviceSimulator()
{
    m_receivers = ParseReceivers(std::getenv("KAVRO_PENDEVICE_RECEIVERS"));
    m_scriptText = ReadScriptFile(std::getenv("KAVRO_PENDEVICE_SCRIPT"));
    const char* stamp = std::getenv("KAVRO_PENDEVICE_STAMP");
    m_stamp = stamp && std::strcmp(stamp, "1") == 0;
    m_features = ParseFeatures(std::getenv("KAVRO_PENDEVICE_FEATURES"));
    // Started after the settings above are in place, because the threads use them.
    m_player = std::thread([this] { PlayerLoop(); });
    if (const char* control = std::getenv("KAVRO_PENDEVICE_CONTROL"); control && *control)
        m_control = std::thread([this, path = std::string(control)] { ControlLoop(path); });
}

CPenDeviceSimulator::~CPenDeviceSimulator()
{
    {
        std::lock_guard lock(m_queueLock);
        // Set under the lock, so the player cannot check the flag, miss the change and then sleep
        // through the notification. The control thread is not woken; it sees the flag after its
        // poll of at most 100 ms.
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    if (m_player.joinable())
        m_player.join();
    if (m_control.joinable())
        m_control.join();
}

// Affects later opens only: a port that is already open stays open even when it is no longer in
// the set.
void CPenDeviceSimulator::SetReceivers(const std::set<int>& ports)
{
    std::lock_guard lock(m_lock);
    m_receivers = ports;
}

// The commands go to defaultPort until a Port command in the list names another. Lists are played
// one after the other in the order they were queued.
void CPenDeviceSimulator::Play(std::vector<SPenScriptCommand> commands, int defaultPort)
{
    {
        std::lock_guard lock(m_queueLock);
        m_queue.emplace_back(std::move(commands), defaultPort);
    }
    m_queueChanged.notify_all();
}

// Sends the whole list or nothing: each refusal comes before the first message, so after false the
// caller can queue the same list without doubling a sample.
bool CPenDeviceSimulator::PlayAtOnce(const std::vector<SPenScriptCommand>& commands, int port)
{
    // A receiver sends a sample the moment it has it: a line without waits, with nothing playing
    // before it, goes out on this thread rather than after a hand-over to the player, which on a
    // busy machine can wait for a core as long as the whole rest of the road.
    if (std::any_of(commands.begin(), commands.end(),
            [](const SPenScriptCommand& c) { return c.kind == SPenScriptCommand::Kind::Wait; }))
        return false;
    // Held while posting, so that nothing queued later overtakes these.
    std::lock_guard lock(m_queueLock);
    // An empty queue is not enough, since the player takes a list out of the queue before playing
    // it.
    if (m_stopping || m_playing || !m_queue.empty())
        return false;
    for (const auto& command : commands) {
        if (command.kind == SPenScriptCommand::Kind::Port)
            port = command.port;
        else
            Post(port, command);
    }
    return true;
}

// Waits until the queue is empty and the list last taken from it has been played to its end.
void CPenDeviceSimulator::WaitIdle()
{
    std::unique_lock lock(m_queueLock);
    m_queueChanged.wait(lock, [this] { return m_queue.empty() && !m_playing; });
}

void CPenDeviceSimulator::PlayerLoop()
{
    // A receiver sends its samples on time whatever the machine does.
    RaiseBurstThreadPriority();
    std::unique_lock lock(m_queueLock);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        auto [commands, port] = std::move(m_queue.front());
        m_queue.pop_front();
        // Set under the same lock as the removal, so no other thread can see an empty queue and no
        // playing while a list is still to be sent.
        m_playing = true;
        // Released while playing, so that new lists can be queued meanwhile and the waits below
        // can take the lock themselves.
        lock.unlock();
        for (const auto& command : commands) {
            if (command.kind == SPenScriptCommand::Kind::Port) {
                port = command.port;
            } else if (command.kind == SPenScriptCommand::Kind::Wait) {
                std::unique_lock waitLock(m_queueLock);
                // Sleeps on the condition rather than on the clock, so that the destructor can cut
                // a long wait short. A newly queued list also wakes it, but the predicate sends it
                // back to wait for the rest of the time.
                if (m_queueChanged.wait_for(
                        waitLock, std::chrono::milliseconds(command.waitMs), [this] { return m_stopping; }))
                    return;
            } else {
                Post(port, command);
            }
        }
        lock.lock();
        m_playing = false;
        // Wakes WaitIdle, which shares this condition with the player.
        m_queueChanged.notify_all();
    }
}

// The window is called with m_lock held, so Close waits for a message under way, and once it has
// returned the old window gets no more.
void CPenDeviceSimulator::Post(int port, const SPenScriptCommand& command)
{
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    // Commands for a port that is not open are dropped without an error, and a script goes on past
    // them.
    if (it == m_ports.end() || !it->second.open || !it->second.window)
        return;
    if (command.message >= 0x8001 && command.message <= 0x8003) {
        WBPenData pen;
        pen.toolId = command.toolId;
        pen.x = command.x;
        pen.y = command.y;
        Port& state = it->second;
        // While calibrating, the window gets raw positions, and only message 0x8003 adds a tap.
        if (CalibratesItself() && state.calibrating) {
            if (command.message == 0x8003)
                state.taps.push_back({ command.x, command.y });
        } else if (CalibratesItself() && state.selectedKey != 0) {
            auto table = state.tables.find(state.selectedKey);
            if (table != state.tables.end()) {
                // Map gives fractions of the screen, the key turns them into pixels: 0.5, 0.5
                // under a 1920 x 1080 key becomes 960, 540. Without a selected table the raw
                // position goes out.
                const auto relative = table->second.Map(command.x, command.y);
                pen.x = relative.x * KeyWidth(state.selectedKey);
                pen.y = relative.y * KeyHeight(state.selectedKey);
            }
        }
        if (m_stamp) {
            timespec now {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // Nanoseconds of the monotonic clock, split over the two reserved fields: 5 s is
            // 5,000,000,000, sent as 1 in reserved28 and 705,032,704 in reserved4.
            auto ns = static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
            pen.reserved4 = static_cast<std::uint32_t>(ns);
            pen.reserved28 = static_cast<std::uint32_t>(ns >> 32);
        }
        // The pen data lives on this stack frame, so its address is good only until the call
        // returns.
        it->second.window->PostDeviceMessage(command.message, reinterpret_cast<std::uintptr_t>(&pen), port);
    } else if (command.message == 0x8007) {
        // A lost device is reported with its port, as the pen messages are: the front end
        // forgets that port and opens it again, and a port it cannot name stays dead.
        it->second.window->PostDeviceMessage(command.message, command.wParam, port);
    } else {
        it->second.window->PostDeviceMessage(command.message, command.wParam, command.lParam);
    }
}

// Serves one client at a time, reading lines and answering each with "ok" or "error". Other
// clients wait in the listen queue until the present one leaves.
void CPenDeviceSimulator::ControlLoop(std::string path)
{
    RaiseBurstThreadPriority();
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero in sun_path; a longer one means no control
    // socket at all.
    if (listener < 0 || path.size() >= sizeof addr.sun_path) {
        if (listener >= 0)
            ::close(listener);
        return;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // The user's own socket, without a umask change that other threads' files would take.
    bool ok = ::fchmod(listener, 0600) == 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::listen(listener, 4) == 0;
    if (!ok) {
        ::close(listener);
        return;
    }
    auto stopping = [this] {
        std::lock_guard lock(m_queueLock);
        return m_stopping;
    };
    int client = -1;
    std::string pending;
    bool discarding = false; // inside a line that was too long
    int currentPort = 0;
    while (!stopping()) {
        pollfd p { client >= 0 ? client : listener, POLLIN, 0 };
        // The timeout brings the loop back to the stop check at least every 100 ms even when
        // nobody connects or writes.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        if (client < 0) {
            client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            // The kernel supplies the peer's user id; a client of another user is dropped before a
            // byte is read from it.
            ucred cred {};
            socklen_t len = sizeof cred;
            if (client >= 0
                && (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())) {
                ::close(client);
                client = -1;
            }
            // Each connection starts afresh, so half a line from the last client is not joined to
            // the first line of this one. Its port is the lowest receiver until a line names
            // another.
            pending.clear();
            discarding = false;
            std::lock_guard lock(m_lock);
            currentPort = m_receivers.empty() ? 0 : *m_receivers.begin();
            continue;
        }
        char chunk[4096];
        ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) {
            ::close(client);
            client = -1;
            continue;
        }
        // A line may arrive in pieces or several at once, so pending carries the unfinished part
        // over to the next read.
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (!discarding)
                    pending += chunk[i];
                // A line of exactly kMaxLineLength still counts. A longer one is dropped up to its
                // newline and then answered with a single "error".
                if (pending.size() > CPenScript::kMaxLineLength) {
                    pending.clear();
                    discarding = true;
                }
                continue;
            }
            auto commands = discarding ? std::nullopt : CPenScript::ParseLine(pending);
            // "ok" means the line was understood and sent or queued, not that it has finished
            // playing or that its port was open.
            const char* answer = commands ? "ok\n" : "error\n";
            if (commands) {
                // "port" holds for the later lines of the same connection.
                int port = currentPort;
                // The line itself still starts on the port held before it, as its own Port
                // commands are followed again while it plays; the last of them becomes the start
                // of the next line.
                for (const auto& c : *commands)
                    if (c.kind == SPenScriptCommand::Kind::Port)
                        currentPort = c.port;
                if (!PlayAtOnce(*commands, port))
                    Play(std::move(*commands), port);
            }
            ::send(client, answer, std::strlen(answer), MSG_NOSIGNAL);
            pending.clear();
            discarding = false;
        }
    }
    if (client >= 0)
        ::close(client);
    ::close(listener);
    ::unlink(path.c_str());
}

// Opening an open port again replaces its window and plays the script once more. A null window is
// accepted, but then nothing is delivered.
WBRESULT CPenDeviceSimulator::Open(WB_PORTe port, IWBPortWindow* window)
{
    std::string script;
    {
        std::lock_guard lock(m_lock);
        if (!m_receivers.count(port))
            return WB_ERROR_NO_RECEIVER;
        auto& state = m_ports[port];
        state.open = true;
        state.window = window;
        // Copied so that parsing and Play run after m_lock is released; Play takes m_queueLock,
        // which must not be taken while m_lock is held.
        script = m_scriptText;
    }
    if (!script.empty()) {
        auto parsed = CPenScript::Parse(script);
        // A script with an error in any line is not played at all, not even up to that line, and
        // the port opens all the same.
        if (parsed.errorLine == 0)
            Play(std::move(parsed.commands), port);
    }
    return WB_OK;
}

// Clears only the open flag and the window. The calibration block, tables and selected key remain,
// so the port finds them again when it is reopened.
WBRESULT CPenDeviceSimulator::Close(WB_PORTe port)
{
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    if (it != m_ports.end()) {
        it->second.open = false;
        it->second.window = nullptr;
    }
    return WB_OK;
}

bool CPenDeviceSimulator::IsOpen(WB_PORTe port)
{
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    return it != m_ports.end() && it->second.open;
}

bool CPenDeviceSimulator::HasReceiver(WB_PORTe port)
{
    std::lock_guard lock(m_lock);
    return m_receivers.count(port) > 0;
}

// Replaces the stored block as a whole. Length 0 empties it, and bytes may then be null.
WBRESULT CPenDeviceSimulator::SetCalibration(WB_PORTe port, std::uint32_t length, const std::uint8_t* bytes)
{
    if (length > 2048 || (length && !bytes))
        return WB_ERROR_BAD_ARGUMENT;
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return WB_ERROR_NOT_OPEN;
    it->second.calibration.assign(bytes, bytes + length);
    return WB_OK;
}

WBRESULT CPenDeviceSimulator::GetCalibration(WB_PORTe port, std::uint32_t* length, std::uint8_t* buffer)
{
    if (!length || !buffer)
        return WB_ERROR_BAD_ARGUMENT;
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return WB_ERROR_NOT_OPEN;
    auto& block = it->second.calibration;
    // Copies no more than the caller's buffer holds and reports just that: a capacity of 100 with
    // a block of 300 gives 100 bytes and the result WB_OK.
    std::uint32_t n = std::min<std::uint32_t>(*length, static_cast<std::uint32_t>(block.size()));
    if (n != 0)
        std::memcpy(buffer, block.data(), n);
    *length = n;
    return WB_OK;
}

std::uint32_t CPenDeviceSimulator::CalibrationPointCount() { return kCalibrationPoints; }

CReceiverTable::SPoint CPenDeviceSimulator::CalibrationPoint(std::uint32_t index)
{
    // Index 5 is column 5 / 3 = 1 and row 5 % 3 = 2, so 0.5, 0.9. The remainder keeps any index
    // inside the two arrays.
    return { kColumns[(index / 3) % 3], kRows[index % 3] };
}

WBRESULT CPenDeviceSimulator::SetCalibrationMode(WB_PORTe port, std::uint32_t mode)
{
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return WB_ERROR_NOT_OPEN;
    if (!CalibratesItself())
        return WB_ERROR_BAD_ARGUMENT;
    it->second.calibrating = mode != 0;
    // Taps are dropped on leaving the mode as well as on entering it, so ComputeCalibration has to
    // be called before the mode is switched off.
    it->second.taps.clear();
    return WB_OK;
}

WBRESULT CPenDeviceSimulator::SetCalibrationParams(WB_PORTe port, std::uint32_t, std::uint32_t key)
{
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return WB_ERROR_NOT_OPEN;
    // A key without width or height is refused: mapped positions are multiplied by both and would
    // collapse to 0. It also leaves 0 free to mean that no key was set.
    if (!CalibratesItself() || KeyWidth(key) == 0 || KeyHeight(key) == 0)
        return WB_ERROR_BAD_ARGUMENT;
    it->second.calibrationKey = key;
    return WB_OK;
}

WBRESULT CPenDeviceSimulator::ComputeCalibration(WB_PORTe port)
{
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return WB_ERROR_NOT_OPEN;
    Port& state = it->second;
    // One tap for each target, the latest ones counting.
    if (!CalibratesItself() || state.calibrationKey == 0 || state.taps.size() < kCalibrationPoints)
        return WB_ERROR_BAD_ARGUMENT;
    // With ten taps the first is left out. The order matters, because tap i is paired with target
    // i in the fit.
    std::vector<CReceiverTable::SPoint> taps(state.taps.end() - kCalibrationPoints, state.taps.end());
    std::vector<CReceiverTable::SPoint> targets;
    for (std::uint32_t i = 0; i < kCalibrationPoints; ++i)
        targets.push_back(CalibrationPoint(i));
    auto table = CReceiverTable::Fit(taps, targets);
    if (!table)
        return WB_ERROR_BAD_ARGUMENT;
    // A new calibration for the same key replaces the old table. It does not select the key;
    // SetResolution does that.
    state.tables.insert_or_assign(state.calibrationKey, *table);
    return WB_OK;
}

WBRESULT CPenDeviceSimulator::EnumCalibTable(
    WB_PORTe port, std::uint32_t index, std::uint32_t* key, std::uint32_t* count)
{
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return WB_ERROR_NOT_OPEN;
    // The count is filled in even when the index is past the end, so a caller can learn it from a
    // failing call, for instance when there are no tables yet.
    const auto& tables = it->second.tables;
    *count = static_cast<std::uint32_t>(tables.size());
    if (index >= tables.size())
        return WB_ERROR_BAD_ARGUMENT;
    *key = std::next(tables.begin(), static_cast<std::ptrdiff_t>(index))->first;
    return WB_OK;
}

WBRESULT CPenDeviceSimulator::SetResolution(WB_PORTe port, std::uint32_t key)
{
    std::lock_guard lock(m_lock);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return WB_ERROR_NOT_OPEN;
    // Only a key with a computed table can be selected, and a refused key leaves the earlier
    // selection in force.
    if (!it->second.tables.count(key))
        return WB_ERROR_BAD_ARGUMENT;
    it->second.selectedKey = key;
    return WB_OK;
}

} // namespace kavro::pendevice
