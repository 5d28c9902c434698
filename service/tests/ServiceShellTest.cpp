/*
 * Checks the service program's command line, first by calling the parser and then by running the
 * built program through a shell. The runs cover the help text, the exit codes for wrong switches,
 * and a debug run that a second call of the program stops. That last test depends on order: the
 * first line printed shows that the service is up, and only then is the stop sent.
 */
#include "service/ServiceShell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

using namespace kavro::service;
using C = SServiceCommandLine::Command;

TEST(ServiceShell, CommandLinesPickTheirCommandWithoutRegardToCase)
{
    // With two commands the later one can win, as -stopservice followed by -startservice does.
    // Installing and uninstalling together is refused, with the first command left in place.
    // -debug and -linux choose no command, so Run stays.
    struct Case {
        std::vector<std::string> args;
        bool valid;
        C command;
    } cases[] = {
        { {}, true, C::Run },
        { { "-INSTALL", "-NoCpl" }, true, C::Install },
        { { "-stopservice", "-startservice" }, true, C::StartService },
        { { "-stop", "-uninstall" }, true, C::Uninstall },
        { { "-install", "-uninstall" }, false, C::Install },
        { { "-debug", "-linux" }, true, C::Run },
        { { "-HELP" }, true, C::Help },
        { { "-debug", "-help" }, true, C::Help },
        { { "-verbose" }, false, C::Run },
    };
    for (const auto& c : cases) {
        auto line = ParseServiceCommandLine(c.args);
        EXPECT_EQ(line.valid, c.valid) << c.args.size();
        EXPECT_EQ(line.command, c.command) << c.args.size();
    }
    // -nocpl sets a flag beside the command and does not replace it.
    EXPECT_TRUE(ParseServiceCommandLine({ "-install", "-nocpl" }).noControlPanel);
}

TEST(ServiceShell, HelpListsEverySwitchAndAWrongSwitchFails)
{
    const std::string zentor = std::string(KAVRO_BIN_DIR) + "/Zentor";
    const struct {
        const char* args;
        // One misspelt switch fails the whole line, even after a valid -debug; otherwise the
        // service would start and the read below would wait for it.
        int exitCode;
    } runs[] = { { "-help", 0 }, { "-bogus", 1 }, { "-debug -uninstal", 1 } };
    for (const auto& run : runs) {
        FILE* out = ::popen((zentor + " " + run.args + " 2>&1").c_str(), "r");
        ASSERT_TRUE(out);
        std::string text;
        std::array<char, 512> chunk {};
        // Read to the end before pclose, so the program cannot block on a full pipe or lose its
        // reader.
        while (std::fgets(chunk.data(), chunk.size(), out))
            text += chunk.data();
        const int status = ::pclose(out);
        ASSERT_TRUE(WIFEXITED(status)) << run.args;
        EXPECT_EQ(WEXITSTATUS(status), run.exitCode) << run.args;
        for (const char* option : { "-debug", "-linux", "-stop", "-install", "-nocpl", "-uninstall", "-startservice",
                 "-stopservice", "-help" })
            EXPECT_NE(text.find(std::string(option) + " "), std::string::npos) << run.args << ": " << option;
    }
}

TEST(ServiceShell, DebugRunSaysItRunsAndWhereItsPipesAre)
{
    char pattern[] = "/tmp/kavro-shell-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    // Both runs get the same three folders, so that -stop finds the instance started here and no
    // other service on the machine.
    const std::string env = "KAVRO_PIPE_DIR=" + (dir / "pipes").string() + " KAVRO_OBJECT_DIR="
        + (dir / "objects").string() + " KAVRO_REGISTRY_DIR=" + (dir / "registry").string() + " ";
    const std::string zentor = std::string(KAVRO_BIN_DIR) + "/Zentor";
    FILE* running = ::popen((env + zentor + " -debug").c_str(), "r");
    ASSERT_TRUE(running);
    std::array<char, 512> line {};
    // Blocks until the program has printed its first line, which is what makes the stop below well
    // timed.
    ASSERT_TRUE(std::fgets(line.data(), line.size(), running));
    const std::string text = line.data();
    EXPECT_NE(text.find("Zentor is running"), std::string::npos) << text;
    EXPECT_NE(text.find((dir / "pipes").string()), std::string::npos) << text;
    EXPECT_EQ(std::system((env + zentor + " -stop >/dev/null 2>&1").c_str()), 0);
    // Returns once the debug run has ended, so exit code 0 shows that it shut down normally when
    // told to.
    const int status = ::pclose(running);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::remove_all(dir);
}
