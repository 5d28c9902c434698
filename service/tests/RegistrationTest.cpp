// Registrations on the main pipe: taken on a thread of their own, never on the one that routes
// pen samples, and only so many clients at once, in all and for each user; a client that leaves
// frees its place.
#include "common/KavroServiceConnection.h"
#include "platform/system/testing/SessionTestDirectory.h"
#include "service/DeviceService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace kavro;
using namespace kavro::service;

namespace {

class Registrations : public ::testing::Test {
protected:
    void Start(CDeviceService::SOptions options)
    {
        options.debug = true; // no front end to launch
        service = std::make_unique<CDeviceService>(options, nullptr);
        ASSERT_TRUE(service->CreateServicePipe());
        started = std::promise<std::thread::id>();
        loop = std::thread([this] {
            started.set_value(std::this_thread::get_id());
            service->ServiceMainPipeLoop();
        });
        loopThread = started.get_future().get();
    }
    void TearDown() override
    {
        if (loop.joinable()) {
            service->RequestStop();
            loop.join();
        }
        service.reset();
    }
    // A client that registers; null when the service closed the registration unanswered.
    static std::unique_ptr<CKavroServiceConnection> Register()
    {
        auto connection = std::make_unique<CKavroServiceConnection>();
        return connection->Connect() && connection->IsServiceVersionSupported() ? std::move(connection) : nullptr;
    }

    CSessionTestDirectory dir;
    std::unique_ptr<CDeviceService> service;
    std::promise<std::thread::id> started;
    std::thread loop;
    std::thread::id loopThread;
};

TEST_F(Registrations, OnlySoManyClientsAreServedInAllAndForEachUserAndALeavingOneFreesItsPlace)
{
    const struct {
        const char* what;
        std::size_t perUser, inAll, served;
    } cases[] = {
        { "the user's cap", 3, 64, 3 },
        { "the cap of all", 16, 2, 2 },
    };
    for (const auto& c : cases) {
        CDeviceService::SOptions options;
        options.maxClientsPerUser = c.perUser;
        options.maxClients = c.inAll;
        Start(options);
        std::vector<std::unique_ptr<CKavroServiceConnection>> clients;
        for (int i = 0; i < 5; ++i)
            if (auto client = Register())
                clients.push_back(std::move(client));
        EXPECT_EQ(clients.size(), c.served) << c.what;
        // One leaves: its place is free once the service has seen it go.
        clients.erase(clients.begin());
        std::unique_ptr<CKavroServiceConnection> next;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!next && std::chrono::steady_clock::now() < deadline)
            next = Register();
        EXPECT_TRUE(next) << c.what;
        EXPECT_FALSE(Register()) << c.what << ": full again";
        clients.clear();
        next.reset();
        TearDown();
    }
}

TEST_F(Registrations, AreTakenOffTheThreadThatRoutesPenSamples)
{
    std::mutex lock;
    std::vector<std::thread::id> takers;
    CDeviceService::SOptions options;
    options.onRegistration = [&](uid_t) {
        std::lock_guard guard(lock);
        takers.push_back(std::this_thread::get_id());
    };
    Start(options);
    auto first = Register();
    auto second = Register();
    ASSERT_TRUE(first && second);
    std::lock_guard guard(lock);
    ASSERT_EQ(takers.size(), 2u);
    for (const std::thread::id& taker : takers)
        EXPECT_NE(taker, loopThread);
}

} // namespace
