#pragma once
// Window messages between the processes of the user's session. Each process
// that has windows runs one endpoint: a Unix stream socket named after its
// process id in EndpointDirectory(), a folder only the user can enter (the
// socket itself is 0600, and every connection's peer user is checked with
// SO_PEERCRED). A window handle names its owning process (CSessionHandles), so
// posting to a handle of another process writes a message frame on the one
// connection this process keeps open to that process's endpoint; what the
// receiver's socket does not take at once waits in the connection's backlog,
// written out by a thread of its own, so a post never waits on a busy
// receiver and never overtakes an earlier one. A sent message connects anew,
// writes its frame and waits, with a time-out, for the one reply frame.
//
// The endpoint's thread serves every connection at once, so a peer slow to
// finish a frame holds up no other, and hands each arriving message to the
// deliverer that the window layer installs; the deliverer queues it for the
// window's UI thread.
// This layer knows no windows: it checks only that the handle belongs to this
// process. WM_COPYDATA (0x4A) carries its bytes in the frame; the deliverer
// gives the window a local COPYDATASTRUCT over them.
//
// Frame (little-endian, written field by field):
//    0 u32 magic 0x314D564B ("KVM1")   4 u16 kind (1 posted, 2 sent)
//    6 u16 flags (bit 0: carries data) 8 u32 window handle
//   12 u32 message                    16 u64 wParam
//   24 i64 lParam                     32 u64 data tag (COPYDATASTRUCT::dwData)
//   40 u32 data length                44 data (at most kMaxFrameData bytes)
// Reply to a sent message: u32 magic 0x3152564B ("KVR1"), u32 0, i64 result.
// See docs/ipc.md.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace kavro {

struct SWindowMessage {
    std::uint32_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    bool hasData = false; // WM_COPYDATA: the bytes below travel with it
    std::uint64_t dataTag = 0; // COPYDATASTRUCT::dwData
    std::vector<std::uint8_t> data;

    bool operator==(const SWindowMessage&) const = default;
};

// A message without data, as PostMessage and SendMessage pass it.
SWindowMessage MakeWindowMessage(std::uint32_t hwnd, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
// WM_COPYDATA (0x4A) from the window `from` with the bytes of a COPYDATASTRUCT.
SWindowMessage MakeCopyDataMessage(
    std::uint32_t hwnd, std::uint32_t from, std::uint64_t dataTag, const void* bytes, size_t size);

inline constexpr std::uint32_t kMessageFrameMagic = 0x314D564B;
inline constexpr std::uint32_t kReplyFrameMagic = 0x3152564B;
inline constexpr size_t kMessageFrameHeaderSize = 44;
inline constexpr size_t kReplyFrameSize = 16;
inline constexpr size_t kMaxFrameData = 4u << 20;
inline constexpr int kDefaultSendTimeoutMs = 5000;

struct SMessageFrame {
    SWindowMessage message;
    bool isSent = false;
};

std::vector<std::uint8_t> EncodeMessageFrame(const SWindowMessage& message, bool isSent);
// nullopt unless exactly one well-formed frame of size bytes.
std::optional<SMessageFrame> ParseMessageFrame(const std::uint8_t* bytes, size_t size);
// The data length a header announces; nullopt for a header that is not a frame's.
std::optional<size_t> FrameDataLength(const std::uint8_t* header, size_t size);

// Called once with the window procedure's result of a sent message; any thread
// may call it. Calls after the first are ignored.
using MessageReply = std::function<void(std::int64_t result)>;
// Receives a message for a window of this process. reply is empty for a posted
// message. Returns false when the window does not exist (a sent message is
// then answered with 0 at once).
using MessageDeliverer = std::function<bool(SWindowMessage&& message, MessageReply reply)>;

class CMessageEndpoint {
public:
    static CMessageEndpoint& Instance();
    ~CMessageEndpoint();

    // Creates this process's socket and starts the receiving thread. False when
    // the socket cannot be made (the folder cannot be made private, say).
    // Starting again only replaces the deliverer.
    bool Start(MessageDeliverer deliverer);
    // Stops the thread and removes the socket; sent messages waiting for a
    // reply are answered with 0 when their reply is dropped.
    void Stop();
    bool IsRunning() const;

    // Hands a message for a local window to the deliverer as if it had arrived
    // (used to post to local handles from layers below the window layer).
    bool DeliverLocal(SWindowMessage&& message);

    // KAVRO_ENDPOINT_DIR, else "endpoints" in ObjectDirectory().
    static std::filesystem::path EndpointDirectory();
    static std::filesystem::path EndpointPathOf(pid_t pid);

private:
    CMessageEndpoint() = default;
    struct SState;
    std::shared_ptr<SState> State() const;
    mutable std::mutex m_mutex; // guards m_state: other threads post while the UI thread starts or stops
    std::shared_ptr<SState> m_state;
};

// Posts to a window of another process; false when its process has no
// endpoint, or its receiver has left more than its backlog holds untaken.
bool PostRemoteMessage(const SWindowMessage& message);
// Sends to a window of another process and waits at most timeoutMs for the
// result; nullopt on failure or time-out.
std::optional<std::int64_t> SendRemoteMessage(const SWindowMessage& message, int timeoutMs = kDefaultSendTimeoutMs);

// Posts to any window of the session: a window of this process goes to the
// installed deliverer, any other through its process's endpoint. This is what
// layers below the window layer (the device-service client, inter-application
// commands) use.
bool PostWindowMessage(std::uint32_t hwnd, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);

} // namespace kavro
