#pragma once
// The capture program as a running process at the end of the pen road, for tests that draw with
// the simulated receiver and read what Tavrin leaves in folders: the device service in a sandbox,
// Pelsor, and Tavrin with its questions answered "yes" (their texts go to its log).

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
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kavro::servicetest {

// Tavrin holds this event while its device session is open, so the pen reaches it.
inline bool CaptureIsReady() { return CNamedEvent::Open("Global\\Tavrin-ReadyEvent") != nullptr; }

// Strokes on the first page of a document file; -1 while it cannot be read.
inline int StrokesInFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return -1;
    CWBDoc doc;
    if (!doc.OnOpenDocument(CString(file.u16string())) || doc.GetPageCount() < 1)
        return -1;
    return doc.GetPageByNumber(1)->GetObjectCount();
}

inline std::string TextOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline constexpr const char16_t* kPortSettingsKey = u"Software\\Varnok\\KavroDeviceService\\PortSettings";

class CCaptureRoad : public ::testing::Test {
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
    void TearDown() override { StopPrograms(SIGKILL); }
    // Ends the programs the test started with the signal, then the service.
    void StopPrograms(int signal)
    {
        for (auto* process : { m_capture.get(), m_frontEnd.get() })
            if (process) {
                process->Terminate(signal);
                process->Wait(5000);
            }
        if (m_service)
            m_service->StopAndWait();
    }
    // Both slots on the receiver's port 3 without searching, Tavrin started by Pelsor or not
    // (autolaunch), and Tavrin's first start's question answered before: nothing waits for a
    // person.
    static void ConfigureSlots(std::uint32_t autolaunch)
    {
        CRegistryStore machine(RegistryRoot::LocalMachine);
        for (const char16_t* app : { u"App3", u"App4" }) {
            machine.SetDword(kPortSettingsKey, std::u16string(app) + u"_Autodetect", 0);
            machine.SetDword(kPortSettingsKey, std::u16string(app) + u"_PortNumber", 3);
        }
        machine.SetDword(kPortSettingsKey, u"App3_Autolaunch", autolaunch);
        CRegistryStore(RegistryRoot::CurrentUser)
            .SetDword(u"Software\\Varnok\\Tavrin\\Board Options", u"InitModeDlg", 0xFFFFFFFF);
    }
    // An empty document saved to the file, for Tavrin to open and save back.
    static void MakeEmptyDocument(const std::filesystem::path& file)
    {
        CWBDoc empty;
        ASSERT_TRUE(empty.OnNewDocument());
        ASSERT_TRUE(empty.OnSaveDocument(CString(file.u16string())));
    }
    // The sandbox's environment for the programs, on the offscreen platform.
    std::vector<std::pair<std::string, std::string>> ProgramEnvironment() const
    {
        auto environment = m_sandbox.Environment();
        environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
        return environment;
    }
    void StartService()
    {
        m_service = std::make_unique<CServiceProcess>(m_sandbox, std::vector<std::string> { "-debug" });
        ASSERT_TRUE(m_service->WaitReady());
    }
    // The device service with the simulated receiver's pen on port 3 and a calibrated whiteboard,
    // and Pelsor: the program asks nothing but its own questions.
    void StartPenRoad()
    {
        ConfigureSlots(0);
        CRegistryStore machine(RegistryRoot::LocalMachine);
        machine.SetDword(kPortSettingsKey, u"CaptureCalibrationIsWB", 1);
        machine.SetString(
            kPortSettingsKey, u"CaptureCalibrationInfo", u"502 1 3000.0 2000.0 0.00 3 2900.00 0.00 0.00 1900.00");
        ASSERT_NO_FATAL_FAILURE(StartService());
        m_frontEnd = CProcess::Start(std::filesystem::path(KAVRO_BIN_DIR) / "Pelsor", {}, ProgramEnvironment());
        ASSERT_TRUE(m_frontEnd);
    }
    // Tavrin with its recovery copies in RecoveryFolder() every second and its error output in a log.
    std::unique_ptr<CProcess> StartCapture(const std::filesystem::path& log)
    {
        auto environment = ProgramEnvironment();
        environment.emplace_back("KAVRO_RECOVERY_DIR", RecoveryFolder().string());
        environment.emplace_back("KAVRO_AUTOSAVE_SECONDS", "1");
        environment.emplace_back("KAVRO_MESSAGEBOX_ANSWER", "yes");
        const std::filesystem::path program = std::filesystem::path(KAVRO_BIN_DIR) / "Tavrin";
        return CProcess::Start(
            "/bin/sh", { "-c", "exec \"$0\" 2>\"$1\"", program.string(), log.string() }, environment);
    }
    std::filesystem::path RecoveryFolder() const { return m_sandbox.Root() / "recovery"; }

    CServiceSandbox m_sandbox;
    std::unique_ptr<CServiceProcess> m_service;
    std::unique_ptr<CProcess> m_frontEnd;
    std::unique_ptr<CProcess> m_capture;
};

} // namespace kavro::servicetest
