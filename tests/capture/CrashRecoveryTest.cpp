// A crash of the capture program loses at most the last recovery interval of work: Tavrin
// drawing the strokes the simulated receiver plays is killed outright (SIGKILL), and the next
// start offers the copy it left. A current copy torn in the middle gives way to the one before.

#include "../service/FolderWatch.h"
#include "../service/ServiceTestClient.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/Process.h"
#include "platform/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kavro;
using namespace kavro::servicetest;
namespace fs = std::filesystem;

namespace {

// Tavrin holds this event while its device session is open, so the pen reaches it.
bool CaptureIsReady() { return CNamedEvent::Open("Global\\Tavrin-ReadyEvent") != nullptr; }

// Strokes on the first page of a copy; -1 while it cannot be read.
int StrokesInCopy(const fs::path& file)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return -1;
    CWBDoc doc;
    if (!doc.OnOpenDocument(CString(file.u16string())) || doc.GetPageCount() < 1)
        return -1;
    return doc.GetPageByNumber(1)->GetObjectCount();
}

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

std::string TextOf(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

class CrashRecovery : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "capture_road_tests";
            static char* argv[] = { name, nullptr };
            new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        for (auto* process : { m_capture.get(), m_frontEnd.get() })
            if (process) {
                process->Terminate(SIGKILL);
                process->Wait(5000);
            }
        if (m_service)
            m_service->StopAndWait();
    }
    // Tavrin with its messages answered "yes" and its error output in a log.
    std::unique_ptr<CProcess> StartCapture(const fs::path& log)
    {
        auto environment = m_sandbox.Environment();
        environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
        environment.emplace_back("KAVRO_RECOVERY_DIR", Folder().string());
        environment.emplace_back("KAVRO_AUTOSAVE_SECONDS", "1");
        environment.emplace_back("KAVRO_MESSAGEBOX_ANSWER", "yes");
        const fs::path program = fs::path(KAVRO_BIN_DIR) / "Tavrin";
        return CProcess::Start(
            "/bin/sh", { "-c", "exec \"$0\" 2>\"$1\"", program.string(), log.string() }, environment);
    }
    fs::path Folder() const { return m_sandbox.Root() / "recovery"; }

    CServiceSandbox m_sandbox;
    std::unique_ptr<CServiceProcess> m_service;
    std::unique_ptr<CProcess> m_frontEnd;
    std::unique_ptr<CProcess> m_capture;
};

TEST_F(CrashRecovery, AKilledProgramOffersEveryCopiedStrokeAndATornCopyGivesWayToThePreviousOne)
{
    CRegistryStore machine(RegistryRoot::LocalMachine);
    const std::u16string key = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
    for (const char16_t* app : { u"App3", u"App4" }) {
        machine.SetDword(key, std::u16string(app) + u"_Autodetect", 0);
        machine.SetDword(key, std::u16string(app) + u"_PortNumber", 3);
    }
    machine.SetDword(key, u"App3_Autolaunch", 0);
    // A calibrated whiteboard, and the first start's question answered before: the program
    // asks nothing but the recovery question.
    machine.SetDword(key, u"CaptureCalibrationIsWB", 1);
    machine.SetString(key, u"CaptureCalibrationInfo", u"502 1 3000.0 2000.0 0.00 3 2900.00 0.00 0.00 1900.00");
    CRegistryStore(RegistryRoot::CurrentUser)
        .SetDword(u"Software\\Varnok\\Tavrin\\Board Options", u"InitModeDlg", 0xFFFFFFFF);
    m_service = std::make_unique<CServiceProcess>(m_sandbox, std::vector<std::string> { "-debug" });
    ASSERT_TRUE(m_service->WaitReady());
    // The copies, the programs' logs and the kernel objects the programs make are files of these.
    CFolderWatch watch({ Folder(), m_sandbox.Root(), m_sandbox.Root() / "objects" });
    auto environment = m_sandbox.Environment();
    environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    m_frontEnd = CProcess::Start(fs::path(KAVRO_BIN_DIR) / "Pelsor", {}, environment);
    ASSERT_TRUE(m_frontEnd);

    m_capture = StartCapture(m_sandbox.Root() / "first.log");
    ASSERT_TRUE(m_capture);
    ASSERT_TRUE(watch.WaitUntil(CaptureIsReady)) << "Tavrin opened no device session";

    // Each stroke is in the current copy once the interval has passed after it.
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 21\n"));
    ASSERT_TRUE(watch.WaitUntil([&] { return StrokesInCopy(CopyOf(Folder(), '0')) == 1; })) << "no copy of the stroke";
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 500 900 100 21\n"));
    ASSERT_TRUE(watch.WaitUntil([&] { return StrokesInCopy(CopyOf(Folder(), '0')) == 2; }))
        << "no copy of both strokes";

    m_capture->Terminate(SIGKILL);
    ASSERT_TRUE(m_capture->Wait(5000).has_value());
    const fs::path current = CopyOf(Folder(), '0');
    const fs::path previous = CopyOf(Folder(), '1');
    ASSERT_EQ(StrokesInCopy(current), 2);
    ASSERT_EQ(StrokesInCopy(previous), 1);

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
    EXPECT_TRUE(watch.WaitUntil([&] { return StrokesInCopy(CopyOf(Folder(), '0')) == 1; }));
}
