// A crash of the capture program loses at most the last recovery interval of work: Tavrin
// drawing the strokes the simulated receiver plays is killed outright (SIGKILL), and the next
// start offers the copy it left. A current copy torn in the middle gives way to the one before.

#include "CaptureRoad.h"

#include <filesystem>

using namespace kavro;
using namespace kavro::servicetest;
namespace fs = std::filesystem;

namespace {

// The recovery copy of the generation ('0' current, '1' previous) of slot 0; empty when none.
fs::path CopyOf(const fs::path& folder, char generation)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("~~AutoSave0", 0) == 0 && name.size() > 12 && name[11] == generation
            && name.substr(name.size() - 4) == ".QSA")
            return entry.path();
    }
    return {};
}

} // namespace

using CrashRecovery = CCaptureRoad;

TEST_F(CrashRecovery, AKilledProgramOffersEveryCopiedStrokeAndATornCopyGivesWayToThePreviousOne)
{
    ASSERT_NO_FATAL_FAILURE(StartPenRoad());
    // The copies, the programs' logs and the kernel objects the programs make are files of these.
    CFolderWatch watch({ RecoveryFolder(), m_sandbox.Root(), m_sandbox.Root() / "objects" });
    m_capture = StartCapture(m_sandbox.Root() / "first.log");
    ASSERT_TRUE(m_capture);
    ASSERT_TRUE(watch.WaitUntil(CaptureIsReady)) << "Tavrin opened no device session";

    // Each stroke is in the current copy once the interval has passed after it.
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 21\n"));
    ASSERT_TRUE(watch.WaitUntil([&] { return StrokesInFile(CopyOf(RecoveryFolder(), '0')) == 1; }))
        << "no copy of the stroke";
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 500 900 100 21\n"));
    ASSERT_TRUE(watch.WaitUntil([&] { return StrokesInFile(CopyOf(RecoveryFolder(), '0')) == 2; }))
        << "no copy of both strokes";

    m_capture->Terminate(SIGKILL);
    ASSERT_TRUE(m_capture->Wait(5000).has_value());
    const fs::path current = CopyOf(RecoveryFolder(), '0');
    const fs::path previous = CopyOf(RecoveryFolder(), '1');
    ASSERT_EQ(StrokesInFile(current), 2);
    ASSERT_EQ(StrokesInFile(previous), 1);

    // Torn in the middle: refused, and the copy before it is recovered.
    fs::resize_file(current, fs::file_size(current) / 2);
    const fs::path log = m_sandbox.Root() / "second.log";
    m_capture = StartCapture(log);
    ASSERT_TRUE(m_capture);
    ASSERT_TRUE(watch.WaitUntil([&] { return TextOf(log).find("Tavrin: opened") != std::string::npos; }))
        << TextOf(log);
    const std::string said = TextOf(log);
    EXPECT_NE(said.find("is damaged and cannot be recovered"), std::string::npos) << said;
    EXPECT_NE(said.find("Tavrin: opened " + previous.string()), std::string::npos) << said;
    // The recovered copy is this run's current copy now, with the stroke it held.
    EXPECT_TRUE(watch.WaitUntil([&] { return StrokesInFile(CopyOf(RecoveryFolder(), '0')) == 1; }));
}
