// The program's own start-up services against a temporary registry and
// session: the installed language, the other whiteboard software's shared
// block.
#include "capture/app/StartupServices.h"
#include "capture/app/tests/AppTestSupport.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/SharedMemory.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(StartupServices, TheInstalledLanguageComesFromTheUserKeyThenTheInstallation)
{
    struct Case {
        std::optional<std::uint32_t> user;
        std::optional<std::uint32_t> machine;
        std::int32_t expected;
    };
    const Case cases[] = {
        { 1036, 1031, 1036 },
        { 0, 1031, 1031 }, // 0 in the user key: the installation is asked
        { std::nullopt, 1033, 1033 },
        { std::nullopt, std::nullopt, -1 },
        { 0, 0, -1 },
    };
    for (const auto& c : cases) {
        CTemporarySession session;
        if (c.user)
            kavro::CRegistryStore(kavro::RegistryRoot::CurrentUser)
                .SetDword(u"Software\\Varnok\\FennowWB", u"UILanguage", *c.user);
        if (c.machine)
            kavro::CRegistryStore(kavro::RegistryRoot::LocalMachine)
                .SetDword(
                    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrin_is1", u"UILanguage", *c.machine);
        EXPECT_EQ(ReadInstalledUILanguage(), c.expected);
    }
}

TEST(StartupServices, OtherWhiteboardSoftwareIsSeenByItsSharedBlock)
{
    CTemporarySession session;
    auto services = CreateDefaultStartupServices();
    EXPECT_FALSE(services->IsVelkApiRunning());
    auto block = kavro::CSharedMemory::Create("Kavro-VelkApi-FileMapping", 64);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(services->IsVelkApiRunning());
    // Without its window nothing can be asked to close.
    EXPECT_FALSE(services->CloseVelkApi());
    block.reset();
    EXPECT_FALSE(services->IsVelkApiRunning());
}

} // namespace
