// One Qt application for every test of the window layer (offscreen under CTest).
#include <gtest/gtest.h>

#include "platform/ui/MessageBox.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Window handles come from the session's table: keep it in a test folder.
        // A peer started by the cross-process tests joins the session it was given.
        char pattern[] = "/tmp/kuit.XXXXXX";
        if (std::getenv("KAVRO_UI_PEER")) {
        } else if (const char* dir = ::mkdtemp(pattern)) {
            m_objects = dir;
            ::setenv("KAVRO_OBJECT_DIR", dir, 1);
        }
        // A box no test asked for would wait for a person: fail instead of hanging.
        CMessageBox::SetResponder([](const CString& text, UINT) {
            ADD_FAILURE() << "unexpected message box: " << text.ToUtf8();
            return IDCANCEL;
        });
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "kavro_ui_tests";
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
