// One Qt application for the recorder's tests (offscreen under CTest), with
// the session's window handles and the settings in a test folder.
#include <gtest/gtest.h>

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/krec.XXXXXX";
        if (const char* dir = ::mkdtemp(pattern)) {
            m_folder = dir;
            ::setenv("KAVRO_OBJECT_DIR", dir, 1);
            ::setenv("KAVRO_REGISTRY_DIR", dir, 1);
            ::setenv("HOME", dir, 1);
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "kavro_recorder_tests";
        static char* argv[] = { name, nullptr };
        m_app = new QApplication(argc, argv);
        // Boxes are answered with their first button, as an unattended run would.
        CMessageBox::SetResponder([](const CString&, UINT type) { return CMessageBox::FirstButton(type); });
    }
    void TearDown() override
    {
        delete m_app;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

private:
    QApplication* m_app = nullptr;
    std::string m_folder;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
