// How the front end's slots find, share, scan and close receiver ports,
// against a service connection that answers from a table.

#include "FrontendTestSupport.h"
#include "frontend/ProjectionApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Version = std::array<std::uint8_t, 27>;

// Fills every byte with the tag, so two versions are equal exactly when their tags are.
Version MakeVersion(std::uint8_t tag)
{
    Version v {};
    v.fill(tag);
    return v;
}

// The front end's scripted service, whose receivers may report a system version; every port a
// slot opens asks for all events.
class CTableConnection : public frontend_test::CScriptedService {
public:
    std::map<std::int32_t, Version> versions; // receivers that report a system version

    std::uint32_t OpenPort(std::int32_t port, HWND window, std::uint32_t mask) override
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile
        // in a function that returns a status.
        EXPECT_EQ(mask, 0x00FFFFFFu);
        return CScriptedService::OpenPort(port, window, mask);
    }
    // Answers only for a port that is open, so a slot must open a receiver before it can learn its
    // type or system. Byte 12 holds the device type, 1 unless the test sets another, and byte 8
    // says whether a version follows in the 27 bytes from 20 to 46.
    std::uint32_t GetHardwareInfo(std::int32_t port, std::int32_t, SDeviceHardwareInfo* info) override
    {
        if (!open.count(port))
            return 7;
        // Clearing first leaves byte 8 at 0 for a receiver without an entry in versions.
        info->bytes.fill(0);
        info->bytes[12] = static_cast<std::uint8_t>(deviceTypes.count(port) ? deviceTypes[port] : 1);
        if (auto it = versions.find(port); it != versions.end()) {
            info->bytes[8] = 1;
            std::copy(it->second.begin(), it->second.end(), info->bytes.begin() + 20);
        }
        return 0;
    }

    // Adds the stored system version to the base settings. Without one the setting is not written.
    void ConfigureSlot(int appId, bool autodetect, std::int32_t port, std::optional<Version> version = {})
    {
        // The class name is needed: an unqualified call with three arguments would pick this
        // method again and never end.
        CScriptedService::ConfigureSlot(appId, autodetect, port);
        if (version)
            binaries[frontend_test::AppSetting(appId, "PortSystemVersion")].assign(version->begin(), version->end());
    }
};

class CPortSlotsProjectionApp : public CProjectionApp {
public:
    bool IsServiceConnected() const override { return true; }
};

class PortSlots : public ::testing::Test {
protected:
    // Gives each test its own object and registry folder, overwriting the variables left by the
    // test before. The app takes ownership of the connection; service is a plain pointer for
    // setting up and inspecting it.
    PortSlots()
    {
        char pattern[] = "/tmp/kpelsor.XXXXXX";
        // mkdtemp writes the final name into its argument, hence a writable array and not a string
        // literal.
        m_folder = ::mkdtemp(pattern);
        ::setenv("KAVRO_OBJECT_DIR", (m_folder / "objects").c_str(), 1);
        ::setenv("KAVRO_REGISTRY_DIR", (m_folder / "registry").c_str(), 1);
        auto owned = std::make_unique<CTableConnection>();
        service = owned.get();
        app.AttachConnection(std::move(owned));
    }
    ~PortSlots() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
    CPortSlotsProjectionApp app;
    CTableConnection* service = nullptr;
};

TEST_F(PortSlots, AutodetectSearchesUsbTwiceThenTheConfiguredPortAndStoresWhatItFound)
{
    service->ConfigureSlot(kAppTavrin, true, 3);
    service->openStatus = { { 3, 0 } };
    // The result is dropped, but each ConnectSlot in these tests is preceded by this call for the
    // same slot; keep the pair together.
    app.IsSlotAutodetectAllowed(kSlotCapture);
    EXPECT_EQ(app.ConnectSlot(kSlotCapture, false, true), 0u);
    // Ports missing from openStatus refuse to open, so 240 fails twice before the configured port
    // 3 answers.
    EXPECT_EQ(service->opens, (std::vector<std::int32_t> { 240, 240, 3 }));
    EXPECT_EQ(app.Slot(kSlotCapture).openPort, 3);
    EXPECT_EQ(service->dwords[u"PortSettings\\App3_PortNumber"], 3u);

    // Nothing answers: the last status is the result and the slot stays closed.
    CPortSlotsProjectionApp other;
    auto owned = std::make_unique<CTableConnection>();
    owned->ConfigureSlot(kAppPelsor, true, 0);
    other.AttachConnection(std::move(owned));
    other.IsSlotAutodetectAllowed(kSlotMouse);
    EXPECT_EQ(other.ConnectSlot(kSlotMouse, false, true), 8u);
    EXPECT_FALSE(other.Slot(kSlotMouse).IsOpen());
}

// The capture slot has no port configured, yet its stored version equals the one port 5 reports,
// so it joins the port the mouse slot opened. The list of opens shows that no USB port was tried.
TEST_F(PortSlots, SecondSlotSharesTheReceiverOfTheSameSystemAndClosingOneKeepsItOpen)
{
    const Version v = MakeVersion(7);
    service->ConfigureSlot(kAppPelsor, false, 5, v);
    service->ConfigureSlot(kAppTavrin, true, 0, v);
    service->openStatus = { { 5, 0 } };
    service->versions = { { 5, v } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    // ASSERT, because without this open port the second slot would have nothing to share.
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    app.IsSlotAutodetectAllowed(kSlotCapture);
    ASSERT_EQ(app.ConnectSlot(kSlotCapture, false, true), 0u);
    EXPECT_EQ(service->opens, (std::vector<std::int32_t> { 5 })) << "one receiver, one open";
    EXPECT_EQ(app.Slot(kSlotCapture).openPort, 5);

    app.CloseSlot(kSlotCapture);
    EXPECT_TRUE(service->closes.empty()) << "the mouse slot still uses the port";
    app.CloseSlot(kSlotMouse);
    EXPECT_EQ(service->closes, (std::vector<std::int32_t> { 5 }));
}

// Configured port 240 starts the scan. 240 and 242 refuse, 241 opens but reports another system
// and is closed, and 243 matches. 244 would match as well but is never opened.
TEST_F(PortSlots, UsbScanTakesTheReceiverOfTheStoredSystemAndClosesTheOthers)
{
    const Version mine = MakeVersion(3), another = MakeVersion(9);
    service->ConfigureSlot(kAppTavrin, false, 240, mine);
    service->openStatus = { { 241, 0 }, { 243, 0 }, { 244, 0 } };
    service->versions = { { 241, another }, { 243, mine }, { 244, mine } };
    app.IsSlotAutodetectAllowed(kSlotCapture);
    EXPECT_EQ(app.ConnectSlot(kSlotCapture, false, true), 0u);
    EXPECT_EQ(service->opens, (std::vector<std::int32_t> { 240, 241, 242, 243 })) << "the scan stops at the match";
    EXPECT_EQ(service->closes, (std::vector<std::int32_t> { 241 }));
    EXPECT_EQ(app.Slot(kSlotCapture).openPort, 243);

    // Without a match the first receiver found is taken.
    CPortSlotsProjectionApp other;
    auto owned = std::make_unique<CTableConnection>();
    // Neither receiver here reports a version, so the scan has to go past 242 to look for a match;
    // 246 is opened on the way and closed again.
    owned->ConfigureSlot(kAppTavrin, false, 240, MakeVersion(1));
    owned->openStatus = { { 242, 0 }, { 246, 0 } };
    CTableConnection* table = owned.get();
    other.AttachConnection(std::move(owned));
    other.IsSlotAutodetectAllowed(kSlotCapture);
    EXPECT_EQ(other.ConnectSlot(kSlotCapture, false, true), 0u);
    EXPECT_EQ(other.Slot(kSlotCapture).openPort, 242);
    EXPECT_EQ(table->closes, (std::vector<std::int32_t> { 246 }));
}

// The port itself opens with status 0; the refusal comes from the device type 7 read afterwards.
// The 4 returned by ConnectSlot is a status, the 4 among the closes is the port.
TEST_F(PortSlots, UnsupportedReceiverIsClosedAgainAndRefused)
{
    service->ConfigureSlot(kAppTavrin, false, 4);
    service->openStatus = { { 4, 0 } };
    service->deviceTypes = { { 4, 7 } };
    app.IsSlotAutodetectAllowed(kSlotCapture);
    EXPECT_EQ(app.ConnectSlot(kSlotCapture, false, true), 4u);
    EXPECT_FALSE(app.Slot(kSlotCapture).IsOpen());
    EXPECT_EQ(service->closes, (std::vector<std::int32_t> { 4 }));
}

} // namespace
