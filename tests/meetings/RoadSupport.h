/*
 * Puts a CNetworkSession among in-memory collaborators, so a test can drive it through the Qt
 * event loop and read back what it did. SParticipant hands its settings and display to the
 * session, points the settings at a loopback port and registers the owner as callback; what the
 * session then shows, asks or reports ends up in the recorders' public fields. A test pumps events
 * with WaitFor until a recorded value appears, or with Settle before asserting that none did. Both
 * pump the calling thread's events, so the application object must already exist.
 */
#pragma once
// What the meeting road tests share: the stand-in server and a proxy run as
// child processes on loopback, a recording owner, settings from a map and a
// recording display. Waits are bounded and only wait for events; no test
// measures time.

#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/tests/RelliumProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavro::meetings::road {

using Bytes = std::vector<uint8_t>;

// Returns the predicate's last value, not whether time ran out, so a condition met in the final
// round still counts. The predicate runs at least twice and must bear repeating.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 15000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Lets already-queued events run (a few rounds), for checking that
// something did not happen.
inline void Settle()
{
    // Several rounds, because an event handled in one may queue another for the next.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A port nobody listens on right now.
inline uint16_t FreePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe stops listening when it goes out of scope, so the
    // number is free but not reserved.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

using testing::CChildProcess;
using testing::CRelliumProcess;

// Keys are "section/name", with a separate map per kind: a value stored as int is not found by
// ReadString. A missing key leaves the caller's value untouched, so its default stands.
class CMapSettings : public IMeetingSettings {
public:
    void ReadInt(const std::u16string& section, const std::u16string& name, int& value) override
    {
        auto it = ints.find(section + u"/" + name);
        if (it != ints.end())
            value = it->second;
    }
    void ReadString(const std::u16string& section, const std::u16string& name, std::u16string& value) override
    {
        auto it = strings.find(section + u"/" + name);
        if (it != strings.end())
            value = it->second;
    }
    std::u16string ReadProtectedString(const std::u16string& section, const std::u16string& name) override
    {
        auto it = secrets.find(section + u"/" + name);
        return it == secrets.end() ? std::u16string() : it->second;
    }
    void Set(const std::u16string& name, int v) { ints[u"Board Options/" + name] = v; }
    void Set(const std::u16string& name, const std::u16string& v) { strings[u"Board Options/" + name] = v; }
    void SetSecret(const std::u16string& name, const std::u16string& v) { secrets[u"Board Options/" + name] = v; }

    std::map<std::u16string, int> ints;
    std::map<std::u16string, std::u16string> strings;
    std::map<std::u16string, std::u16string> secrets;
};

class CRecordingDisplay : public IConnectionStatusDisplay {
public:
    void ShowStatus(const std::u16string&) override { ++shown; }
    void SetStatusStep(EConnectionStep step, int, int) override { steps.push_back(step); }
    void CloseStatus() override { ++closed; }
    void ShowMessage(const std::u16string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::u16string& question) override
    {
        // Recorded before the hook runs, so the hook can already look at the question.
        questions.push_back(question);
        // A question box runs the event loop until the person answers.
        if (whileAsked)
            whileAsked();
        // Read after the hook, which may therefore still change the reply.
        return answer;
    }
    bool answer = true;
    std::vector<std::u16string> questions;
    std::function<void()> whileAsked;
    int shown = 0;
    int closed = 0;
    std::vector<EConnectionStep> steps;
    std::vector<std::u16string> messages;
};

// The owner of a session as the tests see it: every call in order, every
// message passed on (type byte first), and the reason the session gave at
// the moment it reported the lost connection.
class CRecordingOwner : public INetworkSessionCallbackInterface {
public:
    void OnConnected() override { calls.push_back("connected"); }
    void OnLoggedIn(bool) override { calls.push_back("loggedin"); }
    void OnMeetingReady() override { calls.push_back("ready"); }
    void OnConnectionLost() override
    {
        calls.push_back("lost");
        // Taken inside the callback, since the session's reason may differ by the time the test
        // looks; -1 also stands for no session set.
        reasonAtLost = session ? session->GetDisconnectReason() : -1;
    }
    void OnSessionClosing() override { calls.push_back("closing"); }
    bool UploadInitialData() override
    {
        calls.push_back("upload");
        return uploadResult;
    }
    void GetBoardRect(SSessionRect& rect) override { rect = board; }
    void SetSessionBoardRect(const SSessionRect& rect) override { receivedBoard = rect; }
    void OnUserIdAssigned(int32_t id) override
    {
        userId = id;
        calls.push_back("userid");
    }
    // Keeps the low 16 bits: an assigned id of 65537 would come back as 1.
    uint16_t GetUserId() override { return static_cast<uint16_t>(userId); }
    void OnSessionMessage(uint8_t type, int32_t payloadLength, const uint8_t* payload, const uint16_t* length) override
    {
        Bytes m { type };
        m.insert(m.end(), payload, payload + payloadLength);
        // The reported length counts the type byte, payloadLength does not: a 4-byte payload must
        // come with 5. The flag stays set after one mismatch.
        if (*length != m.size())
            lengthMismatch = true;
        messages.push_back(std::move(m));
    }
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined; high 1 and low 2
    // give 4294967298.
    void SetSessionTimes(uint32_t low, uint32_t high) override { startTime = (uint64_t(high) << 32) | low; }
    void OnMeetingListReceived() override { calls.push_back("list"); }
    void OnMeetingEnded(int32_t, bool archived) override
    {
        calls.push_back("ended");
        endedArchived = archived;
    }
    void OnPageRequested(int32_t pageId, int32_t, int32_t, int32_t, int32_t) override { pages.push_back(pageId); }
    void OnPageListDone() override { calls.push_back("pagesdone"); }

    bool Called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
    size_t Count(const std::string& name) const { return std::count(calls.begin(), calls.end(), name); }
    // Searches from the newest back. The pointer goes into messages, so the next recorded message
    // may invalidate it.
    const Bytes* LastOfType(uint8_t type) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if ((*it)[0] == type)
                return &*it;
        return nullptr;
    }

    CNetworkSession* session = nullptr;
    std::vector<std::string> calls;
    std::vector<Bytes> messages;
    std::vector<int32_t> pages;
    int32_t userId = 0;
    int32_t reasonAtLost = -1;
    bool uploadResult = true;
    bool endedArchived = false;
    bool lengthMismatch = false;
    SSessionRect board { 0, 0, 1280, 800 };
    SSessionRect receivedBoard;
    uint64_t startTime = 0;
};

// One participant: settings, display, owner and session together.
struct SParticipant {
    explicit SParticipant(uint16_t serverPort)
        : session(&settings, &display)
    {
        settings.Set(u"HostServer", u"127.0.0.1");
        settings.Set(u"LocalServerPort", serverPort);
        settings.Set(u"HostServerPort", serverPort);
        settings.Set(u"JoinServer", u"127.0.0.1");
        settings.Set(u"JoinServerPort", serverPort);
        owner.session = &session;
        session.SetCallback(&owner);
    }
    // The session comes last: it is built after the objects it points to and destroyed before
    // them. Those pointers also mean a participant must not be copied or moved.
    CMapSettings settings;
    CRecordingDisplay display;
    CRecordingOwner owner;
    CNetworkSession session;
};

} // namespace kavro::meetings::road
