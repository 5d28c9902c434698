// One Qt widget application for test executables that show windows (offscreen under CTest);
// window handles come from a session table kept in a private test folder.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

class WidgetEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/kwidget.XXXXXX";
        if (const char* dir = ::mkdtemp(pattern)) {
            m_objects = dir;
            ::setenv("KAVRO_OBJECT_DIR", dir, 1);
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "kavro_widget_tests";
            static char* argv[] = { name, nullptr };
            m_app = new QApplication(argc, argv);
        }
    }

    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
        std::error_code error;
        if (!m_objects.empty())
            std::filesystem::remove_all(m_objects, error);
    }

private:
    QApplication* m_app = nullptr;
    std::filesystem::path m_objects;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

} // namespace
