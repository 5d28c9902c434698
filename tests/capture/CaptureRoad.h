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
#include <filesystem>
#include <fstream>
#include <sstream>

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
    // The device service with the simulated receiver's pen on port 3, and Pelsor.
    void StartPenRoad()
    {
        CRegistryStore machine(RegistryRoot::LocalMachine);
        const std::u16string key = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
        for (const char16_t* app : { u"App3", u"App4" }) {
            machine.SetDword(key, std::u16string(app) + u"_Autodetect", 0);
            machine.SetDword(key, std::u16string(app) + u"_PortNumber", 3);
        }
        machine.SetDword(key, u"App3_Autolaunch", 0);
        // A calibrated whiteboard, and the first start's question answered before: the program
        // asks nothing but its own questions.
        machine.SetDword(key, u"CaptureCalibrationIsWB", 1);
        machine.SetString(key, u"CaptureCalibrationInfo", u"502 1 3000.0 2000.0 0.00 3 2900.00 0.00 0.00 1900.00");
        CRegistryStore(RegistryRoot::CurrentUser)
            .SetDword(u"Software\\Varnok\\Tavrin\\Board Options", u"InitModeDlg", 0xFFFFFFFF);
        m_service = std::make_unique<CServiceProcess>(m_sandbox, std::vector<std::string> { "-debug" });
        ASSERT_TRUE(m_service->WaitReady());
        auto environment = m_sandbox.Environment();
        environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
        m_frontEnd = CProcess::Start(std::filesystem::path(KAVRO_BIN_DIR) / "Pelsor", {}, environment);
        ASSERT_TRUE(m_frontEnd);
    }
    // Tavrin with its recovery copies in RecoveryFolder() every second and its error output in a log.
    std::unique_ptr<CProcess> StartCapture(const std::filesystem::path& log)
    {
        auto environment = m_sandbox.Environment();
        environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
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
