/*
 * Checks how stored port settings override a caller's values, when a device service counts as
 * running, what the connection interface answers by default, and how the login manager's session
 * state is read. The settings tests put values straight into the maps of an in-memory connection
 * and then call ReadPortSettings on it. The presence test is one sequence in which each step
 * relies on the state the previous one left: the environment variable, the named mutex, the
 * publication and the kept service.
 */
#include "common/DeviceServicePresence.h"

#include "common/DeviceServiceConnection.h"
#include "common/DeviceServiceKeeper.h"
#include "common/InterAppComm.h"
#include "common/WtsApiBinding.h"
#include "common/testing/MemorySettingsConnection.h"
#include "platform/base/CodePage.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

TEST(ReadPortSettings, StoredValuesAgainstTheCallers)
{
    // An empty optional leaves the setting unstored. The result tells whether the caller's values
    // changed, not whether anything was stored: a stored 300 reads as 1, which equals the caller's
    // 1, so it is false, while a caller holding 7 with nothing stored ends at 1 and gets true.
    struct Case {
        const char* what;
        std::optional<std::uint32_t> autodetect, port;
        bool callerAutodetect;
        std::int32_t callerPort;
        bool changed;
        bool autodetectAfter;
        std::int32_t portAfter;
    } cases[] = {
        { "absent, caller on and 1", {}, {}, true, 1, false, true, 1 },
        { "port 0 reads as 1", 1, 0, true, 1, false, true, 1 },
        { "port 300 reads as 1", 1, 300, true, 1, false, true, 1 },
        { "port 255 is taken", 1, 255, true, 1, true, true, 255 },
        { "autodetect off", 0, 1, true, 1, true, false, 1 },
        { "caller held another port", {}, {}, true, 7, true, true, 1 },
    };
    for (const auto& c : cases) {
        // A fresh connection for each case, so no stored value leaks into the next.
        kavro::tests::CMemorySettingsConnection connection;
        if (c.autodetect)
            connection.dwords[u"PortSettings\\App3_Autodetect"] = *c.autodetect;
        if (c.port)
            connection.dwords[u"PortSettings\\App3_PortNumber"] = *c.port;
        bool autodetect = c.callerAutodetect;
        std::int32_t port = c.callerPort;
        std::uint8_t version[27];
        // No version is stored here, and the connection leaves the buffer alone for an absent
        // name, so zeros found later must have been written by ReadPortSettings itself.
        std::memset(version, 0xAA, sizeof version);
        EXPECT_EQ(ReadPortSettings(&connection, 3, &autodetect, &port, version), c.changed) << c.what;
        EXPECT_EQ(autodetect, c.autodetectAfter) << c.what;
        EXPECT_EQ(port, c.portAfter) << c.what;
        EXPECT_EQ(version[0] | version[3], 0) << c.what;
    }
    // Without a connection the answer is false, and the null outputs must not be written.
    EXPECT_FALSE(ReadPortSettings(nullptr, 3, nullptr, nullptr, nullptr));
}

TEST(ReadPortSettings, SystemVersionIsCopied)
{
    kavro::tests::CMemorySettingsConnection connection;
    std::vector<std::uint8_t> stored(27);
    // Bytes run from 1 to 27, so none is zero and the last, at index 26, proves the whole array
    // was copied.
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<std::uint8_t>(i + 1);
    connection.binaries[u"PortSettings\\App4_PortSystemVersion"] = stored;
    bool autodetect = true;
    std::int32_t port = 1;
    std::uint8_t version[27] = {};
    ReadPortSettings(&connection, 4, &autodetect, &port, version);
    EXPECT_EQ(version[26], 27);
}

TEST(DeviceServicePresence, FrontEndOrServiceAlreadyThereStartsNothing)
{
    CSessionTestDirectory dir;
    ::setenv("KAVRO_SERVICE_PROGRAM", (dir.Path() / "no-such-program").c_str(), 1);
    // The program path names no file, so a true answer further down cannot come from a successful
    // start until the path is changed.
    EXPECT_FALSE(IsDeviceServiceRunning()) << "nothing runs and nothing can be started";

    // The existence of this mutex alone counts as a running service; it is released again so that
    // the later checks do not see it.
    auto serviceRunning = kavro::CNamedMutex::Create("Global\\KavroDeviceService-MainAppMutex", false);
    EXPECT_TRUE(IsDeviceServiceRunning());
    serviceRunning.reset();

    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppPelsor));
    EXPECT_FALSE(IsDeviceServiceRunning()) << "published without a window is not there yet";
    CInterAppComm::Instance().SetWindow(0x10004);
    EXPECT_FALSE(IsDeviceServiceRunning()) << "a front end left over without its service is no service";

    // With a service that can be started, a left-over front end does not keep it from starting:
    // the front end finds the new service.
    const auto program = dir.Path() / "service";
    // exec replaces the shell with sleep under the same process id, so the id the keeper holds is
    // that of the lasting process.
    std::ofstream(program) << "#!/bin/sh\nexec sleep 60\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ::setenv("KAVRO_SERVICE_PROGRAM", program.c_str(), 1);
    EXPECT_TRUE(IsDeviceServiceRunning());
    auto& keeper = CDeviceServiceKeeper::Instance();
    // Read before Stop, after which the keeper no longer has an id to give.
    const pid_t started = keeper.ServicePid();
    EXPECT_GT(started, 0) << "the service was started beside the left-over front end";
    keeper.Stop();
    // Signal 0 only probes. An ended but unreaped child would still be found, so -1 shows that it
    // was reaped too.
    EXPECT_EQ(::kill(started, 0), -1) << "stopped and reaped";
    CInterAppComm::Instance().Unregister();
    ::unsetenv("KAVRO_SERVICE_PROGRAM");
}

TEST(ServiceConnectionInterface, DefaultBodies)
{
    // The interface can be created directly only while none of its methods is pure virtual.
    IKavroServiceConnection connection;
    EXPECT_EQ(connection.OpenPort(1, 0, 0), 3u);
    EXPECT_EQ(connection.GetNumCalibrationPoints(1), 0u);
    EXPECT_EQ(connection.SetPortWindow(1, 5), 0u);
    EXPECT_FALSE(connection.SetStringSetting(u"a", u"b"));
    EXPECT_EQ(connection.GetDwordSettingOr(u"a", 42), 42u);
    // Filled with nonzero values to show that the rectangle is cleared even though the call
    // returns false.
    RECT rect { 1, 2, 3, 4 };
    EXPECT_FALSE(connection.GetScreenRect(&rect));
    EXPECT_EQ(rect.right, 0);
    double x = 0, y = 0;
    connection.GetCountsPerMeter(1, &x, &y);
    EXPECT_EQ(x, 2036.49);
}

TEST(WtsApiBinding, MissingLibraryLoadsOnceAndCountsAsActive)
{
    CWtsApiBinding binding("libno-such-login-manager.so");
    EXPECT_TRUE(binding.IsSessionActive());
    // True without a library: the flag records that loading was attempted, while HasLibrary tells
    // whether it succeeded.
    EXPECT_TRUE(binding.IsLoaded());
    EXPECT_FALSE(binding.HasLibrary());
    EXPECT_TRUE(binding.Session().empty());
    binding.Unload();
    EXPECT_FALSE(binding.IsLoaded());
}

TEST(WtsApiBinding, SessionStatesOfTheLoginManager)
{
    CWtsApiBinding binding(KAVRO_TEST_WTSAPI);
    // Switched away is the one state that is not active; a session logind
    // no longer knows counts as active, as an unknown state does.
    const std::pair<const char*, bool> cases[] = { { "active", true }, { "online", false }, { "gone", true } };
    // One binding serves all three states, so the state has to be asked for on each call and not
    // remembered from the first.
    for (auto [state, active] : cases) {
        ::setenv("KAVRO_TEST_SESSION_STATE", state, 1);
        EXPECT_EQ(binding.IsSessionActive(), active) << state;
    }
    EXPECT_EQ(binding.Session(), "c7");
    ::unsetenv("KAVRO_TEST_SESSION_STATE");
}
