#pragma once
// Stands in for a program's window layer: installs the session endpoint's
// deliverer and keeps every message for the test to take in order.

#include "platform/system/MessageEndpoint.h"
#include "platform/system/SessionHandles.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

class CMessageInbox {
public:
    CMessageInbox()
    {
        kavro::CMessageEndpoint::Instance().Start([this](kavro::SWindowMessage&& m, kavro::MessageReply reply) {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(std::move(m));
            m_arrived.notify_all();
            if (reply)
                reply(1);
            return true;
        });
    }
    ~CMessageInbox() { kavro::CMessageEndpoint::Instance().Stop(); }

    static std::uint32_t NewWindow() { return kavro::CSessionHandles::Allocate(); }

    std::optional<kavro::SWindowMessage> Next(int timeoutMs = 5000)
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_messages.empty(); }))
            return std::nullopt;
        auto m = std::move(m_messages.front());
        m_messages.pop_front();
        return m;
    }
    size_t Pending()
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }
    // True once at least count messages wait to be taken; false at the deadline.
    bool WaitForPending(size_t count, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(
            lock, std::chrono::milliseconds(timeoutMs), [&] { return m_messages.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<kavro::SWindowMessage> m_messages;
};
