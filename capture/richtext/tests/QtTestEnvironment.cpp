// One Qt application for the rich-text tests (offscreen under CTest); window
// handles of the editor tests come from a session table in a test folder.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/krich.XXXXXX";
        if (const char* dir = ::mkdtemp(pattern)) {
            m_objects = dir;
            ::setenv("KAVRO_OBJECT_DIR", dir, 1);
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "capture_richtext_tests";
            static char* argv[] = { name, nullptr };
            m_app = new QApplication(argc, argv);
        }
    }

    void TearDown() override
    {
        std::error_code error;
        if (!m_objects.empty())
            std::filesystem::remove_all(m_objects, error);
    }

private:
    QApplication* m_app = nullptr;
    std::filesystem::path m_objects;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
